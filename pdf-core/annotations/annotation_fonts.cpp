#include "pdf-core/annotations/annotation_fonts.h"

#include <map>
#include <vector>

#include "base/text/number_format.h"
#include "base/text/unicode.h"
#include "pdf-core/annotations/default_appearance.h"
#include "pdf-core/document/qpdf_bytes.h"
#include "pdf-core/fonts/embedded_font.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

namespace quorvan::core {

namespace {

using Handle = QPDFObjectHandle;

bool latin1(const std::u32string& text) {
  for (char32_t c : text)
    if (c >= 0x80 && (c < 0xA0 || c > 0xFF)) return false;
  return true;
}

Handle helvetica() {
  return Handle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
}

// The form's /DR /Font, made (with the form and /DR) when missing.
Handle form_fonts(QPDF& q) {
  Handle root = q.getRoot();
  if (!root.getKey("/AcroForm").isDictionary())
    root.replaceKey("/AcroForm", q.makeIndirectObject(Handle::parse("<< /Fields [] >>")));
  Handle acro = root.getKey("/AcroForm");
  if (!acro.getKey("/DR").isDictionary()) acro.replaceKey("/DR", Handle::newDictionary());
  Handle dr = acro.getKey("/DR");
  if (!dr.getKey("/Font").isDictionary()) dr.replaceKey("/Font", Handle::newDictionary());
  return dr.getKey("/Font");
}

struct Lacking {
  Handle annot;
  DefaultAppearance da;
  std::u32string text;
};

}  // namespace

std::optional<std::string> give_annotation_fonts(std::string_view saved, std::span<const std::uint8_t> font_file) noexcept {
  try {
    QPDF q;
    read_qpdf(q, saved);
    if (q.isEncrypted()) return std::nullopt;
    Handle present = q.getRoot().getKey("/AcroForm").getKey("/DR").getKey("/Font");
    const std::string name = "/" + std::string(kAnnotationFontName);
    std::vector<Lacking> lacking;
    // Text already set in the embedded font keeps its widths and characters when the font is made anew.
    std::vector<std::u32string> named;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
      Handle annots = page.getObjectHandle().getKey("/Annots");
      if (!annots.isArray()) continue;
      for (Handle a : annots.getArrayAsVector()) {
        if (!a.isDictionary() || a.getKey("/Subtype").isNameAndEquals("/Widget")) continue;
        Handle da = a.getKey("/DA");
        if (!da.isString()) continue;
        DefaultAppearance parsed = parse_default_appearance(da.getUTF8Value());
        if (parsed.font.size() < 2 || parsed.font[0] != '/') continue;
        Handle contents = a.getKey("/Contents");
        std::u32string text = base::utf8_to_u32(contents.isString() ? contents.getUTF8Value() : "");
        if (present.isDictionary() && present.getKey(parsed.font).isDictionary()) {
          if (parsed.font == name) named.push_back(std::move(text));
          continue;
        }
        lacking.push_back({a, parsed, std::move(text)});
      }
    }
    if (lacking.empty()) return std::nullopt;

    Handle fonts = form_fonts(q);
    GlyphFont font(font_file);
    std::map<std::uint32_t, std::uint32_t> glyph_of;
    std::vector<Lacking*> embedded;
    for (Lacking& l : lacking) {
      if (latin1(l.text) || !font.usable()) {
        if (!fonts.getKey(l.da.font).isDictionary()) fonts.replaceKey(l.da.font, q.makeIndirectObject(helvetica()));
        continue;
      }
      embedded.push_back(&l);
      for (char32_t c : l.text)
        if (auto g = font.glyph(c)) glyph_of.emplace(c, *g);
    }
    if (!embedded.empty()) {
      for (const std::u32string& text : named)
        for (char32_t c : text)
          if (auto g = font.glyph(c)) glyph_of.emplace(c, *g);
      fonts.replaceKey(name, embed_glyph_font(q, font, font_file, glyph_of));
      for (Lacking* l : embedded) {
        const std::string size = l->da.size > 0 ? base::pdf_number(l->da.size) : "0";
        l->annot.replaceKey("/DA", Handle::newString(l->da.color + " " + name + " " + size + " Tf"));
      }
    }
    return write_qpdf(q);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace quorvan::core
