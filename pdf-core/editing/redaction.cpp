#include "pdf-core/editing/redaction.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <vector>

#include "base/text/text_format.h"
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

// The image's pixels with every pixel whose square reaches into the cover painted over; a null bitmap when
// the cover reaches none. An image with a mask is taken as drawn, so that the mask is kept (`masked`), and
// its covered pixels turn opaque: the shape of what lay there goes too.
Result<pdf::Bitmap> painted_pixels(pdf::FPDF_DOCUMENT doc, pdf::Page& page, pdf::FPDF_PAGEOBJECT image,
                                   const pdf::Rect& cover, Color color, const pdf::PdfiumLock& lock, bool& masked) {
  const auto& api = pdf::api(lock);
  pdf::FS_MATRIX m{};
  if (!api.FPDFPageObj_GetMatrix(image, &m)) return fail(pdfium_refused());
  pdf::Bitmap bmp = drawn_with_mask(doc, page, image, m, lock);
  masked = static_cast<bool>(bmp);
  if (!bmp) bmp = pdf::Bitmap(api.FPDFImageObj_GetBitmap(image));
  if (!bmp) return fail(pdfium_refused());
  auto c = covered_pixels(m, api.FPDFBitmap_GetWidth(bmp.get()), api.FPDFBitmap_GetHeight(bmp.get()), cover);
  if (!c || !paint_covered(bmp, *c, color, lock)) return pdf::Bitmap();
  return bmp;
}

// Paints the covered pixels of `image`'s placement into `bmp`, a painted copy of its pixels; answers whether
// one was painted.
bool repaint_copy(const pdf::Bitmap& bmp, pdf::FPDF_PAGEOBJECT image, const pdf::Rect& cover, Color color,
                  const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api(lock);
  pdf::FS_MATRIX m{};
  if (!api.FPDFPageObj_GetMatrix(image, &m)) return false;
  auto c = covered_pixels(m, api.FPDFBitmap_GetWidth(bmp.get()), api.FPDFBitmap_GetHeight(bmp.get()), cover);
  return c && paint_covered(bmp, *c, color, lock);
}

Status set_pixels(pdf::Page& page, pdf::FPDF_PAGEOBJECT image, const pdf::Bitmap& bmp, const pdf::PdfiumLock& lock) {
  pdf::FPDF_PAGE handle = page.get();
  if (!pdf::api(lock).FPDFImageObj_SetBitmap(&handle, 1, image, bmp.get())) return fail(pdfium_refused());
  return {};
}

// Paints over the covered pixels in the image's own data (painted_pixels).
Status blank_covered_pixels(pdf::FPDF_DOCUMENT doc, pdf::Page& page, pdf::FPDF_PAGEOBJECT image, const pdf::Rect& cover,
                            Color color, const pdf::PdfiumLock& lock) {
  bool masked = false;
  auto bmp = painted_pixels(doc, page, image, cover, color, lock, masked);
  if (!bmp) return fail(bmp.error());
  if (!*bmp) return {};
  return set_pixels(page, image, *bmp, lock);
}

