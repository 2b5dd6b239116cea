#pragma once
// Text rules shared by the reading operations: white-space trimming, control characters, and the byte
// strings (UTF-8 or ASCII ending in one zero byte) that PDFium hands out.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf-core/fonts/font_text.h"
#include "pdf-core/pdf/read_text.h"

namespace quorvan::core {

// U+0000 to U+001F and U+007F.
constexpr bool is_control_char(char32_t c) { return c < 0x20 || c == 0x7F; }

// `utf8` (valid UTF-8) without Unicode White_Space at either end.
inline std::string_view trim_white_space(std::string_view utf8) { return trim_unicode_white_space(utf8); }
inline bool is_blank(std::string_view utf8) { return trim_white_space(utf8).empty(); }
bool has_control_char(std::string_view utf8);

// The bytes of a two-step PDFium byte string (UTF-8 or ASCII), terminator included: see read_length_first.
template <class Call>
std::optional<std::vector<char>> read_pdfium_bytes(Call call) {
  return pdf::read_length_first<char>(call);
}

// The text before the terminating zero, absent when another zero byte stands before it, when it is not
// valid UTF-8 or when it is empty.
std::optional<std::string> strict_zero_terminated(const std::vector<char>& bytes);
// The bytes without their trailing zero bytes; empty when they are not valid UTF-8.
std::string utf8_without_trailing_zeros(const std::vector<char>& bytes);

}  // namespace quorvan::core
