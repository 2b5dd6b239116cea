#pragma once
// The character classes of PDF's own syntax, for the few places that read raw object text.

#include <string_view>

namespace quorvan::core::pdf {

inline bool is_pdf_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
inline bool is_pdf_delimiter(char c) { return std::string_view("()<>[]{}/%").find(c) != std::string_view::npos; }
// A byte that continues a name or a keyword: those end only at white space or a delimiter.
inline bool is_pdf_regular(char c) { return !is_pdf_space(c) && !is_pdf_delimiter(c); }

}  // namespace quorvan::core::pdf
