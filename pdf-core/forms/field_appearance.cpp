#include "pdf-core/forms/field_appearance.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "pdf-core/document/qpdf_bytes.h"
#include "pdf-core/document/qpdf_update.h"
#include "pdf-core/fonts/font_subset.h"
#include "pdf-core/fonts/to_unicode_cmap.h"

#include <harfbuzz/hb-ot.h>
#include <harfbuzz/hb.h>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QUtil.hh>

#include "base/text/number_format.h"
#include "base/text/unicode.h"

namespace quorvan::core {

namespace {

using Handle = QPDFObjectHandle;

std::string num(double v) { return base::pdf_number(v); }

std::vector<std::uint32_t> code_points(std::string_view s) {
  const std::u32string u = base::utf8_to_u32(s);
  return std::vector<std::uint32_t>(u.begin(), u.end());
}

// What a default-appearance string says: font resource name, size (0: fit to the box), colour operator.
struct Appearance {
  std::string font;
  double size = 0;
  std::string color = "0 g";
};

Appearance parse_da(const std::string& da) {
  Appearance out;
  std::istringstream in(da);
  std::vector<std::string> tokens;
  for (std::string t; in >> t;) tokens.push_back(t);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& op = tokens[i];
    if (op == "Tf" && i >= 2) {
      out.font = tokens[i - 2];
      out.size = std::atof(tokens[i - 1].c_str());
    }
    const std::size_t operands = op == "g" ? 1 : op == "rg" ? 3 : op == "k" ? 4 : 0;
    if (operands && i >= operands) {
      out.color.clear();
      for (std::size_t k = i - operands; k <= i; ++k) out.color += (out.color.empty() ? "" : " ") + tokens[k];
    }
  }
  return out;
}

// The font's glyphs and metrics through HarfBuzz.
class GlyphFont {
 public:
  explicit GlyphFont(std::span<const std::uint8_t> file) {
    blob_ = hb_blob_create(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size()),
                           HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    face_ = hb_face_create(blob_, 0);
    font_ = hb_font_create(face_);
    upem_ = std::max(1u, hb_face_get_upem(face_));
  }
  ~GlyphFont() {
    hb_font_destroy(font_);
    hb_face_destroy(face_);
    hb_blob_destroy(blob_);
  }
  GlyphFont(const GlyphFont&) = delete;
  GlyphFont& operator=(const GlyphFont&) = delete;

  bool usable() const { return hb_face_get_glyph_count(face_) > 0; }
  std::optional<std::uint32_t> glyph(std::uint32_t cp) const {
    hb_codepoint_t g = 0;
    if (!hb_font_get_nominal_glyph(font_, cp, &g) || g == 0) return std::nullopt;
    return g;
  }
  // In thousandths of the size.
  double advance(std::uint32_t g) const { return hb_font_get_glyph_h_advance(font_, g) * 1000.0 / upem_; }
  double ascent() const {
    hb_font_extents_t e{};
    hb_font_get_h_extents(font_, &e);
    return e.ascender * 1000.0 / upem_;
  }
  double descent() const {
    hb_font_extents_t e{};
    hb_font_get_h_extents(font_, &e);
    return e.descender * 1000.0 / upem_;
  }
  std::string postscript_name() const {
    char buf[128] = {};
    unsigned size = sizeof buf;
    hb_ot_name_get_utf8(face_, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, buf);
    std::string out;
    for (const char* p = buf; *p; ++p)
      if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '-') out += *p;
    return out.empty() ? "FieldFont" : out;
  }

 private:
  hb_blob_t* blob_ = nullptr;
  hb_face_t* face_ = nullptr;
  hb_font_t* font_ = nullptr;
  unsigned upem_ = 1000;
};

std::string hex4(std::uint32_t v) {
  char b[9];
  std::snprintf(b, sizeof b, "%04X", v & 0xffff);
  return b;
}

