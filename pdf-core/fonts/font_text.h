#pragma once
// Unicode helpers of the font reader, over the PDF layer's own: white space, UTF-8 checks and
// conversions. Font names and file names are carried as UTF-8 `std::string`s.

#include <string>
#include <string_view>

#include "base/text/unicode.h"
#include "pdf-core/pdf/text_rules.h"

namespace quorvan::core {

// The Unicode White_Space set.
inline bool is_unicode_white_space(char32_t c) { return pdf::is_white_space(c); }

// Appends the UTF-8 form of a Unicode scalar value (surrogates and values past U+10FFFF become U+FFFD).
using base::append_utf8;

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
using base::is_valid_utf8;

// The characters of `text`; each byte that does not start a valid sequence becomes U+FFFD.
inline std::u32string decode_utf8_lossy(std::string_view text) { return base::utf8_to_u32(text); }

// `text` (valid UTF-8) without Unicode white space at either end.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace quorvan::core
