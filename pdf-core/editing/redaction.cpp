#include "pdf-core/editing/redaction.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "base/text/unicode.h"
#include "pdf-core/document/page_geometry.h"
#include "pdf-core/editing/cover_text.h"
#include "pdf-core/editing/object_edit.h"
#include "pdf-core/pdf/pdf_failure.h"
#include "pdf-core/reading/objects.h"
#include "pdf-core/reading/objects_layer.h"

namespace quorvan::core {
namespace {

using pdf::pdfium_refused;

bool overlaps(const pdf::Rect& r, const ObjectBox& b) {
  return r.right > b.min_x && b.max_x > r.left && r.top > b.min_y && b.max_y > r.bottom;
}
bool inside(const pdf::Rect& r, const ObjectBox& b) {
  return b.min_x >= r.left && b.max_x <= r.right && b.min_y >= r.bottom && b.max_y <= r.top;
}

ObjectBox transformed(const ObjectBox& b, const pdf::FS_MATRIX& m) {
  const float xs[2] = {b.min_x, b.max_x}, ys[2] = {b.min_y, b.max_y};
  ObjectBox out{INFINITY, -INFINITY, INFINITY, -INFINITY};
  for (float x : xs) {
    for (float y : ys) {
      float px = m.a * x + m.c * y + m.e, py = m.b * x + m.d * y + m.f;
      out.min_x = std::min(out.min_x, px);
      out.max_x = std::max(out.max_x, px);
      out.min_y = std::min(out.min_y, py);
      out.max_y = std::max(out.max_y, py);
    }
  }
  return out;
}

void paint_pixel(unsigned char* px, int format, Color c) {
  switch (format) {
    case pdf::FPDFBitmap_Gray:
      px[0] = static_cast<unsigned char>((c[0] * 299 + c[1] * 587 + c[2] * 114 + 500) / 1000);
      break;
    case pdf::FPDFBitmap_BGR:
      px[0] = c[2], px[1] = c[1], px[2] = c[0];
      break;
    default:  // BGRx, BGRA
      px[0] = c[2], px[1] = c[1], px[2] = c[0], px[3] = 255;
      break;
  }
}

// The pixel range of an image that the cover can reach, and the test of one pixel: pixel (i, j), rows from
// the top, covers image space [i/w, (i+1)/w] x [1-(j+1)/h, 1-j/h], which `m` carries onto the page.
struct CoveredPixels {
  int i0 = 0, i1 = 0, j0 = 0, j1 = 0;
  int w = 0, h = 0;
  pdf::FS_MATRIX m{};
  pdf::Rect cover{};
  bool covers(int i, int j) const {
    ObjectBox px{static_cast<float>(i) / w, static_cast<float>(i + 1) / w, 1 - static_cast<float>(j + 1) / h,
                       1 - static_cast<float>(j) / h};
    return overlaps(cover, transformed(px, m));
  }
};

std::optional<CoveredPixels> covered_pixels(const pdf::FS_MATRIX& m, int w, int h, const pdf::Rect& cover) {
  const double det = double(m.a) * m.d - double(m.b) * m.c;
  if (!std::isfinite(det) || det == 0 || w <= 0 || h <= 0) return std::nullopt;
  // The cover's corners carried back into pixel space.
  double lo_i = INFINITY, hi_i = -INFINITY, lo_j = INFINITY, hi_j = -INFINITY;
  const float cx[2] = {cover.left, cover.right}, cy[2] = {cover.bottom, cover.top};
  for (float x : cx) {
    for (float y : cy) {
      double dx = x - m.e, dy = y - m.f;
      double u = (m.d * dx - m.c * dy) / det, v = (-m.b * dx + m.a * dy) / det;
      lo_i = std::min(lo_i, u * w), hi_i = std::max(hi_i, u * w);
      lo_j = std::min(lo_j, (1 - v) * h), hi_j = std::max(hi_j, (1 - v) * h);
    }
  }
  auto clamp_to = [](double v, int hi) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(hi))); };
  CoveredPixels c;
  c.i0 = clamp_to(std::floor(lo_i) - 1, w), c.i1 = clamp_to(std::ceil(hi_i) + 1, w);
  c.j0 = clamp_to(std::floor(lo_j) - 1, h), c.j1 = clamp_to(std::ceil(hi_j) + 1, h);
  c.w = w, c.h = h, c.m = m, c.cover = cover;
  return c;
}

