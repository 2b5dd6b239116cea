#pragma once
// The character classes of PDF's own syntax, for the few places that read raw object text. One table, as
// the scanners ask of every byte.

#include <array>
#include <cstdint>
#include <string_view>

namespace quorvan::core::pdf {

namespace syntax_detail {
inline constexpr std::uint8_t kSpace = 1, kDelimiter = 2;
inline constexpr std::array<std::uint8_t, 256> kClasses = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned char c : std::string_view(" \n\r\t\f\0", 6)) t[c] = kSpace;
  for (unsigned char c : std::string_view("()<>[]{}/%")) t[c] = kDelimiter;
  return t;
}();
inline std::uint8_t class_of(char c) { return kClasses[static_cast<unsigned char>(c)]; }
}  // namespace syntax_detail

inline bool is_pdf_space(char c) { return syntax_detail::class_of(c) == syntax_detail::kSpace; }
inline bool is_pdf_delimiter(char c) { return syntax_detail::class_of(c) == syntax_detail::kDelimiter; }
// A byte that continues a name or a keyword: those end only at white space or a delimiter.
inline bool is_pdf_regular(char c) { return syntax_detail::class_of(c) == 0; }

}  // namespace quorvan::core::pdf
