/*
 * Describes the objects of a page (kind, box, text, font, colours) and tests whether a form holds
 * text or images under a rectangle. Both listing calls take the lock, open the page and send each
 * object through object_info_of, sharing one PageTextSource so the text page is loaded at most
 * once per call and only when text is wanted. Boxes come from an object's four corners; the form
 * test carries those corners through the nested matrices to page space before it compares them.
 */
#include "pdf-core/reading/objects.h"

#include <algorithm>
#include <cmath>

#include "pdf-core/document/owned_document.h"
#include "pdf-core/pdf/read_text.h"
#include "pdf-core/reading/objects_layer.h"
#include "pdf-core/reading/reading_text.h"
#include "pdf-core/reading/text_runs_layer.h"

namespace quorvan::core {
namespace {

std::optional<ObjectColor> read_color(pdf::FPDF_PAGEOBJECT object, bool stroke, const pdf::PdfiumLock& lock) {
  unsigned int r = 0, g = 0, b = 0, a = 0;
  const bool ok = stroke ? pdf::api(lock).FPDFPageObj_GetStrokeColor(object, &r, &g, &b, &a)
                         : pdf::api(lock).FPDFPageObj_GetFillColor(object, &r, &g, &b, &a);
  // The range is checked before the casts, where 256 would become 0. A fully transparent colour
  // counts as no colour.
  if (!ok || r > 255 || g > 255 || b > 255 || a > 255 || a == 0) return std::nullopt;
  return ObjectColor{{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)},
                     static_cast<std::uint8_t>(a)};
}

float drawn_font_size(pdf::FPDF_PAGEOBJECT object, const pdf::PdfiumLock& lock) {
  float size = 0;
  if (!pdf::api(lock).FPDFTextObj_GetFontSize(object, &size)) size = 0;
  pdf::FS_MATRIX m{};
  // Scales by the length of the matrix's vertical column (c, d), so turning the text does not
  // change the result: size 12 with c = 0, d = 2 gives 24, and with a quarter turn, c = -1, d = 0,
  // it gives 12.
  if (pdf::api(lock).FPDFPageObj_GetMatrix(object, &m)) return size * std::sqrt(m.c * m.c + m.d * m.d);
  if (pdf::api(lock).FPDFPageObj_GetMatrix(object, &m)) return std::fabs(size * m.d);
  return 0;
}

// Without a text page, or when the read fails, the text is empty, which a caller cannot tell from
// an object that has none.
std::string text_object_text(pdf::FPDF_PAGEOBJECT object, pdf::FPDF_TEXTPAGE tp, const pdf::PdfiumLock& lock) {
  if (!tp) return {};
  return pdf::read_utf16([&](unsigned char* buf, unsigned long len) {
           return pdf::api(lock).FPDFTextObj_GetText(object, tp, reinterpret_cast<pdf::FPDF_WCHAR*>(buf), len);
         })
      .value_or(std::string());
}

// The four corners of the object box rule, in the space the object is placed in.
struct Corners {
  float xs[4], ys[4];
};

// Text and images give their turned corners, other kinds the corners of their upright bounds. No
// matrix is applied here, so for a form's child the result is in the form's space.
std::optional<Corners> object_corners(pdf::FPDF_PAGEOBJECT object, const pdf::PdfiumLock& lock) {
  if (!object) return std::nullopt;
  const int type = pdf::api(lock).FPDFPageObj_GetType(object);
  Corners c{};
  if (type == pdf::FPDF_PAGEOBJ_TEXT || type == pdf::FPDF_PAGEOBJ_IMAGE) {
    pdf::FS_QUADPOINTSF q{};
    if (!pdf::api(lock).FPDFPageObj_GetRotatedBounds(object, &q)) return std::nullopt;
    c = {{q.x1, q.x2, q.x3, q.x4}, {q.y1, q.y2, q.y3, q.y4}};
  } else {
    float l = 0, b = 0, r = 0, t = 0;
    if (!pdf::api(lock).FPDFPageObj_GetBounds(object, &l, &b, &r, &t)) return std::nullopt;
    c = {{l, r, r, l}, {b, b, t, t}};
  }
  return c;
}

pdf::Rect upright_box(const Corners& c) {
  pdf::Rect box{c.xs[0], c.ys[0], c.xs[0], c.ys[0]};
  for (int i = 1; i < 4; ++i) {
    box.left = std::min(box.left, c.xs[i]);
    box.right = std::max(box.right, c.xs[i]);
    box.bottom = std::min(box.bottom, c.ys[i]);
    box.top = std::max(box.top, c.ys[i]);
  }
  return box;
}

// Both old coordinates are copied first, because the new y needs the x from before the change. For
// a quarter turn (a = 0, b = 1, c = -1, d = 0) the point (2, 1) becomes (-1, 2).
Corners transformed(Corners c, const pdf::FS_MATRIX& m) {
  for (int i = 0; i < 4; ++i) {
    const float x = c.xs[i], y = c.ys[i];
    c.xs[i] = m.a * x + m.c * y + m.e;
    c.ys[i] = m.b * x + m.d * y + m.f;
  }
  return c;
}

// PDFium gives the bounds of a form's children in the form's own space: `outer` carries the space the
// form is placed in to page space, and the form's own matrix is put in front of it. Each child's turned
// corners are carried over before they are reduced to a box, so a turned form inside a turned form is
// judged by where its text shows. A child whose corners cannot be read counts as under the rectangle.
bool content_in_form(pdf::FPDF_PAGEOBJECT form, const pdf::Rect& rect, std::uint32_t depth, const pdf::FS_MATRIX& outer,
                     bool for_cover, const pdf::PdfiumLock& lock) {
  if (!form || pdf::api(lock).FPDFPageObj_GetType(form) != pdf::FPDF_PAGEOBJ_FORM) return false;
  // Ends the recursion; starting from depth 0, eight levels are searched. Anything deeper counts
  // as content for a cover and as no text otherwise.
  if (depth > 7) return for_cover;
  pdf::FS_MATRIX own{1, 0, 0, 1, 0, 0};
  if (!pdf::api(lock).FPDFPageObj_GetMatrix(form, &own)) own = {1, 0, 0, 1, 0, 0};
  // The form's own matrix acts first, then the outer one: with a shift of 10 inside a scale of 2,
  // a child's x of 5 becomes 15 and then 30.
  const pdf::FS_MATRIX to_page = then(own, outer);
  const int n = pdf::api(lock).FPDFFormObj_CountObjects(form);
  for (int i = 0; i < n; ++i) {
    auto child = pdf::api(lock).FPDFFormObj_GetObject(form, static_cast<unsigned long>(i));
    if (!child) continue;
    const int type = pdf::api(lock).FPDFPageObj_GetType(child);
    // Text is always looked for, images only for a cover. Paths and shadings never count, whatever
    // they overlap.
    const bool sought = type == pdf::FPDF_PAGEOBJ_TEXT || (for_cover && type == pdf::FPDF_PAGEOBJ_IMAGE);
    const auto corners = object_corners(child, lock);
    if (!corners) {
      // Only a sought kind counts when its corners are unreadable; a nested form without readable
      // bounds is passed over and not entered.
      if (sought) return true;
      continue;
    }
    // This also prunes: a nested form whose box misses the rectangle is skipped with all its
    // children.
    if (!pdf::overlaps(upright_box(transformed(*corners, to_page)), rect)) continue;
    if (sought) return true;
    if (type == pdf::FPDF_PAGEOBJ_FORM && content_in_form(child, rect, depth + 1, to_page, for_cover, lock))
      return true;
  }
  return false;
}

}  // namespace