// Paints every covered pixel of a bitmap; answers whether one was painted.
bool paint_covered(const pdf::Bitmap& bmp, const CoveredPixels& c, Color color, const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api(lock);
  const int stride = api.FPDFBitmap_GetStride(bmp.get());
  const int format = api.FPDFBitmap_GetFormat(bmp.get());
  auto* buf = static_cast<unsigned char*>(api.FPDFBitmap_GetBuffer(bmp.get()));
  if (!buf) return false;
  const int bpp = format == pdf::FPDFBitmap_Gray ? 1 : format == pdf::FPDFBitmap_BGR ? 3 : 4;
  bool changed = false;
  for (int j = c.j0; j < c.j1; ++j) {
    for (int i = c.i0; i < c.i1; ++i) {
      if (!c.covers(i, j)) continue;
      paint_pixel(buf + static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(i) * bpp, format, color);
      changed = true;
    }
  }
  return changed;
}

// Images with more pixels are not drawn out to look for a mask (the mask, if any, is then dropped).
constexpr std::uint64_t kMaxMaskProbePixels = 48ull << 20;

// The image drawn alone at one device pixel per image pixel, with its mask as alpha; none when it is
// opaque everywhere (its own data then serves exactly) or cannot be drawn.
pdf::Bitmap drawn_with_mask(pdf::FPDF_DOCUMENT doc, pdf::Page& page, pdf::FPDF_PAGEOBJECT image,
                            const pdf::FS_MATRIX& m, const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api(lock);
  unsigned w = 0, h = 0;
  if (!api.FPDFImageObj_GetImagePixelSize(image, &w, &h) || w == 0 || h == 0 ||
      static_cast<std::uint64_t>(w) * h > kMaxMaskProbePixels) {
    return pdf::Bitmap();
  }
  const pdf::FS_MATRIX unit{static_cast<float>(w), 0, 0, static_cast<float>(h), 0, 0};
  if (!api.FPDFPageObj_SetMatrix(image, &unit)) return pdf::Bitmap();
  pdf::Bitmap drawn(api.FPDFImageObj_GetRenderedBitmap(doc, page.get(), image));
  api.FPDFPageObj_SetMatrix(image, &m);
  if (!drawn || api.FPDFBitmap_GetFormat(drawn.get()) != pdf::FPDFBitmap_BGRA ||
      api.FPDFBitmap_GetWidth(drawn.get()) != static_cast<int>(w) ||
      api.FPDFBitmap_GetHeight(drawn.get()) != static_cast<int>(h)) {
    return pdf::Bitmap();
  }
  const int stride = api.FPDFBitmap_GetStride(drawn.get());
  const auto* buf = static_cast<const unsigned char*>(api.FPDFBitmap_GetBuffer(drawn.get()));
  if (!buf) return pdf::Bitmap();
  for (unsigned j = 0; j < h; ++j) {
    const unsigned char* row = buf + static_cast<std::size_t>(j) * stride;
    for (unsigned i = 0; i < w; ++i)
      if (row[i * 4 + 3] != 255) return drawn;
  }
  return pdf::Bitmap();
}

// Paints over, in the image's own data, every pixel whose square reaches into the cover. An image with a
// mask is taken as drawn, so that the mask is kept, and its covered pixels turn opaque: the shape of what
// lay there goes too.
Status blank_covered_pixels(pdf::FPDF_DOCUMENT doc, pdf::Page& page, pdf::FPDF_PAGEOBJECT image,
                            const pdf::Rect& cover, Color color, const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api(lock);
  pdf::FS_MATRIX m{};
  if (!api.FPDFPageObj_GetMatrix(image, &m)) return fail(pdfium_refused());
  pdf::Bitmap bmp = drawn_with_mask(doc, page, image, m, lock);
  if (!bmp) bmp = pdf::Bitmap(api.FPDFImageObj_GetBitmap(image));
  if (!bmp) return fail(pdfium_refused());
  auto c = covered_pixels(m, api.FPDFBitmap_GetWidth(bmp.get()), api.FPDFBitmap_GetHeight(bmp.get()), cover);
  if (!c || !paint_covered(bmp, *c, color, lock)) return {};
  pdf::FPDF_PAGE handle = page.get();
  if (!api.FPDFImageObj_SetBitmap(&handle, 1, image, bmp.get())) return fail(pdfium_refused());
  return {};
}