// A bitmap as the RGB rows and, when `masked`, the alpha plane of an image XObject.
CoverImage image_of(const pdf::Bitmap& bmp, bool masked, const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api(lock);
  CoverImage out;
  const int w = api.FPDFBitmap_GetWidth(bmp.get()), h = api.FPDFBitmap_GetHeight(bmp.get());
  const int stride = api.FPDFBitmap_GetStride(bmp.get());
  const int format = api.FPDFBitmap_GetFormat(bmp.get());
  const auto* buf = static_cast<const unsigned char*>(api.FPDFBitmap_GetBuffer(bmp.get()));
  if (!buf || w <= 0 || h <= 0) return out;
  const int bpp = format == pdf::FPDFBitmap_Gray ? 1 : format == pdf::FPDFBitmap_BGR ? 3 : 4;
  out.width = static_cast<std::uint32_t>(w), out.height = static_cast<std::uint32_t>(h);
  out.rgb.reserve(static_cast<std::size_t>(w) * h * 3);
  for (int j = 0; j < h; ++j) {
    const unsigned char* row = buf + static_cast<std::size_t>(j) * stride;
    for (int i = 0; i < w; ++i) {
      const unsigned char* px = row + static_cast<std::size_t>(i) * bpp;
      if (bpp == 1) {
        out.rgb.append(3, static_cast<char>(px[0]));
      } else {
        out.rgb += {static_cast<char>(px[2]), static_cast<char>(px[1]), static_cast<char>(px[0])};
      }
      if (masked && bpp == 4) out.alpha += static_cast<char>(px[3]);
    }
  }
  return out;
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

std::string warning_cover_rebuilt_page(std::uint64_t page) {
  return base::fill(
      "Содержимое страницы {} не удалось разобрать по командам, и под закрашивание движок PDFium пересобрал его "
      "целиком: цвета, слои и текст вне закрашивания в других программах могут выглядеть иначе",
      page);
}

CoreError error_cover_over_form() {
  return CoreError::unsupported(
      "под закрашиванием есть текст или изображение внутри вложенного объекта-формы, который закрашивание "
      "покрывает не целиком: удалить их надёжно нельзя");
}

namespace {

// The objects a cover reaches, by how it reaches them.
struct Reach {
  std::vector<pdf::FPDF_PAGEOBJECT> blank, remove, repaint;
};

Result<Reach> reach_of(pdf::Page& page, const pdf::Rect& cover, const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api(lock);
  Reach r;
  for (int i = 0;; ++i) {
    pdf::FPDF_PAGEOBJECT obj = api.FPDFPage_GetObject(page.get(), i);
    if (!obj) break;
    auto box = object_box(obj, lock);
    if (!box) continue;
    const int type = api.FPDFPageObj_GetType(obj);
    if (type == pdf::FPDF_PAGEOBJ_TEXT) {
      if (overlaps(cover, *box)) r.blank.push_back(obj);
    } else if (inside(cover, *box)) {
      r.remove.push_back(obj);
    } else if (overlaps(cover, *box)) {
      if (type == pdf::FPDF_PAGEOBJ_IMAGE) r.repaint.push_back(obj);
      if (type == pdf::FPDF_PAGEOBJ_FORM) {
        if (form_has_text_in_rect(obj, cover, 0, lock, true)) return fail(error_cover_over_form());
      }
    }
  }
  return r;
}

Status remove_objects(pdf::Page& page, const std::vector<pdf::FPDF_PAGEOBJECT>& list, const pdf::PdfiumLock& lock) {
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (!pdf::api(lock).FPDFPage_RemoveObject(page.get(), *it)) return fail(pdfium_refused());
    pdf::LooseObject removed(*it);  // off the page: ours to destroy
  }
  return {};
}

// PDFium's road: the reached objects removed or changed in PDFium's objects.
Status clear_in_pdfium(pdf::FPDF_DOCUMENT doc, pdf::Page& page, const Reach& r, const pdf::Rect& cover, Color color,
                       const pdf::PdfiumLock& lock, std::set<int>& reached) {
  const auto& api = pdf::api(lock);
  for (const auto* list : {&r.remove, &r.repaint})
    for (pdf::FPDF_PAGEOBJECT obj : *list) add_marked_content(obj, reached, lock);
  // Read before the cut, which destroys the objects it splits.
  std::vector<std::set<int>> blank_marks(r.blank.size());
  for (std::size_t i = 0; i < r.blank.size(); ++i) add_marked_content(r.blank[i], blank_marks[i], lock);
  std::vector<pdf::FPDF_PAGEOBJECT> untouched;
  auto unreached = cut_text_under_cover(doc, page, r.blank, cover, lock, untouched);
  if (!unreached) return fail(unreached.error());
  for (std::size_t i = 0; i < r.blank.size(); ++i)
    if (std::find(untouched.begin(), untouched.end(), r.blank[i]) == untouched.end())
      reached.insert(blank_marks[i].begin(), blank_marks[i].end());
  // Text the text page does not reach is blanked whole.
  const std::u16string space = base::encode_utf16(" ");
  for (pdf::FPDF_PAGEOBJECT obj : *unreached) {
    if (!api.FPDFText_SetText(obj, reinterpret_cast<pdf::FPDF_WIDESTRING>(space.c_str()))) {
      return fail(pdfium_refused());
    }
    drop_replacement_text(obj, lock);
  }
  for (pdf::FPDF_PAGEOBJECT obj : r.repaint) {
    if (auto st = blank_covered_pixels(doc, page, obj, cover, color, lock); !st) return st;
  }
  return remove_objects(page, r.remove, lock);
}

}  // namespace