const char* object_kind_name(int type) {
  switch (type) {
    case pdf::FPDF_PAGEOBJ_TEXT:
      return "text";
    case pdf::FPDF_PAGEOBJ_PATH:
      return "path";
    case pdf::FPDF_PAGEOBJ_IMAGE:
      return "image";
    case pdf::FPDF_PAGEOBJ_SHADING:
      return "shading";
    case pdf::FPDF_PAGEOBJ_FORM:
      return "form";
    default:
      return "unsupported";
  }
}

// The box is in the space the object is placed in, which is page space for an object taken
// directly from the page.
std::optional<pdf::Rect> object_upright_box(pdf::FPDF_PAGEOBJECT object, const pdf::PdfiumLock& lock) {
  const auto corners = object_corners(object, lock);
  if (!corners) return std::nullopt;
  return upright_box(*corners);
}

pdf::FPDF_TEXTPAGE PageTextSource::get(const pdf::PdfiumLock& lock) {
  // Marked before the load, so a page whose text cannot be loaded is tried once and not again for
  // each object; later calls then return null.
  if (!tried_) {
    tried_ = true;
    ++loads_;
    text_page_ = load_text_page(page_, lock);
  }
  return text_page_.get();
}

// The indices come out in ascending order, since the pass goes through the page's characters from
// the first to the last. The span points into the map held by this source, so it must not outlive
// the source.
std::span<const int> PageTextSource::chars_of(pdf::FPDF_PAGEOBJECT object, const pdf::PdfiumLock& lock) {
  const auto tp = get(lock);
  if (!tp) return {};
  // Tests whether the map was built, not whether it has entries, so a page without characters is
  // not walked again.
  if (!chars_) {
    // One pass for the whole listing: asking per object would walk every character once per object.
    chars_.emplace();
    const int n = pdf::api(lock).FPDFText_CountChars(tp);
    for (int i = 0; i < n; ++i) {
      if (auto owner = pdf::api(lock).FPDFText_GetTextObject(tp, i)) (*chars_)[owner].push_back(i);
    }
  }
  auto it = chars_->find(object);
  if (it == chars_->end()) return {};
  return it->second;
}

