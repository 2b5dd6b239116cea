/*
 * Cuts PDFium's zero-terminated byte strings into text, giving nothing where the bytes break the
 * rules, and looks for control characters byte by byte.
 */
#include "pdf-core/reading/reading_text.h"

#include "base/text/unicode.h"

namespace quorvan::core {

bool has_control_char(std::string_view s) {
  for (char c : s) {
    if (is_control_char(static_cast<unsigned char>(c))) return true;  // never part of a longer sequence
  }
  return false;
}

std::optional<std::string> strict_zero_terminated(const std::vector<char>& bytes) {
  if (bytes.empty() || bytes.back() != 0) return std::nullopt;
  std::string_view text(bytes.data(), bytes.size() - 1);
  // The bytes "ab\0" give "ab", while "a\0b\0" is refused whole rather than cut at its first zero.
  if (text.empty() || text.find('\0') != std::string_view::npos || !base::is_valid_utf8(text)) return std::nullopt;
  return std::string(text);
}

std::string utf8_without_trailing_zeros(const std::vector<char>& bytes) {
  // Zeros inside the text stay, since a zero byte is valid UTF-8.
  std::string_view text(bytes.data(), bytes.size());
  while (!text.empty() && text.back() == 0) text.remove_suffix(1);
  if (!base::is_valid_utf8(text)) return {};
  return std::string(text);
}

}  // namespace quorvan::core
