#include "pdf-core/annotations/annotation_fonts.h"

#include <map>
#include <vector>

#include "base/text/number_format.h"
#include "base/text/unicode.h"
#include "pdf-core/annotations/default_appearance.h"
#include "pdf-core/annotations/updated_annotations.h"
#include "pdf-core/save/qpdf_bytes.h"
#include "pdf-core/save/qpdf_update.h"
#include "pdf-core/fonts/embedded_font.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

namespace quorvan::core {

namespace {

using Handle = QPDFObjectHandle;

constexpr std::string_view kStep = "шрифты выносок";

bool latin1(const std::u32string& text) {
  for (char32_t c : text)
    if (c >= 0x80 && (c < 0xA0 || c > 0xFF)) return false;
  return true;
}

Handle helvetica() {
  return Handle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
}

// The form's /DR /Font, made (with the form and /DR) when missing.
Handle form_fonts(QPDF& q, NewObjects& made) {
  Handle root = q.getRoot();
  if (!root.getKey("/AcroForm").isDictionary())
    root.replaceKey("/AcroForm", made.object(Handle::parse("<< /Fields [] >>")));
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
  Handle holder;  // the object an update writes again when the annotation changes
  DefaultAppearance da;
  std::u32string text;
  bool mine = true;  // this save's to change
};

// The annotations the pass may change (in an update, after `kept` bytes, those written after them; else
// every one) and the objects it changed, which an update writes again.
struct UpdateScope {
  std::optional<std::size_t> kept;
  std::string_view saved;  // a whole file's bytes, when known: its annotations are found by their /DA
  std::map<QPDFObjGen, QPDFXRefEntry> xref;
  std::vector<QPDFObjGen> changed;

  // An annotation inline in its page's /Annots is as new as what holds it.
  bool takes(Handle annot, Handle holder) const {
    return !kept || written_after(xref, *kept, annot.isIndirect() ? annot : holder);
  }
};

// Every page's annotations, each with the object an update writes again when it changes.
std::vector<UpdatedAnnotation> page_annotations(QPDF& q) {
  std::vector<UpdatedAnnotation> out;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
    Handle annots = page.getObjectHandle().getKey("/Annots");
    if (!annots.isArray()) continue;
    const Handle holder = annots.isIndirect() ? annots : page.getObjectHandle();
    for (Handle a : annots.getArrayAsVector()) out.push_back({a, a.isIndirect() ? a : holder});
  }
  return out;
}

// Gives the fonts in `q`; false when no annotation lacked one. Only the annotations `update` takes change.
bool give_fonts(QPDF& q, NewObjects& made, std::span<const std::uint8_t> font_file, UpdateScope& update) {
  Handle root = q.getRoot();
  const bool had_form = root.getKey("/AcroForm").isDictionary();
  Handle present = root.getKey("/AcroForm").getKey("/DR").getKey("/Font");
  auto held = [&](const std::string& font) {
    return present.isDictionary() ? present.getKey(font) : Handle::newNull();
  };
  const std::string name = "/" + std::string(kAnnotationFontName);
  GlyphFont font(font_file);
  // Text to be set in the embedded font (that already set in it too, so that it keeps its characters and
  // widths when the font is made anew), and names without a font behind them.
  std::vector<Named> embedded, lacking;
  bool any_new = false;
  // Only an update's own annotations can change, unless the embedded font is there already: then the text
  // of every annotation set in it is wanted when it is made anew.
  std::optional<std::vector<UpdatedAnnotation>> found;
  if (update.kept && !held(name).isDictionary()) {
    found = annotations_written_after(q, *update.kept);
  } else if (!update.kept && !update.saved.empty()) {
    found = annotations_naming(q, update.saved, "/DA");
  }
  const auto annotations = found ? std::move(*found) : page_annotations(q);
  for (auto [a, holder] : annotations) {
    if (!a.isDictionary() || a.getKey("/Subtype").isNameAndEquals("/Widget")) continue;
    Handle da = a.getKey("/DA");
    if (!da.isString()) continue;
    DefaultAppearance parsed = parse_default_appearance(da.getUTF8Value());
    if (parsed.font.size() < 2 || parsed.font[0] != '/') continue;
    Handle contents = a.getKey("/Contents");
    const bool mine = update.takes(a, holder);
    Named n{a, holder, parsed, base::utf8_to_u32(contents.isString() ? contents.getUTF8Value() : ""), mine};
    Handle behind = held(parsed.font);
    const bool missing = !behind.isDictionary();
    if (parsed.font == name) {
      embedded.push_back(std::move(n));
      any_new = any_new || (missing && mine);
    } else if (!mine) {
      continue;
    } else if (!latin1(n.text) && font.usable() && (missing || standard_font(behind))) {
      embedded.push_back(std::move(n));
      any_new = true;
    } else if (missing) {
      lacking.push_back(std::move(n));
    }
  }
  if (lacking.empty() && !any_new) return false;

  Handle fonts = form_fonts(q, made);
  for (const Named& l : lacking)
    if (!fonts.getKey(l.da.font).isDictionary()) fonts.replaceKey(l.da.font, made.object(helvetica()));
  if (any_new) {
    std::map<std::uint32_t, std::uint32_t> glyph_of;
    for (const Named& e : embedded)
      for (char32_t c : e.text)
        if (auto g = font.glyph(c)) glyph_of.emplace(c, *g);
    fonts.replaceKey(name, embed_glyph_font(made, font, font_file, glyph_of));
    for (Named& e : embedded) {
      if (!e.mine) continue;
      const std::string size = e.da.size > 0 ? base::pdf_number(e.da.size) : "0";
      e.annot.replaceKey("/DA", Handle::newString(e.da.color + " " + name + " " + size + " Tf"));
      update.changed.push_back(e.holder.getObjGen());
    }
  }
  Handle acro = root.getKey("/AcroForm");
  Handle dr = acro.getKey("/DR");
  update.changed.push_back(had_form ? update_holder_of({root, acro, dr, dr.getKey("/Font")}) : root.getObjGen());
  return true;
}

}  // namespace

std::optional<std::string> give_annotation_fonts(std::string_view saved, std::span<const std::uint8_t> font_file,
                                                 const std::optional<std::string>& password,
                                                 PassWarnings* warnings) noexcept {
  const QpdfStep steps[] = {annotation_fonts_step(std::nullopt, font_file)};
  return rewrite_with_steps(saved, steps, password, warnings);
}

std::optional<std::string> give_annotation_fonts_in_update(std::string_view saved, std::size_t kept,
                                                           std::span<const std::uint8_t> font_file,
                                                           const std::optional<std::string>& password,
                                                           PassWarnings* warnings) noexcept {
  return update_with(saved, annotation_fonts_step(kept, font_file).change, password, kStep, warnings);
}

QpdfStep annotation_fonts_step(std::optional<std::size_t> kept, std::span<const std::uint8_t> font_file,
                               std::string_view saved) {
  // What the pass changes names the objects it changed, so that a whole file takes it as an update too.
  return {kStep,
          [kept, font_file, saved](QPDF& q, NewObjects& made, std::vector<QPDFObjGen>& changed) {
            UpdateScope update{kept, saved, kept ? q.getXRefTable() : std::map<QPDFObjGen, QPDFXRefEntry>{}, {}};
            if (!give_fonts(q, made, font_file, update)) return false;
            changed = std::move(update.changed);
            return true;
          },
          {},
          true};
}

}  // namespace quorvan::core
