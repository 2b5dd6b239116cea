#include "pdf-core/forms/field_appearance.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "pdf-core/annotations/default_appearance.h"
#include "pdf-core/save/qpdf_bytes.h"
#include "pdf-core/save/qpdf_update.h"
#include "pdf-core/fonts/embedded_font.h"
#include "pdf-core/fonts/to_unicode_cmap.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QUtil.hh>

#include "base/text/number_format.h"
#include "base/text/unicode.h"

namespace quorvan::core {

namespace {

using Handle = QPDFObjectHandle;

constexpr std::string_view kStep = "вид заполненных полей";

std::string num(double v) { return base::pdf_number(v); }

std::vector<std::uint32_t> code_points(std::string_view s) {
  const std::u32string u = base::utf8_to_u32(s);
  return std::vector<std::uint32_t>(u.begin(), u.end());
}

struct Widget {
  QPDFAnnotationObjectHelper annot;
  QPDFFormFieldObjectHelper field;
};

// A value ready to draw: the font's resource name and dictionary, the string operand, its width and the
// font's ascent and descent, all in thousandths of the size.
struct Run {
  std::string font_name;
  Handle font;
  std::string operand;
  double width = 0, ascent = 800, descent = -200;
};

Run glyph_run(const std::vector<std::uint32_t>& cps, const GlyphFont& font, Handle embedded,
              const std::map<std::uint32_t, std::uint32_t>& glyph_of) {
  Run r{std::string(kFieldFontName), embedded, "<", 0, font.ascent(), font.descent()};
  for (std::uint32_t cp : cps) {
    if (cp == '\n' || cp == '\r') cp = ' ';
    auto it = glyph_of.find(cp);
    if (it == glyph_of.end()) continue;
    r.operand += hex4(it->second);
    r.width += font.advance(it->second);
  }
  r.operand += ">";
  return r;
}

// The value in one of the form's simple fonts (one byte a character, as its encoding says; the value is
// ASCII, which every such encoding shares), measured by its /Widths.
Run simple_run(const std::string& value, const std::string& name, Handle font) {
  Run r{name.substr(1), font, "(", 0, 718, -207};
  Handle widths = font.getKey("/Widths");
  const long long first = font.getKey("/FirstChar").isInteger() ? font.getKey("/FirstChar").getIntValue() : 0;
  Handle descriptor = font.getKey("/FontDescriptor");
  if (descriptor.isDictionary()) {
    if (descriptor.getKey("/Ascent").isNumber()) r.ascent = descriptor.getKey("/Ascent").getNumericValue();
    if (descriptor.getKey("/Descent").isNumber()) r.descent = descriptor.getKey("/Descent").getNumericValue();
  }
  for (char ch : value) {
    const unsigned char c = ch == '\n' || ch == '\r' ? ' ' : static_cast<unsigned char>(ch);
    if (c == '(' || c == ')' || c == '\\') r.operand += '\\';
    r.operand += static_cast<char>(c);
    double w = 556;
    if (widths.isArray() && c >= first && c - first < widths.getArrayNItems()) {
      Handle v = widths.getArrayItem(static_cast<int>(c - first));
      if (v.isNumber()) w = v.getNumericValue();
    }
    r.width += w;
  }
  r.operand += ")";
  return r;
}

// The widget's own look from its /MK and border style: background, border colour and width.
struct Frame {
  std::string background;  // a fill colour operator, empty for none
  std::string border;      // a stroke colour operator, empty for none
  double width = 0;        // the border's width, 0 without a border
  std::string dash;        // a dash operator for a dashed border
  bool underline = false;  // the border is a line along the bottom
};

// A colour array of /MK as a fill ("rg") or stroke ("RG") operator: one number grey, three RGB, four CMYK.
std::string colour_operator(Handle a, bool stroke) {
  if (!a.isArray()) return {};
  std::string operands;
  for (Handle v : a.getArrayAsVector()) {
    if (!v.isNumber()) return {};
    operands += num(v.getNumericValue()) + " ";
  }
  switch (a.getArrayNItems()) {
    case 1:
      return operands + (stroke ? "G" : "g");
    case 3:
      return operands + (stroke ? "RG" : "rg");
    case 4:
      return operands + (stroke ? "K" : "k");
    default:
      return {};
  }
}

Frame frame_of(Handle annot) {
  Frame f;
  Handle mk = annot.getKey("/MK");
  if (mk.isDictionary()) {
    f.background = colour_operator(mk.getKey("/BG"), false);
    f.border = colour_operator(mk.getKey("/BC"), true);
  }
  if (f.border.empty()) return f;
  f.width = 1;
  Handle bs = annot.getKey("/BS");
  Handle border = annot.getKey("/Border");
  if (bs.isDictionary()) {
    if (bs.getKey("/W").isNumber()) f.width = std::max(0.0, bs.getKey("/W").getNumericValue());
    Handle style = bs.getKey("/S");
    f.underline = style.isNameAndEquals("/U");
    if (style.isNameAndEquals("/D")) {
      Handle d = bs.getKey("/D");
      std::string dash;
      if (d.isArray())
        for (Handle v : d.getArrayAsVector())
          if (v.isNumber()) dash += num(v.getNumericValue()) + " ";
      f.dash = "[" + (dash.empty() ? std::string("3 ") : dash) + "] 0 d";
    }
  } else if (border.isArray() && border.getArrayNItems() >= 3 && border.getArrayItem(2).isNumber()) {
    f.width = std::max(0.0, border.getArrayItem(2).getNumericValue());
  }
  return f;
}

// Background and border under the text, as the widget's /MK and /BS ask for them.
std::string drawn_frame(const Frame& f, double w, double h) {
  std::string out;
  if (!f.background.empty()) out += f.background + "\n0 0 " + num(w) + " " + num(h) + " re f\n";
  if (f.width > 0) {
    const double b = f.width;
    out += f.border + "\n" + num(b) + " w\n" + (f.dash.empty() ? "" : f.dash + "\n");
    if (f.underline) {
      out += "0 " + num(b / 2) + " m " + num(w) + " " + num(b / 2) + " l S\n";
    } else {
      out +=
          num(b / 2) + " " + num(b / 2) + " " + num(std::max(0.0, w - b)) + " " + num(std::max(0.0, h - b)) + " re S\n";
    }
  }
  return out;
}

// One line, placed as the field's quadding says, in a box of w x h inside its frame, clipped to it.
std::string drawn_value(const Run& run, const DefaultAppearance& da, int quadding, double w, double h,
                        const Frame& frame) {
  const double inset = std::max(1.0, frame.width);
  const double pad = 1 + inset;
  double size = da.size;
  const double line = std::max(0.5, (run.ascent - run.descent) / 1000.0);
  if (size <= 0) {
    size = std::min(12.0, std::max(1.0, (h - 2 * pad) / line));
    if (run.width > 0) size = std::min(size, std::max(1.0, (w - 2 * pad) * 1000.0 / run.width));
  }
  const double text_w = run.width * size / 1000.0;
  double x = pad;
  if (quadding == 1) x = (w - text_w) / 2;
  if (quadding == 2) x = w - pad - text_w;
  const double y = (h - line * size) / 2 - run.descent * size / 1000.0;
  return drawn_frame(frame, w, h) + "/Tx BMC\nq\n" + num(inset) + " " + num(inset) + " " +
         num(std::max(0.0, w - 2 * inset)) + " " + num(std::max(0.0, h - 2 * inset)) + " re W n\nBT\n/" +
         run.font_name + " " + num(size) + " Tf\n" + da.color + "\n" + num(x) + " " + num(y) + " Td\n" + run.operand +
         " Tj\nET\nQ\nEMC\n";
}

// The simple font of the form's resources (the widget's own first) that the default appearance names,
// when the value is ASCII; else none.
std::optional<Handle> form_font(QPDF& q, Widget& w, const std::string& value, const DefaultAppearance& da) {
  for (unsigned char c : value)
    if (c >= 0x80) return std::nullopt;
  if (da.font.size() < 2 || da.font[0] != '/') return std::nullopt;
  for (Handle dr : {w.annot.getObjectHandle().getKey("/DR"), q.getRoot().getKey("/AcroForm").getKey("/DR")}) {
    Handle fonts = dr.isDictionary() ? dr.getKey("/Font") : Handle::newNull();
    if (!fonts.isDictionary()) continue;
    Handle f = fonts.getKey(da.font);
    if (f.isDictionary()) {
      if (f.getKey("/Subtype").isNameAndEquals("/Type0")) return std::nullopt;
      return f;
    }
  }
  return std::nullopt;
}

// The widget's normal appearance: the value alone, in `run`'s font.
void set_appearance(NewObjects& made, Widget& w, const Run& run, const DefaultAppearance& da) {
  const auto rect = w.annot.getRect();
  const double width = std::abs(rect.urx - rect.llx), height = std::abs(rect.ury - rect.lly);
  Handle ap =
      made.stream(drawn_value(run, da, w.field.getQuadding(), width, height, frame_of(w.annot.getObjectHandle())));
  Handle d = ap.getDict();
  d.replaceKey("/Type", Handle::newName("/XObject"));
  d.replaceKey("/Subtype", Handle::newName("/Form"));
  d.replaceKey("/BBox", Handle::parse("[0 0 " + num(width) + " " + num(height) + "]"));
  Handle fonts = Handle::newDictionary();
  fonts.replaceKey("/" + run.font_name, run.font);
  Handle resources = Handle::newDictionary();
  resources.replaceKey("/Font", fonts);
  d.replaceKey("/Resources", resources);
  Handle annot = w.annot.getObjectHandle();
  Handle apd = Handle::newDictionary();
  apd.replaceKey("/N", ap);
  annot.replaceKey("/AP", apd);
  annot.removeKey("/AS");
}

// A reader that honours /NeedAppearances draws every field anew from its /DA, in a font that may lack the
// value's letters (PDFium draws Cyrillic blank or as Latin): once every widget shows an appearance of its
// own, the ones drawn here among them, the flag goes. A signature's widget needs none.
void clear_need_appearances(QPDF& q, QPDFAcroFormDocumentHelper& form, std::vector<QPDFObjGen>& changed) {
  Handle root = q.getRoot();
  Handle acro = root.getKey("/AcroForm");
  Handle need = acro.getKey("/NeedAppearances");
  if (!need.isBool() || !need.getBoolValue()) return;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
    for (QPDFAnnotationObjectHelper& a : form.getWidgetAnnotationsForPage(page)) {
      if (form.getFieldForAnnotation(a).getFieldType() == "/Sig") continue;
      Handle ap = a.getObjectHandle().getKey("/AP");
      Handle normal = ap.isDictionary() ? ap.getKey("/N") : Handle::newNull();
      if (!normal.isStream() && !normal.isDictionary()) return;
    }
  }
  acro.removeKey("/NeedAppearances");
  changed.push_back(update_holder_of({root, acro}));
}

// Draws the named fields' widgets anew in `q`. The objects of the file changed (objects made here are not
// named), or none when no widget changed or a widget stands inside another object.
std::optional<std::vector<QPDFObjGen>> draw_fields(QPDF& q, NewObjects& made, std::span<const std::string> fields,
                                                   std::span<const std::uint8_t> font_file) {
  QPDFAcroFormDocumentHelper form(q);
  if (!form.hasAcroForm()) return std::nullopt;
  const std::set<std::string> wanted(fields.begin(), fields.end());
  std::vector<Widget> widgets;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
    for (QPDFAnnotationObjectHelper& a : form.getWidgetAnnotationsForPage(page)) {
      QPDFFormFieldObjectHelper f = form.getFieldForAnnotation(a);
      if (f.getFieldType() != "/Tx" || !wanted.contains(f.getFullyQualifiedName())) continue;
      widgets.push_back({a, f});
    }
  }
  if (widgets.empty()) return std::nullopt;
  std::vector<QPDFObjGen> changed;
  for (Widget& w : widgets) {
    if (!w.annot.getObjectHandle().isIndirect()) return std::nullopt;
    changed.push_back(w.annot.getObjectHandle().getObjGen());
  }

