#pragma once
// Text rules shared by the reading operations: blank texts, control characters, and the byte
// strings (UTF-8 or ASCII ending in one zero byte) that PDFium hands out.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/unicode.h"
#include "pdf-core/pdf/read_text.h"

namespace quorvan::core {

// U+0000 to U+001F and U+007F.
constexpr bool is_control_char(char32_t c) { return c < 0x20 || c == 0x7F; }

// Nothing but Unicode White_Space in `utf8` (valid UTF-8).
inline bool is_blank(std::string_view utf8) { return base::trim_white_space(utf8).empty(); }
bool has_control_char(std::string_view utf8);

// The text before the terminating zero, absent when another zero byte stands before it, when it is not
// valid UTF-8 or when it is empty.
std::optional<std::string> strict_zero_terminated(const std::vector<char>& bytes);
// The bytes without their trailing zero bytes; empty when they are not valid UTF-8.
std::string utf8_without_trailing_zeros(const std::vector<char>& bytes);

}  // namespace quorvan::core
