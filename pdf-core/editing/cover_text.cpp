/*
 * Cuts single glyphs out of a page's text objects where a cover rectangle reaches them, through
 * PDFium's text page and page object calls. The text page is read first into a list of glyphs for
 * each object, each with its character, origin and whether it is covered. Objects with some
 * covered glyph then have their uncovered ones rebuilt as one-character text objects that copy the
 * font, matrix, colours and marks of the source. One entry point puts these in the source's place,
 * another adds them at the page's end and leaves the source, and the last only tells what a cut
 * would leave. Reading comes before any change to the page, because the glyph lists are keyed by
 * the handles of the objects on it.
 */
#include "pdf-core/editing/cover_text.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/text/unicode.h"
#include "pdf-core/pdf/pdf_failure.h"
#include "pdf-core/pdf/read_text.h"
#include "pdf-core/reading/reading_text.h"
#include "pdf-core/reading/text_runs.h"
#include "pdf-core/reading/text_runs_layer.h"

namespace quorvan::core {
namespace {

using pdf::pdfium_refused;

constexpr int kObjectNumber = 2;  // FPDF_OBJECT_NUMBER

// One character of a text object as the text page gives it, with a surrogate pair already joined.
// U+FFFD in `c` marks a glyph that cannot be rebuilt; its `covered` still counts when the object's
// fate is decided.
struct Glyph {
  char32_t c = 0;
  double x = 0, y = 0;  // its origin on the page
  bool covered = false;
};

// A mark of the marked content with its number parameters (the MCID among them). Its string parameters
// are left behind: the alternate and actual texts speak for the whole string, the covered glyphs too.
struct MarkCopy {
  std::string name;
  std::vector<std::pair<std::string, int>> numbers;
};

// What a kept glyph takes over from the object it came from.
struct TextLook {
  // Taken from the source object and not closed here, so the source has to outlive the making of
  // its glyph objects.
  pdf::FPDF_FONT font = nullptr;
  float size = 0;
  pdf::FS_MATRIX m{1, 0, 0, 1, 0, 0};
  // Empty when PDFium does not report the value; the new object is then left with its own default.
  std::optional<std::array<unsigned, 4>> fill, stroke;
  std::optional<float> stroke_width;
  // -1 means unknown, and the mode is then not set on the new object.
  int render_mode = -1;
  std::vector<MarkCopy> marks;
};

// A glyph is under the cover when its ink box reaches in; a glyph without ink (a space) by its cell.
// One with neither box counts as covered.
bool glyph_covered(pdf::FPDF_TEXTPAGE tp, int i, const pdf::Rect& cover, const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api(lock);
  double l = 0, r = 0, b = 0, t = 0;
  // PDFium fills left, right, bottom, top, while normalized() takes left, bottom, right, top; the
  // two orders must not be mixed up.
  if (api.FPDFText_GetCharBox(tp, i, &l, &r, &b, &t)) {
    const pdf::Rect box =
        pdf::normalized(static_cast<float>(l), static_cast<float>(b), static_cast<float>(r), static_cast<float>(t));
    // A box without area, as a space has, falls through to the loose box below instead of being
    // tested as ink.
    if (box.right > box.left && box.top > box.bottom) return pdf::overlaps(box, cover);
  }
  pdf::FS_RECTF loose{};
  if (!api.FPDFText_GetLooseCharBox(tp, i, &loose)) return true;
  return pdf::overlaps(pdf::normalized(loose.left, loose.bottom, loose.right, loose.top), cover);
}

// The glyphs of each of `objects` that the text page reaches, in its order.
std::map<pdf::FPDF_PAGEOBJECT, std::vector<Glyph>> glyphs_of(pdf::Page& page,
                                                             const std::vector<pdf::FPDF_PAGEOBJECT>& objects,
                                                             const pdf::Rect& cover, const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api(lock);
  std::map<pdf::FPDF_PAGEOBJECT, std::vector<Glyph>> out;
  LoadedTextPage tp = load_text_page(page.get(), lock);
  if (!tp) return out;
  const int n = api.FPDFText_CountChars(tp.get());
  for (int i = 0; i < n; ++i) {
    pdf::FPDF_PAGEOBJECT obj = api.FPDFText_GetTextObject(tp.get(), i);
    // Characters that belong to no object or to one not asked for are passed over, so an object
    // without any entry in the result is one the text page does not reach.
    if (!obj || std::find(objects.begin(), objects.end(), obj) == objects.end()) continue;
    // Generated characters are spaces and line breaks PDFium puts in while reading; the object
    // draws no such glyph, so there is nothing to cut or keep.
    if (api.FPDFText_IsGenerated(tp.get(), i) == 1) continue;
    Glyph g;
    g.c = api.FPDFText_GetUnicode(tp.get(), i);
    g.covered = glyph_covered(tp.get(), i, cover, lock);
    // Without an origin the glyph could not be placed again. The replacement character makes
    // can_be_named_again() refuse it later.
    if (!api.FPDFText_GetCharOrigin(tp.get(), i, &g.x, &g.y)) g.c = U'\uFFFD';
    // A character above U+FFFF may come as two text page entries. D83D followed by DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (g.c >= 0xD800 && g.c <= 0xDBFF && i + 1 < n) {
      const char32_t low = api.FPDFText_GetUnicode(tp.get(), i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        g.c = 0x10000 + ((g.c - 0xD800) << 10) + (low - 0xDC00);
        // The pair is one glyph, so a cover over either half covers it whole.
        g.covered = g.covered || glyph_covered(tp.get(), i + 1, cover, lock);
        // Steps over the low half, which would otherwise be listed as a glyph of its own.
        ++i;
      }
    }
    // A surrogate still here has no partner and is no character by itself; it could not be encoded
    // for the font.
    if ((g.c >= 0xD800 && g.c <= 0xDFFF) || g.c > 0x10FFFF) g.c = U'\uFFFD';
    if (is_control_char(g.c)) g.c = control_char_shown(tp.get(), i, lock);
    out[obj].push_back(g);
  }
  return out;
}

// Reads the marks in the object's order, so that glyph_object() can add them again in that order.
// A mark whose name cannot be read is left out, and one without number parameters is kept with its
// name alone.
std::vector<MarkCopy> marks_of(pdf::FPDF_PAGEOBJECT obj, const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api(lock);
  std::vector<MarkCopy> out;
  const int count = api.FPDFPageObj_CountMarks(obj);
  for (int k = 0; k < count; ++k) {
    pdf::FPDF_PAGEOBJECTMARK mark = api.FPDFPageObj_GetMark(obj, static_cast<unsigned long>(k));
    if (!mark) continue;
    // The callback answers with the length PDFium needs, or 0 when the call is refused.
    auto name = pdf::read_utf16([&](unsigned char* buf, unsigned long len) {
      unsigned long need = 0;
      if (!api.FPDFPageObjMark_GetName(mark, reinterpret_cast<pdf::FPDF_WCHAR*>(buf), len, &need)) return 0ul;
      return need;
    });
    if (!name) continue;
    MarkCopy copy{*name, {}};
    const int params = api.FPDFPageObjMark_CountParams(mark);
    for (int p = 0; p < params; ++p) {
      auto key = pdf::read_utf16([&](unsigned char* buf, unsigned long len) {
        unsigned long need = 0;
        if (!api.FPDFPageObjMark_GetParamKey(mark, static_cast<unsigned long>(p),
                                             reinterpret_cast<pdf::FPDF_WCHAR*>(buf), len, &need)) {
          return 0ul;
        }
        return need;
      });
      int value = 0;
      // The type is asked first, so that only parameters PDFium holds as numbers are read as
      // integers.
      if (key && api.FPDFPageObjMark_GetParamValueType(mark, key->c_str()) == kObjectNumber &&
          api.FPDFPageObjMark_GetParamIntValue(mark, key->c_str(), &value)) {
        copy.numbers.emplace_back(*key, value);
      }
    }
    out.push_back(std::move(copy));
  }
  return out;
}

// Font, size and matrix are required, since no glyph can be set without them; a missing colour or
// stroke width does not stop the copy.
std::optional<TextLook> look_of(pdf::FPDF_PAGEOBJECT obj, const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api(lock);
  TextLook look;
  look.font = api.FPDFTextObj_GetFont(obj);
  if (!look.font || !api.FPDFTextObj_GetFontSize(obj, &look.size) || !api.FPDFPageObj_GetMatrix(obj, &look.m)) {
    return std::nullopt;
  }
  std::array<unsigned, 4> c{};
  if (api.FPDFPageObj_GetFillColor(obj, &c[0], &c[1], &c[2], &c[3])) look.fill = c;
  if (api.FPDFPageObj_GetStrokeColor(obj, &c[0], &c[1], &c[2], &c[3])) look.stroke = c;
  float w = 0;
  if (api.FPDFPageObj_GetStrokeWidth(obj, &w)) look.stroke_width = w;
  look.render_mode = api.FPDFTextObj_GetTextRenderMode(obj);
  look.marks = marks_of(obj, lock);
  return look;
}

// One glyph as a text object of its own at its origin; none when the font cannot name it again.
pdf::FPDF_PAGEOBJECT glyph_object(pdf::FPDF_DOCUMENT doc, const TextLook& look, const Glyph& g,
                                  const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api(lock);
  pdf::FPDF_PAGEOBJECT obj = api.FPDFPageObj_CreateTextObj(doc, look.font, look.size);
  if (!obj) return nullptr;
  std::string utf8;
  // The code point goes through UTF-8 to UTF-16, where one above U+FFFF becomes a surrogate pair
  // again, the form FPDFText_SetText expects.
  base::append_utf8(utf8, g.c);
  const std::u16string text = base::encode_utf16(utf8);
  // Scale, slant and turn come from the source object, the position from the glyph. A source
  // matrix {2, 0, 0, 2, 72, 700} and an origin of (90, 700) give {2, 0, 0, 2, 90, 700}.
  const pdf::FS_MATRIX m{look.m.a, look.m.b, look.m.c, look.m.d, static_cast<float>(g.x), static_cast<float>(g.y)};
  // From here `made` carries the first refusal along, and each later step runs only while it is
  // true.
  bool made = api.FPDFText_SetText(obj, reinterpret_cast<pdf::FPDF_WIDESTRING>(text.c_str())) &&
              api.FPDFPageObj_SetMatrix(obj, &m);
  if (made && look.fill)
    made = api.FPDFPageObj_SetFillColor(obj, (*look.fill)[0], (*look.fill)[1], (*look.fill)[2], (*look.fill)[3]);
  if (made && look.stroke) {
    made =
        api.FPDFPageObj_SetStrokeColor(obj, (*look.stroke)[0], (*look.stroke)[1], (*look.stroke)[2], (*look.stroke)[3]);
  }
  if (made && look.stroke_width) made = api.FPDFPageObj_SetStrokeWidth(obj, *look.stroke_width);
  if (made && look.render_mode >= 0) made = api.FPDFTextObj_SetTextRenderMode(obj, look.render_mode);
  for (const MarkCopy& copy : look.marks) {
    if (!made) break;
    pdf::FPDF_PAGEOBJECTMARK mark = api.FPDFPageObj_AddMark(obj, copy.name.c_str());
    made = mark != nullptr;
    for (const auto& [key, value] : copy.numbers) {
      // The test also keeps a null mark, from a refused AddMark, out of this call.
      if (made) made = api.FPDFPageObjMark_SetIntParam(doc, obj, mark, key.c_str(), value);
    }
  }
  if (!made) {
    // The object is on no page yet, so it is still owned here and has to be freed here.
    api.FPDFPageObj_Destroy(obj);
    return nullptr;
  }
  return obj;
}

// White space draws no ink, and as each kept glyph has its own origin, leaving a space out does
// not move its neighbours.
bool can_be_named_again(char32_t c) { return c != 0 && c != U'\uFFFD' && !base::is_white_space(c); }

// The kept glyphs of `obj` as objects of their own, not yet on a page; empty with `ok` false on a refusal.
std::vector<pdf::FPDF_PAGEOBJECT> kept_glyphs(pdf::FPDF_DOCUMENT doc, pdf::FPDF_PAGEOBJECT obj,
                                              const std::vector<Glyph>& glyphs, const pdf::PdfiumLock& lock, bool& ok) {
  const auto& api = pdf::api(lock);
  // Set to true only at the end, which tells an empty list because nothing is left to keep from an
  // empty list because a call was refused.
  ok = false;
  auto look = look_of(obj, lock);
  if (!look) return {};
  std::vector<pdf::FPDF_PAGEOBJECT> made;
  for (const Glyph& g : glyphs) {
    // A glyph the text page reads as no character cannot be named to the font again: it goes.
    if (g.covered || !can_be_named_again(g.c)) continue;
    pdf::FPDF_PAGEOBJECT m = glyph_object(doc, *look, g, lock);
    if (!m) {
      // None of these is on a page yet, so a refusal halfway has to free those already made.
      for (pdf::FPDF_PAGEOBJECT k : made) api.FPDFPageObj_Destroy(k);
      return {};
    }
    made.push_back(m);
  }
  ok = true;
  return made;
}

// Replaces the object at `index` of the page by its kept glyphs.
Status split_object(pdf::FPDF_DOCUMENT doc, pdf::Page& page, pdf::FPDF_PAGEOBJECT obj, int index,
                    const std::vector<Glyph>& glyphs, const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api(lock);
  bool ok = false;
  // The new objects are built while the old one is still in place: a refusal here leaves the page
  // as it was, and the font is still held by its source.
  std::vector<pdf::FPDF_PAGEOBJECT> made = kept_glyphs(doc, obj, glyphs, lock, ok);
  if (!ok) return fail(pdfium_refused());
  auto drop_made = [&] {
    for (pdf::FPDF_PAGEOBJECT m : made) api.FPDFPageObj_Destroy(m);
  };
  // Removing takes the object off the page without freeing it; from here on it has to be destroyed
  // on each way out.
  if (!api.FPDFPage_RemoveObject(page.get(), obj)) {
    drop_made();
    return fail(pdfium_refused());
  }
  for (std::size_t k = 0; k < made.size(); ++k) {
    // Each glyph goes one place after the last, which keeps the drawing order. With index 5 and
    // three glyphs they take 5, 6 and 7, and what followed the old object now starts at 8. With no
    // glyphs kept, the object is simply gone.
    if (!api.FPDFPage_InsertObjectAtIndex(page.get(), made[k], static_cast<std::size_t>(index) + k)) {
      // Glyphs before `k` already belong to the page; only the rest are still owned here.
      for (std::size_t j = k; j < made.size(); ++j) api.FPDFPageObj_Destroy(made[j]);
      api.FPDFPageObj_Destroy(obj);
      return fail(pdfium_refused());
    }
  }
  // The font stays with the document once the new objects hold it.
  api.FPDFPageObj_Destroy(obj);
  return {};
}

}  // namespace

