#pragma once
// Text rules shared by the reading operations: white-space trimming, control characters, and the byte
// strings (UTF-8 or ASCII ending in one zero byte) that PDFium hands out.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf-core/fonts/font_text.h"

namespace quorvan::core {

// U+0000 to U+001F and U+007F.
constexpr bool is_control_char(char32_t c) { return c < 0x20 || c == 0x7F; }

// `utf8` (valid UTF-8) without Unicode White_Space at either end.
inline std::string_view trim_white_space(std::string_view utf8) { return trim_unicode_white_space(utf8); }
inline bool is_blank(std::string_view utf8) { return trim_white_space(utf8).empty(); }
bool has_control_char(std::string_view utf8);

// Larger answers from PDFium are taken as unreadable rather than allocated.
inline constexpr unsigned long kMaxPdfiumTextBytes = 1ul << 26;

// The bytes of a two-step PDFium byte string: `call(buffer, length)` answers the length it needs with
// its terminating zero (buffer null on the first call). Absent when PDFium gives nothing or the two
// calls disagree; otherwise the bytes as given, terminator included.
template <class Call>
std::optional<std::vector<char>> read_pdfium_bytes(Call call) {
  const auto need = static_cast<unsigned long>(call(nullptr, 0));
  if (need == 0 || need > kMaxPdfiumTextBytes) return std::nullopt;
  std::vector<char> buf(need);
  const auto got = static_cast<unsigned long>(call(buf.data(), need));
  if (got == 0 || got > need) return std::nullopt;
  buf.resize(got);
  return buf;
}

// The text before the terminating zero, absent when another zero byte stands before it, when it is not
// valid UTF-8 or when it is empty.
std::optional<std::string> strict_zero_terminated(const std::vector<char>& bytes);
// The bytes without their trailing zero bytes; empty when they are not valid UTF-8.
std::string utf8_without_trailing_zeros(const std::vector<char>& bytes);

}  // namespace quorvan::core