// The embedded font: one composite font for every value this save draws, cut to the glyphs they use
// (glyph numbers kept, so the codes stay the glyphs' numbers); the whole file should the cut fail.
Handle embed_font(QPDF& q, const GlyphFont& font, std::span<const std::uint8_t> file,
                  const std::map<std::uint32_t, std::uint32_t>& glyph_of) {
  std::set<std::uint32_t> glyphs;
  for (const auto& [cp, g] : glyph_of) glyphs.insert(g);
  const std::optional<std::string> cut = subset_font_file(file, glyphs);
  const std::string name = cut ? subset_font_name(subset_tag(glyphs, font.postscript_name()), font.postscript_name())
                               : font.postscript_name();
  Handle file_stream = q.newStream(cut ? *cut : std::string(reinterpret_cast<const char*>(file.data()), file.size()));
  file_stream.getDict().replaceKey("/Length1", Handle::newInteger(static_cast<long long>(cut ? cut->size() : file.size())));
  Handle descriptor = Handle::newDictionary();
  descriptor.replaceKey("/Type", Handle::newName("/FontDescriptor"));
  descriptor.replaceKey("/FontName", Handle::newName("/" + name));
  descriptor.replaceKey("/Flags", Handle::newInteger(32));
  descriptor.replaceKey("/FontBBox", Handle::parse("[-1000 " + num(font.descent()) + " 2000 " + num(font.ascent()) + "]"));
  descriptor.replaceKey("/ItalicAngle", Handle::newInteger(0));
  descriptor.replaceKey("/Ascent", Handle::newReal(font.ascent(), 1));
  descriptor.replaceKey("/Descent", Handle::newReal(font.descent(), 1));
  descriptor.replaceKey("/CapHeight", Handle::newReal(font.ascent(), 1));
  descriptor.replaceKey("/StemV", Handle::newInteger(80));
  descriptor.replaceKey("/FontFile2", file_stream);

  std::string widths = "[";
  for (std::uint32_t g : glyphs) widths += std::to_string(g) + " [" + num(font.advance(g)) + "] ";
  widths += "]";
  CodeTexts texts;  // glyph -> text; of two characters drawn by one glyph the lower one
  for (const auto& [cp, g] : glyph_of) texts.emplace(g, utf16_hex(cp));
  const std::string to_unicode = to_unicode_cmap(texts);

  Handle cid = Handle::newDictionary();
  cid.replaceKey("/Type", Handle::newName("/Font"));
  cid.replaceKey("/Subtype", Handle::newName("/CIDFontType2"));
  cid.replaceKey("/BaseFont", Handle::newName("/" + name));
  cid.replaceKey("/CIDSystemInfo", Handle::parse("<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"));
  cid.replaceKey("/FontDescriptor", q.makeIndirectObject(descriptor));
  cid.replaceKey("/CIDToGIDMap", Handle::newName("/Identity"));
  cid.replaceKey("/DW", Handle::newInteger(1000));
  cid.replaceKey("/W", Handle::parse(widths));

  Handle type0 = Handle::newDictionary();
  type0.replaceKey("/Type", Handle::newName("/Font"));
  type0.replaceKey("/Subtype", Handle::newName("/Type0"));
  type0.replaceKey("/BaseFont", Handle::newName("/" + name));
  type0.replaceKey("/Encoding", Handle::newName("/Identity-H"));
  type0.replaceKey("/DescendantFonts", Handle::newArray({q.makeIndirectObject(cid)}));
  type0.replaceKey("/ToUnicode", q.newStream(to_unicode));
  return q.makeIndirectObject(type0);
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

// One line, placed as the field's quadding says, in a box of w x h, clipped to it.
std::string drawn_value(const Run& run, const Appearance& da, int quadding, double w, double h) {
  const double pad = 2;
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
  return "/Tx BMC\nq\n1 1 " + num(std::max(0.0, w - 2)) + " " + num(std::max(0.0, h - 2)) + " re W n\nBT\n/" +
         run.font_name + " " + num(size) + " Tf\n" + da.color + "\n" + num(x) + " " + num(y) + " Td\n" + run.operand +
         " Tj\nET\nQ\nEMC\n";
}

// The simple font of the form's resources (the widget's own first) that the default appearance names,
// when the value is ASCII; else none.
std::optional<Handle> form_font(QPDF& q, Widget& w, const std::string& value, const Appearance& da) {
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
void set_appearance(QPDF& q, Widget& w, const Run& run, const Appearance& da) {
  const auto rect = w.annot.getRect();
  const double width = std::abs(rect.urx - rect.llx), height = std::abs(rect.ury - rect.lly);
  Handle ap = q.newStream(drawn_value(run, da, w.field.getQuadding(), width, height));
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

// The innermost object of its own in `chain` (outermost first; the catalog, always one, leads): the one
// an update must write again when the last of the chain changes.
QPDFObjGen holder_of(const std::vector<Handle>& chain) {
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (it->isIndirect()) return it->getObjGen();
  return chain.front().getObjGen();
}

// Draws the named fields' widgets anew in `q`. The objects of the file changed (objects made here are not
// named), or none when no widget changed or a widget stands inside another object.
std::optional<std::vector<QPDFObjGen>> draw_fields(QPDF& q, std::span<const std::string> fields,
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
    const Appearance da = parse_da(w.field.getDefaultAppearance());
    if (auto f = form_font(q, w, value, da)) {
      set_appearance(q, w, simple_run(value, da.font, *f), da);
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
    Handle embedded = embed_font(q, font, font_file, glyph_of);
    Handle root = q.getRoot();
    Handle acro = root.getKey("/AcroForm");
    if (!acro.getKey("/DR").isDictionary()) acro.replaceKey("/DR", Handle::newDictionary());
    Handle dr = acro.getKey("/DR");
    if (!dr.getKey("/Font").isDictionary()) dr.replaceKey("/Font", Handle::newDictionary());
    dr.getKey("/Font").replaceKey("/" + std::string(kFieldFontName), embedded);
    changed.push_back(holder_of({root, acro, dr, dr.getKey("/Font")}));
    for (Widget* w : own_font) {
      const Appearance da = parse_da(w->field.getDefaultAppearance());
      set_appearance(q, *w, glyph_run(code_points(w->field.getValueAsString()), font, embedded, glyph_of), da);
      // A reader that draws the field anew finds the glyphs in the embedded font.
      const std::string size = da.size > 0 ? num(da.size) : "0";
      w->annot.getObjectHandle().replaceKey(
          "/DA", Handle::newString("/" + std::string(kFieldFontName) + " " + size + " Tf " + da.color));
    }
  }
  return changed;
}

}  // namespace

std::optional<std::string> draw_text_fields(std::string_view saved, std::span<const std::string> fields,
                                            std::span<const std::uint8_t> font_file) noexcept {
  try {
    QPDF q;
    read_qpdf(q, saved);
    if (q.isEncrypted()) return std::nullopt;
    if (!draw_fields(q, fields, font_file)) return std::nullopt;
    return write_qpdf(q);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> draw_text_fields_in_update(std::string_view saved, std::span<const std::string> fields,
                                                      std::span<const std::uint8_t> font_file) noexcept {
  try {
    QPDF q;
    read_qpdf(q, saved);
    if (q.isEncrypted()) return std::nullopt;
    int last = 0;
    for (Handle o : q.getAllObjects()) last = std::max(last, o.getObjectID());
    auto changed = draw_fields(q, fields, font_file);
    if (!changed) return std::nullopt;
    for (Handle o : q.getAllObjects())
      if (o.getObjectID() > last) changed->push_back(o.getObjGen());
    return append_update(saved, q, *changed);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace quorvan::core