// The texts a mark of the content may carry in place of the glyphs (read by text extraction and screen
// readers): a blanked text object keeps its marks without them.
void drop_replacement_text(pdf::FPDF_PAGEOBJECT obj, const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api(lock);
  const int marks = api.FPDFPageObj_CountMarks(obj);
  for (int k = 0; k < marks; ++k) {
    pdf::FPDF_PAGEOBJECTMARK mark = api.FPDFPageObj_GetMark(obj, static_cast<unsigned long>(k));
    if (!mark) continue;
    for (const char* key : {"ActualText", "Alt", "E"}) api.FPDFPageObjMark_RemoveParam(obj, mark, key);
  }
}

constexpr int kMarkParamNumber = 2;  // FPDF_OBJECT_NUMBER

// The marked-content numbers (MCIDs) that the object's marks carry, into `out`.
void add_marked_content(pdf::FPDF_PAGEOBJECT obj, std::set<int>& out, const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api(lock);
  const int marks = api.FPDFPageObj_CountMarks(obj);
  for (int k = 0; k < marks; ++k) {
    pdf::FPDF_PAGEOBJECTMARK mark = api.FPDFPageObj_GetMark(obj, static_cast<unsigned long>(k));
    int mcid = 0;
    if (mark && api.FPDFPageObjMark_GetParamValueType(mark, "MCID") == kMarkParamNumber &&
        api.FPDFPageObjMark_GetParamIntValue(mark, "MCID", &mcid)) {
      out.insert(mcid);
    }
  }
}

// The page index of the annotation that `key` of annotation `a` names; -1 when none can be found.
int linked_index(pdf::FPDF_PAGE page, pdf::FPDF_ANNOTATION a, const char* key, const pdf::PdfiumLock& lock) {
  if (!pdf::api(lock).FPDFAnnot_HasKey(a, key)) return -1;
  pdf::Annot linked{pdf::api(lock).FPDFAnnot_GetLinkedAnnot(a, key)};
  if (!linked) return -2;  // named, but not as an annotation PDFium can reach
  return pdf::api(lock).FPDFPage_GetAnnotIndex(page, linked.get());
}

// Annotations and links wholly beneath the cover go, their text and appearance being what the cover hides;
// with them the pop-ups that show their text and the replies to them, which would keep them in the file.
Status remove_covered_annotations(pdf::Page& page, const pdf::Rect& cover, const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api(lock);
  constexpr int kWidget = 20;
  struct Links {
    int subtype = 0;
    int popup = -1, parent = -1, reply_to = -1;
  };
  const int count = api.FPDFPage_GetAnnotCount(page.get());
  std::vector<Links> links(count > 0 ? count : 0);
  std::vector<bool> gone(links.size(), false);
  bool any = false;
  for (int i = 0; i < count; ++i) {
    pdf::Annot a{api.FPDFPage_GetAnnot(page.get(), i)};
    if (!a) continue;
    Links& l = links[i];
    l.subtype = api.FPDFAnnot_GetSubtype(a.get());
    l.popup = linked_index(page.get(), a.get(), "Popup", lock);
    if (l.subtype != kWidget) {
      l.parent = linked_index(page.get(), a.get(), "Parent", lock);
      l.reply_to = linked_index(page.get(), a.get(), "IRT", lock);
    }
    pdf::FS_RECTF r{};
    if (!api.FPDFAnnot_GetRect(a.get(), &r)) continue;
    pdf::Rect n = pdf::normalized(r.left, r.bottom, r.right, r.top);
    if (inside(cover, ObjectBox{n.left, n.right, n.bottom, n.top})) gone[i] = any = true;
  }
  if (!any) return {};
  auto is_gone = [&](int index) { return index >= 0 && index < count && gone[index]; };
  for (bool grew = true; grew;) {
    grew = false;
    for (int i = 0; i < count; ++i) {
      if (gone[i]) {
        if (links[i].popup >= 0 && !gone[links[i].popup] && links[i].popup < count) gone[links[i].popup] = grew = true;
        continue;
      }
      // A link that names an annotation PDFium cannot reach may name a removed one: it goes as well.
      const bool orphaned = links[i].parent == -2 || links[i].reply_to == -2;
      if (is_gone(links[i].parent) || is_gone(links[i].reply_to) || orphaned) gone[i] = grew = true;
    }
  }
  for (int i = count - 1; i >= 0; --i) {
    if (gone[i] && !api.FPDFPage_RemoveAnnot(page.get(), i)) return fail(pdfium_refused());
  }
  return {};
}

}  // namespace

