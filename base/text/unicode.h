#pragma once
// Unicode text: strict UTF-16LE in, UTF-8 inside the program, code points between.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvan::base {

// Strict decoding: an odd byte count or an unpaired surrogate makes the whole text unreadable.
// Trailing U+0000 are dropped; an empty result counts as absent.
std::optional<std::string> decode_utf16le(const unsigned char* bytes, std::size_t len);

// UTF-8 to NUL-terminated UTF-16 (the wide-string arguments of C libraries). Invalid UTF-8 is replaced by U+FFFD.
std::u16string encode_utf16(std::string_view utf8);

// Decodes UTF-8 into code points; invalid sequences become U+FFFD.
std::u32string utf8_to_u32(std::string_view utf8);
std::string u32_to_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t cp);

bool is_valid_utf8(std::string_view bytes);

// Unicode White_Space.
constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}
// `utf8` (valid UTF-8) without Unicode White_Space at either end.
std::string_view trim_white_space(std::string_view utf8);
// Bytes as text, every invalid sequence replaced by U+FFFD.
std::string to_display_text(std::string_view bytes);

}  // namespace quorvan::base