PageCovers::PageCovers(std::uint32_t page_index, std::optional<PageContent> content, pdf::Page& page,
                       const pdf::PdfiumLock& lock)
    : index_(page_index), page_(&page), content_(std::move(content)) {
  const auto& api = pdf::api(lock);
  for (int i = 0;; ++i) {
    pdf::FPDF_PAGEOBJECT obj = api.FPDFPage_GetObject(page.get(), i);
    if (!obj) break;
    objects_.push_back(obj);
    kinds_.push_back(static_cast<ContentObject>(api.FPDFPageObj_GetType(obj)));
  }
  // Only a content whose operators draw PDFium's objects, in their order, is changed in place.
  if (content_ && !rewrite_content(content_->joined, kinds_, {}, content_->kind_of, &names_)) content_.reset();
}

std::set<int> PageCovers::marked_content(const pdf::PdfiumLock& lock) const {
  std::set<int> out;
  for (int i = 0;; ++i) {
    pdf::FPDF_PAGEOBJECT obj = pdf::api(lock).FPDFPage_GetObject(page_->get(), i);
    if (!obj) break;
    const auto own = std::find(objects_.begin(), objects_.end(), obj);
    if (in_place() && own != objects_.end()) {
      auto c = changes_.find(static_cast<std::size_t>(own - objects_.begin()));
      if (c != changes_.end() && c->second.kind != ContentChange::Kind::Redraw) continue;
    }
    add_marked_content(obj, out, lock);
  }
  return out;
}

std::optional<CoverRewrite> PageCovers::rewrite() const {
  if (!content_) return std::nullopt;
  auto content = rewrite_content(content_->joined, kinds_, changes_, content_->kind_of);
  if (!content) return std::nullopt;
  return CoverRewrite{index_, content_->streams, content_->joined, std::move(*content), images_};
}

// What was gathered for the content is made in PDFium's objects instead, and the page regenerated.
Status PageCovers::to_pdfium_road(const pdf::PdfiumLock& lock) {
  content_.reset();
  if (auto st = type3_edit_guard(*page_, lock); !st) return st;
  std::vector<pdf::FPDF_PAGEOBJECT> gone;
  for (const auto& [index, change] : changes_) {
    if (change.kind == ContentChange::Kind::Redraw) {
      if (auto st = set_pixels(*page_, objects_[index], painted_.at(index), lock); !st) return st;
    } else {
      gone.push_back(objects_[index]);
    }
  }
  changes_.clear(), painted_.clear(), masked_.clear(), images_.clear();
  return remove_objects(*page_, gone, lock);
}

