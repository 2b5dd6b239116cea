#pragma once
// The codes a page's simple font draws characters by, where its dictionary says them plainly: a Type1 or
// TrueType font that is not embedded (every reader draws it from a font of its own with the whole Latin
// set) and has no /ToUnicode (readers read its codes by the encoding too), encoded as WinAnsi, MacRoman or,
// a standard Latin font without an encoding, Standard. Codes that /Differences names anew are left out:
// what they draw is a glyph name's business. Or an embedded font whose /ToUnicode names the characters of
// its codes (one byte a code, two of a composite font by Identity-H or -V), or a simple one without, read
// as readers read it (by /Differences' glyph names, the base encoding, else the program's own encoding and
// glyph names): the codes whose glyph its program is read to draw (program_glyphs.h). Works on qpdf's
// objects; no PDFium.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <qpdf/QPDFObjectHandle.hh>

#include "pdf-core/editing/content_ops.h"

namespace quorvan::core {

struct FontCodes {
  enum class Encoding { Standard, WinAnsi, MacRoman } encoding = Encoding::Standard;
  std::set<unsigned char> renamed;  // by /Differences
  // An embedded font's: each character's code whose glyph it draws; the encoding above is then not used.
  std::optional<std::map<char32_t, std::string>> own;
  // A composite font's CIDs among those whose program's advance /W does not give (they show at /DW
  // instead): each one's advance in thousandths, which a copy of the font must add to /W to show it.
  std::map<unsigned, double> owed;
  bool operator==(const FontCodes&) const = default;
};

// None for any other font.
std::optional<FontCodes> font_codes_of(QPDFObjectHandle font);

// The codes that draw `text` (UTF-8) in such a font; none when a character has none, control characters
// and line breaks among them. An embedded font without a space shows a word space by a move instead.
// The codes' CIDs owed a width are given in the result's `widths`.
std::optional<ShownCodes> encode_text(const FontCodes& font, std::string_view text);

}  // namespace quorvan::core