CoreError error_cover_over_form() {
  return CoreError::unsupported(
      "под закрашиванием есть текст или изображение внутри вложенного объекта-формы, который закрашивание "
      "покрывает не целиком: удалить их надёжно нельзя");
}

Status clear_under_cover(pdf::FPDF_DOCUMENT doc, pdf::Page& page, const pdf::Rect& cover, Color color,
                         const pdf::PdfiumLock& lock, std::set<int>& reached) {
  const auto& api = pdf::api(lock);
  if (auto st = type3_edit_guard(page, lock); !st) return st;
  std::vector<pdf::FPDF_PAGEOBJECT> blank, remove, repaint;
  for (int i = 0;; ++i) {
    pdf::FPDF_PAGEOBJECT obj = api.FPDFPage_GetObject(page.get(), i);
    if (!obj) break;
    auto box = object_box(obj, lock);
    if (!box) continue;
    const int type = api.FPDFPageObj_GetType(obj);
    if (type == pdf::FPDF_PAGEOBJ_TEXT) {
      if (overlaps(cover, *box)) blank.push_back(obj);
    } else if (inside(cover, *box)) {
      remove.push_back(obj);
    } else if (overlaps(cover, *box)) {
      if (type == pdf::FPDF_PAGEOBJ_IMAGE) repaint.push_back(obj);
      if (type == pdf::FPDF_PAGEOBJ_FORM) {
        if (form_has_text_in_rect(obj, cover, 0, lock, true)) return fail(error_cover_over_form());
      }
    }
  }
  for (const auto* list : {&remove, &repaint})
    for (pdf::FPDF_PAGEOBJECT obj : *list) add_marked_content(obj, reached, lock);
  // Read before the cut, which destroys the objects it splits.
  std::vector<std::set<int>> blank_marks(blank.size());
  for (std::size_t i = 0; i < blank.size(); ++i) add_marked_content(blank[i], blank_marks[i], lock);
  std::vector<pdf::FPDF_PAGEOBJECT> untouched;
  auto unreached = cut_text_under_cover(doc, page, blank, cover, lock, untouched);
  if (!unreached) return fail(unreached.error());
  for (std::size_t i = 0; i < blank.size(); ++i)
    if (std::find(untouched.begin(), untouched.end(), blank[i]) == untouched.end())
      reached.insert(blank_marks[i].begin(), blank_marks[i].end());
  // Text the text page does not reach is blanked whole.
  const std::u16string space = base::encode_utf16(" ");
  for (pdf::FPDF_PAGEOBJECT obj : *unreached) {
    if (!api.FPDFText_SetText(obj, reinterpret_cast<pdf::FPDF_WIDESTRING>(space.c_str()))) {
      return fail(pdfium_refused());
    }
    drop_replacement_text(obj, lock);
  }
  for (pdf::FPDF_PAGEOBJECT obj : repaint) {
    if (auto st = blank_covered_pixels(doc, page, obj, cover, color, lock); !st) return st;
  }
  for (auto it = remove.rbegin(); it != remove.rend(); ++it) {
    if (!api.FPDFPage_RemoveObject(page.get(), *it)) return fail(pdfium_refused());
    pdf::LooseObject removed(*it);  // off the page: ours to destroy
  }
  if (auto st = remove_covered_annotations(page, cover, lock); !st) return st;
  if (!page.generate_content(lock)) return fail(pdfium_refused());
  return {};
}

std::set<int> page_marked_content(pdf::Page& page, const pdf::PdfiumLock& lock) {
  std::set<int> out;
  for (int i = 0;; ++i) {
    pdf::FPDF_PAGEOBJECT obj = pdf::api(lock).FPDFPage_GetObject(page.get(), i);
    if (!obj) break;
    add_marked_content(obj, out, lock);
  }
  return out;
}

}  // namespace quorvan::core