Status clear_under_cover(pdf::FPDF_DOCUMENT doc, PageCovers& covers, const pdf::Rect& cover, Color color,
                         const pdf::PdfiumLock& lock, std::set<int>& reached) {
  pdf::Page& page = *covers.page_;
  auto reach = reach_of(page, cover, lock);
  if (!reach) return fail(reach.error());
  if (auto st = remove_covered_annotations(page, cover, lock); !st) return st;
  if (!covers.in_place()) {
    if (auto st = type3_edit_guard(page, lock); !st) return st;
    return clear_in_pdfium(doc, page, *reach, cover, color, lock, reached);
  }
  // Type3 text the cover cuts is refused as on PDFium's road (the guard refuses before it changes anything):
  // the glyphs a cut keeps could not be drawn again. Type3 text it misses or takes whole stays in place.
  std::vector<pdf::FPDF_PAGEOBJECT> type3;
  for (pdf::FPDF_PAGEOBJECT obj : reach->blank)
    if (is_type3_text(obj, lock)) type3.push_back(obj);
  const auto kept = cut_leaves_glyphs(page, type3, cover, lock);
  if (std::find(kept.begin(), kept.end(), true) != kept.end()) return type3_edit_guard(page, lock);
  // Objects added by earlier covers are new content, PDFium's to write: they go its road.
  auto own_index = [&](pdf::FPDF_PAGEOBJECT obj) -> std::optional<std::size_t> {
    auto it = std::find(covers.objects_.begin(), covers.objects_.end(), obj);
    if (it == covers.objects_.end()) return std::nullopt;
    return static_cast<std::size_t>(it - covers.objects_.begin());
  };
  Reach added, own;
  for (auto [from, to_added, to_own] :
       {std::tuple{&reach->blank, &added.blank, &own.blank}, std::tuple{&reach->remove, &added.remove, &own.remove},
        std::tuple{&reach->repaint, &added.repaint, &own.repaint}}) {
    for (pdf::FPDF_PAGEOBJECT obj : *from) {
      const auto index = own_index(obj);
      if (!index) {
        to_added->push_back(obj);
        continue;
      }
      // What an earlier cover took out is gone already.
      auto c = covers.changes_.find(*index);
      if (c == covers.changes_.end() || c->second.kind == ContentChange::Kind::Redraw) to_own->push_back(obj);
    }
  }
  if (auto st = clear_in_pdfium(doc, page, added, cover, color, lock, reached); !st) return st;

  // An image with a mask is painted as drawn with it, which only PDFium's objects can do; an inline one
  // is PDFium's too.
  for (pdf::FPDF_PAGEOBJECT obj : own.repaint) {
    const std::string& name = covers.names_[*own_index(obj)];
    if (name.empty() || covers.content_->masked(name)) {
      if (auto st = covers.to_pdfium_road(lock); !st) return st;
      return clear_in_pdfium(doc, page, own, cover, color, lock, reached);
    }
  }
  auto changes = covers.changes_;
  for (pdf::FPDF_PAGEOBJECT obj : own.remove) {
    const bool path = pdf::api(lock).FPDFPageObj_GetType(obj) == pdf::FPDF_PAGEOBJ_PATH;
    changes[*own_index(obj)] = {path ? ContentChange::Kind::Unpaint : ContentChange::Kind::Drop, {}};
    add_marked_content(obj, reached, lock);
  }
  auto text = cut_text_beside(doc, page, own.blank, cover, lock);
  if (!text) return fail(text.error());
  for (std::size_t i = 0; i < own.blank.size(); ++i) {
    if ((*text)[i] == TextReach::Untouched) continue;
    changes[*own_index(own.blank[i])] = {ContentChange::Kind::Drop, {}};
    add_marked_content(own.blank[i], reached, lock);
  }
  for (pdf::FPDF_PAGEOBJECT obj : own.repaint) {
    const std::size_t index = *own_index(obj);
    auto painted = covers.painted_.find(index);
    if (painted != covers.painted_.end()) {
      // A second cover over the same placement paints into the copy the first one made.
      if (!repaint_copy(painted->second, obj, cover, color, lock)) continue;
      add_marked_content(obj, reached, lock);
      const std::string name = changes.at(index).image;
      for (CoverImage& c : covers.images_)
        if (c.name == name) c = image_of(painted->second, covers.masked_.contains(index), lock), c.name = name;
      continue;
    }
    bool masked = false;
    auto bmp = painted_pixels(doc, page, obj, cover, color, lock, masked);
    if (!bmp) return fail(bmp.error());
    if (!*bmp) continue;
    add_marked_content(obj, reached, lock);
    CoverImage image = image_of(*bmp, masked, lock);
    for (int n = 1; image.name.empty(); ++n) {
      const std::string name = "QvCovered" + std::to_string(n);
      const bool taken = covers.content_->names.contains("/" + name) ||
                         std::any_of(covers.images_.begin(), covers.images_.end(),
                                     [&](const CoverImage& c) { return c.name == name; });
      if (!taken) image.name = name;
    }
    changes[index] = {ContentChange::Kind::Redraw, image.name};
    covers.images_.push_back(std::move(image));
    covers.painted_.emplace(index, std::move(*bmp));
    if (masked) covers.masked_.insert(index);
  }
  // A change the content cannot take in place (a dropped text the next text leans on) sends the page
  // PDFium's road, with all that was gathered for it.
  covers.changes_ = std::move(changes);
  if (!rewrite_content(covers.content_->joined, covers.kinds_, covers.changes_, covers.content_->kind_of)) {
    return covers.to_pdfium_road(lock);
  }
  return {};
}

}  // namespace quorvan::core
