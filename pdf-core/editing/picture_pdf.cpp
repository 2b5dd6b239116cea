/*
 * Turns raw pixels into the bytes of a one-page PDF. The buffer is checked against its promised
 * dimensions, the pixel size becomes a size in points, and that size is snapped to a listed paper
 * when its whole millimetres match one. The image keeps the unsnapped size, while the page takes
 * the snapped one.
 */
#include "pdf-core/editing/picture_pdf.h"

#include <algorithm>
#include <cmath>

#include "base/text/text_format.h"
#include "pdf-core/document/open.h"
#include "pdf-core/document/open_layer.h"
#include "pdf-core/save/save_bytes.h"
#include "pdf-core/editing/stamps.h"
#include "pdf-core/pdf/handles.h"
#include "pdf-core/pdf/pdf_failure.h"
#include "pdf-core/pdf/pdfium_api.h"

namespace quorvan::core {

const PaperMillimetres kStandardPapers[52] = {
    {216, 279},
    {140, 216},
    {203, 254},
    {216, 356},
    {127, 203},
    {216, 330},
    {279, 432},
    // ISO 216 A
    {1682, 2378},
    {1189, 1682},
    {841, 1189},
    {594, 841},
    {420, 594},
    {297, 420},
    {210, 297},
    {297, 210},
    {148, 210},
    {105, 148},
    {74, 105},
    {52, 74},
    {37, 52},
    {26, 37},
    // ISO 216 B
    {1000, 1414},
    {707, 1000},
    {500, 707},
    {353, 500},
    {250, 353},
    {176, 250},
    {125, 176},
    {88, 125},
    {62, 88},
    {44, 62},
    {31, 44},
    // ISO 269 C
    {917, 1297},
    {648, 917},
    {458, 648},
    {324, 458},
    {229, 324},
    {162, 229},
    {114, 162},
    {81, 114},
    {57, 81},
    {40, 57},
    {28, 40},
    {330, 483},
    {432, 559},
    {559, 864},
    {864, 1118},
    {229, 305},
    {305, 457},
    {457, 610},
    {610, 914},
    {762, 1067},
};

namespace {

// Whole millimetres of a side, truncated; negative and not-a-number give 0, too large the maximum.
std::uint32_t whole_millimetres(float pt) {
  const float mm = pt / 72.0f * 2.54f * 10.0f;
  if (!(mm > 0.0f)) return 0;
  // The limit is 2^32 because a float cannot hold 4294967295 exactly, and casting a value at or
  // above 2^32 would be undefined.
  if (mm >= 4294967296.0f) return 4294967295u;
  return static_cast<std::uint32_t>(mm);
}

bool is_standard(std::uint32_t w, std::uint32_t h) {
  return std::any_of(std::begin(kStandardPapers), std::end(kStandardPapers),
                     [&](const PaperMillimetres& p) { return p.width == w && p.height == h; });
}

}  // namespace

float millimetres_to_points(std::uint32_t mm) { return static_cast<float>(mm) / 10.0f / 2.54f * 72.0f; }

// The upright test comes first, and the table lists 297 x 210 itself, so that page is Portrait. A
// 420 x 297 page matches only when turned: Landscape, with the pair 297, 420 but sides in points
// still 420 mm by 297 mm.
PaperSize paper_size_of(float width_pt, float height_pt) {
  const std::uint32_t wm = whole_millimetres(width_pt), hm = whole_millimetres(height_pt);
  if (is_standard(wm, hm)) return {PaperKind::Portrait, wm, hm, millimetres_to_points(wm), millimetres_to_points(hm)};
  if (is_standard(hm, wm)) return {PaperKind::Landscape, hm, wm, millimetres_to_points(wm), millimetres_to_points(hm)};
  return {PaperKind::Custom, 0, 0, width_pt, height_pt};
}

PointSize picture_page_size(std::uint32_t width_px, std::uint32_t height_px) {
  const float pw = static_cast<float>(width_px) * 0.75f, ph = static_cast<float>(height_px) * 0.75f;
  // The scale only shrinks: 2000 x 1000 pixels give 1500 x 750 points, then 842 x 421. A 10000 x
  // 10 strip would come out 0.842 high, and the clamp raises that to 3.
  const float s = std::min(842.0f / std::max(pw, ph), 1.0f);
  return {std::clamp(pw * s, 3.0f, 14400.0f), std::clamp(ph * s, 3.0f, 14400.0f)};
}

Result<std::string> image_to_pdf_document(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba) {
  if (width == 0 || height == 0) return fail(CoreError::malformed("картинка нулевого размера"));
  // The size a picture promises comes from outside: the product is checked, not trusted.
  std::uint64_t expected = 0;
  const bool overflow = __builtin_mul_overflow(std::uint64_t{width}, std::uint64_t{4}, &expected) ||
                        __builtin_mul_overflow(expected, std::uint64_t{height}, &expected);
  // Unsigned arithmetic wraps here, so 2^31 x 2^31 pixels expect 0 bytes and an empty buffer
  // passes the size test; the overflow flag then refuses it.
  const std::uint64_t wrapped = std::uint64_t{width} * 4u * std::uint64_t{height};
  if (rgba.size() != wrapped) {
    return fail(CoreError::malformed(base::fill("картинка обещает {}×{} точек, а данных на {} байт вместо {}", width,
                                                height, static_cast<std::uint64_t>(rgba.size()), wrapped)));
  }
  if (overflow) return fail(CoreError::malformed("повреждённая картинка"));

  const PointSize size = picture_page_size(width, height);

  // Declared before the document, so the lock is released only after the document has been closed.
  pdf::PdfiumLock lock;
  auto document = new_document(lock);
  if (!document) return fail(document.error());

  auto made = image_object_from_rgba(document->get(), {rgba, width, height}, size.width, size.height, lock);
  if (!made) return fail(pdf::core_error_pdfium(made.error()));
  pdf::LooseObject image(*made);
  // PDFium holds its own copy of the samples now.
  std::vector<std::uint8_t>().swap(rgba);

  // For 794 x 1123 pixels the size is about 595.32 x 842 points, which truncates to 210 x 297 mm
  // and gives a page of about 595.28 x 841.89.
  const PaperSize paper = paper_size_of(size.width, size.height);
  {
    // The inner scope closes the page before the document is saved.
    pdf::Page page(pdf::api(lock).FPDFPage_New(document->get(), 0, paper.width_pt, paper.height_pt));
    if (!page) return fail(pdf::pdfium_refused());
    pdf::api(lock).FPDFPage_InsertObject(page.get(), image.release());
    if (!page.generate_content(lock)) return fail(pdf::pdfium_refused());
  }
  return save_to_bytes(*document, lock);
}

}  // namespace quorvan::core