// Finds the place of each object first, then works from the last to the first. Both the answer and
// `untouched` are therefore filled in reverse page order.
Result<std::vector<pdf::FPDF_PAGEOBJECT>> cut_text_under_cover(pdf::FPDF_DOCUMENT doc, pdf::Page& page,
                                                               const std::vector<pdf::FPDF_PAGEOBJECT>& objects,
                                                               const pdf::Rect& cover, const pdf::PdfiumLock& lock,
                                                               std::vector<pdf::FPDF_PAGEOBJECT>& untouched) {
  const auto& api = pdf::api(lock);
  // Read once for all objects, before the first split removes any of them from the page.
  const auto glyphs = glyphs_of(page, objects, cover, lock);
  std::vector<pdf::FPDF_PAGEOBJECT> unreached;
  // Later objects first, so that the places of the earlier ones stay.
  std::vector<std::pair<int, pdf::FPDF_PAGEOBJECT>> placed;
  // PDFium gives null past the last object, which ends the walk. An object of the list that is not
  // found directly on the page gets no place and appears in neither answer.
  for (int i = 0;; ++i) {
    pdf::FPDF_PAGEOBJECT obj = api.FPDFPage_GetObject(page.get(), i);
    if (!obj) break;
    if (std::find(objects.begin(), objects.end(), obj) != objects.end()) placed.emplace_back(i, obj);
  }
  for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
    const auto found = glyphs.find(it->second);
    if (found == glyphs.end()) {
      unreached.push_back(it->second);
      continue;
    }
    const auto& list = found->second;
    // With nothing covered the original stays, and with it the string and spacing that separate
    // glyph objects could not carry.
    if (std::none_of(list.begin(), list.end(), [](const Glyph& g) { return g.covered; })) {
      untouched.push_back(it->second);
      continue;
    }
    if (auto st = split_object(doc, page, it->second, it->first, list, lock); !st) return fail(st.error());
  }
  return unreached;
}

