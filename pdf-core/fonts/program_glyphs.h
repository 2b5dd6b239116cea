#pragma once
// The glyphs a font program embedded in a document draws, as FreeType reads it (a Type 1, a TrueType, a
// bare or OpenType CFF): which glyph a code or a character takes, and whether the program has an outline
// for it, so that text written in the font's own codes is known to show. Nothing here calls PDFium.

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quorvan::core {

class ProgramGlyphs {
 public:
  // None when FreeType cannot read `program`.
  static std::unique_ptr<ProgramGlyphs> open(std::string program);
  ~ProgramGlyphs();
  ProgramGlyphs(const ProgramGlyphs&) = delete;
  ProgramGlyphs& operator=(const ProgramGlyphs&) = delete;

  // The glyph a simple font's one-byte `code` draws without an /Encoding of the PDF's: by the program's own
  // encoding (a Type 1's built-in one, a TrueType's symbol or Macintosh map), else by `code_point` through its
  // Unicode map; 0 for none.
  unsigned glyph_of_code(unsigned code, char32_t code_point) const;
  // The glyph of a character by the program's Unicode map; 0 for none.
  unsigned glyph_of_character(char32_t code_point) const;
  // The glyph named so (a Type 1's or a CFF's); 0 for none.
  unsigned glyph_named(const std::string& name) const;
  // The one character the program's Unicode map gives glyph `glyph`; none for none or several. FreeType
  // reads a Type 1's or a CFF's map from its glyph names by the Adobe Glyph List.
  std::optional<char32_t> character_of(unsigned glyph) const;
  // The advance of glyph `glyph` in thousandths of the em; none when it does not load.
  std::optional<double> advance(unsigned glyph) const;
  // Whether glyph `glyph` is among the program's and loads with an outline; `blank` allows one without
  // (a space).
  bool draws(unsigned glyph, bool blank) const;

 private:
  struct Impl;
  explicit ProgramGlyphs(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  mutable std::optional<std::map<unsigned, std::optional<char32_t>>> characters_;  // by glyph, read once
};

}  // namespace quorvan::core
