#pragma once
// Text crossing the PDFium boundary: strict UTF-16LE in, UTF-8 inside the program.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvan::core::pdf {

// Strict decoding: an odd byte count or an unpaired surrogate makes the whole text unreadable.
// Trailing U+0000 are dropped; an empty result counts as absent.
std::optional<std::string> decode_utf16le(const unsigned char* bytes, std::size_t len);

// Reads a PDFium text the usual two-step way: `call(buffer, buffer_bytes)` answers the byte length it
// needs (buffer null on the first call).
template <class Call>
std::optional<std::string> read_utf16(Call call) {
  unsigned long need = call(nullptr, 0);
  if (need == 0 || need > (1ul << 30)) return std::nullopt;
  std::vector<unsigned char> buf(need);
  unsigned long got = call(buf.data(), need);
  if (got == 0 || got > need) return std::nullopt;
  return decode_utf16le(buf.data(), got);
}

// UTF-8 to NUL-terminated UTF-16 for FPDF_WIDESTRING arguments. Invalid UTF-8 is replaced by U+FFFD.
std::u16string encode_utf16(std::string_view utf8);

// Decodes UTF-8 into code points; invalid sequences become U+FFFD.
std::u32string utf8_to_u32(std::string_view utf8);
std::string u32_to_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t cp);

bool is_valid_utf8(std::string_view bytes);
// Bytes as text, every invalid sequence replaced by U+FFFD.
std::string to_display_text(std::string_view bytes);

}  // namespace quorvan::core::pdf
