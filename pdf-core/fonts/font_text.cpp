/*
 * Measures the white space at both ends of a UTF-8 string in bytes and returns the view between,
 * with nothing copied.
 */
#include "pdf-core/fonts/font_text.h"

namespace quorvan::core {

std::string_view trim_unicode_white_space(std::string_view text) {
  std::u32string chars = decode_utf8_lossy(text);
  std::size_t front = 0;  // bytes
  std::size_t k = 0;
  for (; k < chars.size() && is_unicode_white_space(chars[k]); ++k) {
    std::string enc;
    base::append_utf8(enc, chars[k]);
    front += enc.size();
  }
  std::size_t back = 0;
  // Stopping at k keeps text that is all white space from being counted twice.
  for (std::size_t j = chars.size(); j > k && is_unicode_white_space(chars[j - 1]); --j) {
    std::string enc;
    base::append_utf8(enc, chars[j - 1]);
    back += enc.size();
  }
  return text.substr(front, text.size() - front - back);
}

}  // namespace quorvan::core
