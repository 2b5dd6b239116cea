#pragma once
// Unicode helpers of the font reader: white space, UTF-8 checks and conversions.
// Font names and file names are carried as UTF-8 `std::string`s.

#include <string>
#include <string_view>

namespace quorvan::core {

// The Unicode White_Space set.
bool is_unicode_white_space(char32_t c);

// Appends the UTF-8 form of a Unicode scalar value (surrogates and values past U+10FFFF become U+FFFD).
void append_utf8(std::string& out, char32_t c);

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The characters of `text`; each byte that does not start a valid sequence becomes U+FFFD.
std::u32string decode_utf8_lossy(std::string_view text);

// `text` (valid UTF-8) without Unicode white space at either end.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace quorvan::core
