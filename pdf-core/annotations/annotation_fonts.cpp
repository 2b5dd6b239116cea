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

// A standard font the reader supplies (no file, no descriptor): Latin letters only.
bool standard_font(Handle font) {
  return font.isDictionary() && font.getKey("/Subtype").isNameAndEquals("/Type1") && !font.hasKey("/FontDescriptor");
}

struct Named {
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
    auto held = [&](const std::string& font) { return present.isDictionary() ? present.getKey(font) : Handle::newNull(); };
    const std::string name = "/" + std::string(kAnnotationFontName);
    GlyphFont font(font_file);
    // Text to be set in the embedded font (that already set in it too, so that it keeps its characters and
    // widths when the font is made anew), and names without a font behind them.
    std::vector<Named> embedded, lacking;
    bool any_new = false;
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
        Named n{a, parsed, base::utf8_to_u32(contents.isString() ? contents.getUTF8Value() : "")};
        Handle behind = held(parsed.font);
        const bool missing = !behind.isDictionary();
        if (parsed.font == name) {
          embedded.push_back(std::move(n));
          any_new = any_new || missing;
        } else if (!latin1(n.text) && font.usable() && (missing || standard_font(behind))) {
          embedded.push_back(std::move(n));
          any_new = true;
        } else if (missing) {
          lacking.push_back(std::move(n));
        }
      }
    }
    if (lacking.empty() && !any_new) return std::nullopt;

    Handle fonts = form_fonts(q);
    for (const Named& l : lacking)
      if (!fonts.getKey(l.da.font).isDictionary()) fonts.replaceKey(l.da.font, q.makeIndirectObject(helvetica()));
    if (any_new) {
      std::map<std::uint32_t, std::uint32_t> glyph_of;
      for (const Named& e : embedded)
        for (char32_t c : e.text)
          if (auto g = font.glyph(c)) glyph_of.emplace(c, *g);
      fonts.replaceKey(name, embed_glyph_font(q, font, font_file, glyph_of));
      for (Named& e : embedded) {
        const std::string size = e.da.size > 0 ? base::pdf_number(e.da.size) : "0";
        e.annot.replaceKey("/DA", Handle::newString(e.da.color + " " + name + " " + size + " Tf"));
      }
    }
    return write_qpdf(q);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace quorvan::core
