/*
 * Reads glyphs and metrics from a font file with HarfBuzz and builds the PDF objects that embed
 * it. The caller first maps code points to glyphs with the reader class, then hands that map to
 * the embedding function. That function cuts the file to those glyphs and writes a Type0 font over
 * a CID font and its descriptor. Text codes are glyph numbers, so the widths and the ToUnicode map
 * are keyed by glyph too.
 */
#include "pdf-core/fonts/embedded_font.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include <harfbuzz/hb-ot.h>

#include "pdf-core/fonts/font_program.h"
#include "pdf-core/fonts/font_subset.h"
#include "pdf-core/fonts/to_unicode_cmap.h"
#include "pdf-core/save/qpdf_update.h"

#include "base/text/number_format.h"

namespace quorvan::core {

namespace {

using Handle = QPDFObjectHandle;

std::string num(double v) { return base::pdf_number(v); }

}  // namespace

GlyphFont::GlyphFont(std::span<const std::uint8_t> file) {
  // The read-only mode makes the blob point at the caller's bytes without copying them, and no
  // destroy callback is given, so HarfBuzz never frees them.
  blob_ = hb_blob_create(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size()),
                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  face_ = hb_face_create(blob_, 0);
  font_ = hb_font_create(face_);
  // The metrics divide by this, so it is kept at 1 or more.
  upem_ = std::max(1u, hb_face_get_upem(face_));
}

// Gives back this object's own references, the dependent ones first; copying is deleted because a
// copy would release them twice.
GlyphFont::~GlyphFont() {
  hb_font_destroy(font_);
  hb_face_destroy(face_);
  hb_blob_destroy(blob_);
}

// HarfBuzz yields an empty face rather than null for data it cannot read, so a glyph count of 0 is
// the sign of an unusable file.
bool GlyphFont::usable() const { return hb_face_get_glyph_count(face_) > 0; }

std::optional<std::uint32_t> GlyphFont::glyph(std::uint32_t cp) const {
  hb_codepoint_t g = 0;
  // Glyph 0 is the missing-glyph shape, so it counts as no glyph.
  if (!hb_font_get_nominal_glyph(font_, cp, &g) || g == 0) return std::nullopt;
  return g;
}

// A new HarfBuzz font is scaled to its units per em, so the advance comes in font units: 1024 of
// 2048 gives 500.
double GlyphFont::advance(std::uint32_t g) const { return hb_font_get_glyph_h_advance(font_, g) * 1000.0 / upem_; }

double GlyphFont::ascent() const {
  hb_font_extents_t e{};
  hb_font_get_h_extents(font_, &e);
  return e.ascender * 1000.0 / upem_;
}

double GlyphFont::descent() const {
  hb_font_extents_t e{};
  hb_font_get_h_extents(font_, &e);
  return e.descender * 1000.0 / upem_;
}

std::string GlyphFont::postscript_name() const {
  char buf[128] = {};
  unsigned size = sizeof buf;
  hb_ot_name_get_utf8(face_, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, buf);
  std::string out;
  // The filter leaves only characters that need no escaping in a PDF name. Names longer than the
  // buffer are cut at 127 bytes.
  for (const char* p = buf; *p; ++p)
    if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '-') out += *p;
  return out.empty() ? "FieldFont" : out;
}

// Two characters may share a glyph, so the set holds each glyph once and fixes the ascending order
// of the widths. The font's name gets a subset tag only when the cut succeeded.
Handle embed_glyph_font(NewObjects& made, const GlyphFont& font, std::span<const std::uint8_t> file,
                        const std::map<std::uint32_t, std::uint32_t>& glyph_of) {
  std::set<std::uint32_t> glyphs;
  for (const auto& [cp, g] : glyph_of) glyphs.insert(g);
  const std::optional<std::string> cut = subset_font_file(file, glyphs);
  const std::string name = cut ? subset_font_name(subset_tag(glyphs, font.postscript_name()), font.postscript_name())
                               : font.postscript_name();
  Handle descriptor = Handle::newDictionary();
  descriptor.replaceKey("/Type", Handle::newName("/FontDescriptor"));
  descriptor.replaceKey("/FontName", Handle::newName("/" + name));
  descriptor.replaceKey("/Flags", Handle::newInteger(32));
  descriptor.replaceKey("/FontBBox",
                        Handle::parse("[-1000 " + num(font.descent()) + " 2000 " + num(font.ascent()) + "]"));
  descriptor.replaceKey("/ItalicAngle", Handle::newInteger(0));
  descriptor.replaceKey("/Ascent", Handle::newReal(font.ascent(), 1));
  descriptor.replaceKey("/Descent", Handle::newReal(font.descent(), 1));
  descriptor.replaceKey("/CapHeight", Handle::newReal(font.ascent(), 1));
  descriptor.replaceKey("/StemV", Handle::newInteger(80));

  std::string widths = "[";
  // Each glyph gets its own entry: glyph 5 with advance 600 adds "5 [600] ".
  for (std::uint32_t g : glyphs) widths += std::to_string(g) + " [" + num(font.advance(g)) + "] ";
  widths += "]";
  CodeTexts texts;  // glyph -> text; of two characters drawn by one glyph the lower one
  // The map runs by ascending code point and emplace keeps the first entry, so for space and
  // U+00A0 on one glyph the space stays.
  for (const auto& [cp, g] : glyph_of) texts.emplace(g, utf16_hex(cp));
  const std::string to_unicode = to_unicode_cmap(texts);

  Handle cid = Handle::newDictionary();
  cid.replaceKey("/Type", Handle::newName("/Font"));
  cid.replaceKey("/BaseFont", Handle::newName("/" + name));
  cid.replaceKey("/CIDSystemInfo", Handle::parse("<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"));
  const std::span<const std::uint8_t> program =
      cut ? std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(cut->data()), cut->size()) : file;
  // If the cut program cannot be embedded, the whole file is tried in its place.
  if (!embed_font_program(made, cid, descriptor, program)) embed_font_program(made, cid, descriptor, file);
  cid.replaceKey("/FontDescriptor", made.object(descriptor));
  cid.replaceKey("/DW", Handle::newInteger(1000));
  cid.replaceKey("/W", Handle::parse(widths));

  Handle type0 = Handle::newDictionary();
  type0.replaceKey("/Type", Handle::newName("/Font"));
  type0.replaceKey("/Subtype", Handle::newName("/Type0"));
  type0.replaceKey("/BaseFont", Handle::newName("/" + name));
  // Identity-H reads two bytes as the CID itself, which is what lets glyph numbers serve as text
  // codes.
  type0.replaceKey("/Encoding", Handle::newName("/Identity-H"));
  type0.replaceKey("/DescendantFonts", Handle::newArray({made.object(cid)}));
  type0.replaceKey("/ToUnicode", made.stream(to_unicode));
  return made.object(type0);
}

}  // namespace quorvan::core
