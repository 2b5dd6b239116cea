/*
 * Trims and checks UTF-8 text, and turns zero-padded byte buffers into strings. trim_white_space
 * steps through whole sequences, since white space may take several bytes. Of the two buffer
 * readers, strict_zero_terminated refuses whatever is not exactly one terminated text, while
 * utf8_without_trailing_zeros accepts any number of closing zeros and answers invalid UTF-8 with
 * an empty string.
 */
#include "pdf-core/reading_text.h"

#include "pdf-core/pdf/text_rules.h"
#include "pdf-core/pdf/utf16.h"

namespace quorvan::core {
namespace {

// Length of the UTF-8 sequence led by `b` (1 for stray continuation bytes, which valid input lacks).
std::size_t sequence_length(unsigned char b) {
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 1;
}

char32_t decode_at(std::string_view s, std::size_t at, std::size_t len) {
  const auto b = static_cast<unsigned char>(s[at]);
  if (len == 1) return b;
  // The mask keeps the lead byte's own bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E3 80 80
  // gives 3, then 0xC0, then U+3000.
  char32_t c = b & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) c = (c << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
  return c;
}

}  // namespace

std::string_view trim_white_space(std::string_view s) {
  std::size_t first = s.size(), last = 0;  // byte range [first, last) of the non-blank part
  for (std::size_t at = 0; at < s.size();) {
    std::size_t len = sequence_length(static_cast<unsigned char>(s[at]));
    // A sequence cut off by the end of `s` is shortened, so decode_at stays inside the view.
    if (at + len > s.size()) len = s.size() - at;
    if (!pdf::is_white_space(decode_at(s, at, len))) {
      if (first == s.size()) first = at;
      last = at + len;
    }
    at += len;
  }
  if (first == s.size()) return s.substr(0, 0);
  return s.substr(first, last - first);
}

bool has_control_char(std::string_view s) {
  for (char c : s) {
    if (is_control_char(static_cast<unsigned char>(c))) return true;  // never part of a longer sequence
  }
  return false;
}

std::optional<std::string> strict_zero_terminated(const std::vector<char>& bytes) {
  if (bytes.empty() || bytes.back() != 0) return std::nullopt;
  std::string_view text(bytes.data(), bytes.size() - 1);
  if (text.empty() || text.find('\0') != std::string_view::npos || !pdf::is_valid_utf8(text)) return std::nullopt;
  return std::string(text);
}

std::string utf8_without_trailing_zeros(const std::vector<char>& bytes) {
  std::string_view text(bytes.data(), bytes.size());
  while (!text.empty() && text.back() == 0) text.remove_suffix(1);
  if (!pdf::is_valid_utf8(text)) return {};
  return std::string(text);
}

}  // namespace quorvan::core