std::string text_object_base_font(pdf::FPDF_PAGEOBJECT text_object, const pdf::PdfiumLock& lock) {
  auto font = pdf::api(lock).FPDFTextObj_GetFont(text_object);
  if (!font) return {};
  auto bytes = pdf::read_length_first<char>(
      [&](char* buf, std::size_t len) { return pdf::api(lock).FPDFFont_GetBaseFontName(font, buf, len); });
  return bytes ? utf8_without_trailing_zeros(*bytes) : std::string();
}

std::string strip_subset_prefix(std::string_view name) {
  // At least eight characters are required so that a name remains after the seven removed:
  // "ABCDEF+Arial" becomes "Arial", while "ABCDEF+" and "abcdef+Arial" stay as they are.
  if (name.size() >= 8 && name[6] == '+' &&
      std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
    name.remove_prefix(7);
  }
  return std::string(name);
}

// Gives nothing when the bounds cannot be read. With full unset, a text object still gets its box,
// font and size, but neither its text nor its colours, and the text page is not touched.
std::optional<ObjectInfo> object_info_of(pdf::FPDF_PAGEOBJECT object, std::uint32_t index, bool full,
                                         PageTextSource& text, Point origin, const pdf::PdfiumLock& lock) {
  const auto box = object_upright_box(object, lock);
  if (!box) return std::nullopt;
  const int type = pdf::api(lock).FPDFPageObj_GetType(object);
  ObjectInfo info;
  info.index = index;
  info.kind = object_kind_name(type);
  info.x = box->left - origin.x;
  info.y = box->bottom - origin.y;
  info.width = box->right - box->left;
  info.height = box->top - box->bottom;
  const bool is_text = type == pdf::FPDF_PAGEOBJ_TEXT;
  if (is_text) {
    if (full) {
      const auto tp = text.get(lock);
      std::string t = text_object_text(object, tp, lock);
      // The character lookup, with its pass over the whole page, is needed only when the text
      // holds a control character.
      if (tp && has_control_char(t)) t = replace_control_chars(t, text.chars_of(object, lock), tp, lock);
      info.text = std::move(t);
    }
    info.font_size = drawn_font_size(object, lock);
    info.font = strip_subset_prefix(text_object_base_font(object, lock));
  }
  // Objects other than text carry their colours and stroke width in the short listing too.
  if (!is_text || full) {
    info.fill = read_color(object, false, lock);
    info.stroke = read_color(object, true, lock);
    float w = 0;
    if (pdf::api(lock).FPDFPageObj_GetStrokeWidth(object, &w)) info.stroke_width = w;
  }
  return info;
}

Result<std::vector<ObjectInfo>> list_objects_of(OwnedDocument& doc, std::uint32_t page, bool full) {
  pdf::PdfiumLock lock;
  return read_page<std::vector<ObjectInfo>>(doc, lock, page, [&](pdf::Page& p) -> Result<std::vector<ObjectInfo>> {
    PageTextSource text(p.get());
    const Point origin = visible_origin(p.get(), lock);
    std::vector<ObjectInfo> out;
    // Runs until PDFium has no object at i. An object left out for lack of bounds still uses up
    // its number, so info.index can be ahead of the position in the result.
    for (int i = 0;; ++i) {
      auto object = pdf::api(lock).FPDFPage_GetObject(p.get(), i);
      if (!object) break;
      if (auto info = object_info_of(object, static_cast<std::uint32_t>(i), full, text, origin, lock)) {
        out.push_back(std::move(*info));
      }
      // Leaves before ++i could overflow a signed int.
      if (i == INT32_MAX) break;
    }
    return out;
  });
}

// Answers in the order asked, repeating an index given twice. Indices without an object or
// readable bounds are left out, so match the results by their index field and not by position.
Result<std::vector<ObjectInfo>> objects_info_of(OwnedDocument& doc, std::uint32_t page,
                                                std::span<const std::uint32_t> indices) {
  pdf::PdfiumLock lock;
  return read_page<std::vector<ObjectInfo>>(doc, lock, page, [&](pdf::Page& p) -> Result<std::vector<ObjectInfo>> {
    PageTextSource text(p.get());
    const Point origin = visible_origin(p.get(), lock);
    std::vector<ObjectInfo> out;
    for (std::uint32_t index : indices) {
      // Larger values would not fit the int that PDFium takes.
      if (index > static_cast<std::uint32_t>(INT32_MAX)) continue;
      auto object = pdf::api(lock).FPDFPage_GetObject(p.get(), static_cast<int>(index));
      if (!object) continue;
      if (auto info = object_info_of(object, index, true, text, origin, lock)) out.push_back(std::move(*info));
    }
    return out;
  });
}

bool form_has_text_in_rect(pdf::FPDF_PAGEOBJECT object, const pdf::Rect& rect, std::uint8_t depth,
                           const pdf::PdfiumLock& lock, bool for_cover) {
  // Starts from the identity matrix, so rect must be in the space the object itself is placed in.
  // An object that is not a form gives false.
  return content_in_form(object, rect, depth, {1, 0, 0, 1, 0, 0}, for_cover, lock);
}

}  // namespace quorvan::core