  std::vector<Widget*> own_font;
  for (Widget& w : widgets) {
    const std::string value = w.field.getValueAsString();
    const DefaultAppearance da = parse_default_appearance(w.field.getDefaultAppearance());
    if (auto f = form_font(q, w, value, da)) {
      set_appearance(made, w, simple_run(value, da.font, *f), da);
    } else {
      own_font.push_back(&w);
    }
  }
  if (!own_font.empty()) {
    GlyphFont font(font_file);
    if (!font.usable()) return std::nullopt;
    auto key = [](std::uint32_t cp) { return cp == '\n' || cp == '\r' ? std::uint32_t{' '} : cp; };
    std::map<std::uint32_t, std::uint32_t> glyph_of;
    for (Widget* w : own_font)
      for (std::uint32_t cp : code_points(w->field.getValueAsString()))
        if (auto g = font.glyph(key(cp))) glyph_of.emplace(key(cp), *g);
    Handle embedded = embed_glyph_font(made, font, font_file, glyph_of);
    Handle root = q.getRoot();
    Handle acro = root.getKey("/AcroForm");
    if (!acro.getKey("/DR").isDictionary()) acro.replaceKey("/DR", Handle::newDictionary());
    Handle dr = acro.getKey("/DR");
    if (!dr.getKey("/Font").isDictionary()) dr.replaceKey("/Font", Handle::newDictionary());
    dr.getKey("/Font").replaceKey("/" + std::string(kFieldFontName), embedded);
    changed.push_back(update_holder_of({root, acro, dr, dr.getKey("/Font")}));
    for (Widget* w : own_font) {
      const DefaultAppearance da = parse_default_appearance(w->field.getDefaultAppearance());
      set_appearance(made, *w, glyph_run(code_points(w->field.getValueAsString()), font, embedded, glyph_of), da);
      // A reader that draws the field anew finds the glyphs in the embedded font.
      const std::string size = da.size > 0 ? num(da.size) : "0";
      w->annot.getObjectHandle().replaceKey(
          "/DA", Handle::newString("/" + std::string(kFieldFontName) + " " + size + " Tf " + da.color));
    }
  }
  clear_need_appearances(q, form, changed);
  return changed;
}

}  // namespace

std::optional<std::string> draw_text_fields(std::string_view saved, std::span<const std::string> fields,
                                            std::span<const std::uint8_t> font_file,
                                            const std::optional<std::string>& password,
                                            PassWarnings* warnings) noexcept {
  const QpdfStep steps[] = {text_fields_step(fields, font_file)};
  return rewrite_with_steps(saved, steps, password, warnings);
}

std::optional<std::string> draw_text_fields_in_update(std::string_view saved, std::span<const std::string> fields,
                                                      std::span<const std::uint8_t> font_file,
                                                      const std::optional<std::string>& password,
                                                      PassWarnings* warnings) noexcept {
  return update_with(saved, text_fields_step(fields, font_file).change, password, kStep, warnings);
}

QpdfStep text_fields_step(std::span<const std::string> fields, std::span<const std::uint8_t> font_file) {
  return {kStep, [fields, font_file](QPDF& q, NewObjects& made, std::vector<QPDFObjGen>& changed) {
            auto drawn = draw_fields(q, made, fields, font_file);
            if (!drawn) return false;
            changed = std::move(*drawn);
            return true;
          }};
}

}  // namespace quorvan::core
