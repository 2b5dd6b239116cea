#pragma once
// A TrueType or OpenType font put into a document by qpdf's library as a composite font addressed by glyph
// (Identity-H), its outlines embedded by their kind (font_program.h),
// with the widths and a ToUnicode map of the glyphs it is asked for; glyphs and metrics come from HarfBuzz.
// The passes over saved bytes that draw or name text in a font the document lacks use it. Nothing here calls
// PDFium or takes a lock; qpdf reports failures by exceptions, callers catch them.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "pdf-core/save/qpdf_bytes.h"

#include <harfbuzz/hb.h>

namespace quorvan::core {

// The font's glyphs and metrics; `file` must outlive it.
class GlyphFont {
 public:
  explicit GlyphFont(std::span<const std::uint8_t> file);
  ~GlyphFont();
  GlyphFont(const GlyphFont&) = delete;
  GlyphFont& operator=(const GlyphFont&) = delete;

  bool usable() const;
  std::optional<std::uint32_t> glyph(std::uint32_t code_point) const;
  // In thousandths of the size.
  double advance(std::uint32_t glyph) const;
  double ascent() const;
  double descent() const;
  // Letters, digits and hyphens only; "FieldFont" when the naming table gives none.
  std::string postscript_name() const;

 private:
  hb_blob_t* blob_ = nullptr;
  hb_face_t* face_ = nullptr;
  hb_font_t* font_ = nullptr;
  unsigned upem_ = 1000;
};

// The font embedded once (its objects made by `made`), as an indirect Type0 font cut to the glyphs of
// `glyph_of` (code point -> glyph; glyph numbers kept), whose widths and ToUnicode map cover them; the whole
// file should the cut fail.
QPDFObjectHandle embed_glyph_font(NewObjects& made, const GlyphFont& font, std::span<const std::uint8_t> file,
                                  const std::map<std::uint32_t, std::uint32_t>& glyph_of);

}  // namespace quorvan::core