// Each object adds exactly one entry to the answer, so entry k speaks of objects[k]. The new glyph
// objects are gathered in `added` and reach the page only after the loop.
Result<std::vector<TextReach>> cut_text_beside(pdf::FPDF_DOCUMENT doc, pdf::Page& page,
                                               const std::vector<pdf::FPDF_PAGEOBJECT>& objects, const pdf::Rect& cover,
                                               const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api(lock);
  const auto glyphs = glyphs_of(page, objects, cover, lock);
  std::vector<TextReach> out;
  std::vector<pdf::FPDF_PAGEOBJECT> added;
  for (pdf::FPDF_PAGEOBJECT obj : objects) {
    const auto found = glyphs.find(obj);
    if (found == glyphs.end()) {
      out.push_back(TextReach::Unreached);
      continue;
    }
    const auto& list = found->second;
    if (std::none_of(list.begin(), list.end(), [](const Glyph& g) { return g.covered; })) {
      out.push_back(TextReach::Untouched);
      continue;
    }
    bool ok = false;
    std::vector<pdf::FPDF_PAGEOBJECT> made = kept_glyphs(doc, obj, list, lock, ok);
    if (!ok) {
      // Nothing has been inserted at this point, so freeing the gathered glyphs leaves the page
      // unchanged.
      for (pdf::FPDF_PAGEOBJECT m : added) api.FPDFPageObj_Destroy(m);
      return fail(pdfium_refused());
    }
    added.insert(added.end(), made.begin(), made.end());
    // Also given when no glyph could be kept and `made` is empty, as for an object that lies
    // wholly under the cover.
    out.push_back(TextReach::Cut);
  }
  // Added once every object was read: the text page the glyphs came from stays the page's own.
  for (pdf::FPDF_PAGEOBJECT m : added) api.FPDFPage_InsertObject(page.get(), m);
  return out;
}

// Answers in the order of `objects`. An object the text page does not reach gives false, as does
// one wholly covered or wholly outside.
std::vector<bool> cut_leaves_glyphs(pdf::Page& page, const std::vector<pdf::FPDF_PAGEOBJECT>& objects,
                                    const pdf::Rect& cover, const pdf::PdfiumLock& lock) {
  const auto glyphs = glyphs_of(page, objects, cover, lock);
  std::vector<bool> out;
  for (pdf::FPDF_PAGEOBJECT obj : objects) {
    const auto found = glyphs.find(obj);
    const bool cut = found != glyphs.end() &&
                     std::any_of(found->second.begin(), found->second.end(), [](const Glyph& g) { return g.covered; });
    // Judged by coverage alone: an uncovered space is enough for true, although kept_glyphs()
    // makes no object for it.
    out.push_back(cut &&
                  std::any_of(found->second.begin(), found->second.end(), [](const Glyph& g) { return !g.covered; }));
  }
  return out;
}

}  // namespace quorvan::core
