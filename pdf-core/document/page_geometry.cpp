/*
 * Reads a page's visible box and rotation from PDFium and maps points of the page as shown back to
 * unrotated page space. page_geometry gathers the values under the caller's lock; shown_to_page
 * then works from them without PDFium.
 */
#include "pdf-core/document/page_geometry.h"

#include <algorithm>
#include <optional>

namespace quorvan::core {

// With a 600 x 800 box at origin (0, 0) turned by 90, the shown point (100, 50) gives (550, 100);
// turned by 270 it gives (50, 700).
Point PageGeometry::shown_to_page(float sx, float sy) const {
  const float x0 = origin_x, y0 = origin_y, W = width, H = height;
  switch (rotation_deg) {
    case 90:
      return {x0 + W - sy, y0 + sx};
    case 180:
      return {x0 + W - sx, y0 + H - sy};
    case 270:
      return {x0 + sy, y0 + H - sx};
    default:
      return {x0 + sx, y0 + sy};
  }
}

std::uint16_t rotation_from_quarters(int q) { return (q >= 0 && q <= 3) ? static_cast<std::uint16_t>(q * 90) : 0; }

std::optional<pdf::FS_RECTF> visible_box(pdf::FPDF_PAGE page, const pdf::PdfiumLock& lock) {
  pdf::FS_RECTF box{};
  if (!pdf::api(lock).FPDF_GetPageBoundingBox(page, &box)) return std::nullopt;
  // Sorts the sides, since visible_origin takes left and bottom as the minimums.
  return pdf::FS_RECTF{std::min(box.left, box.right), std::max(box.top, box.bottom), std::max(box.left, box.right),
                       std::min(box.top, box.bottom)};
}

Point visible_origin(pdf::FPDF_PAGE page, const pdf::PdfiumLock& lock) {
  const auto box = visible_box(page, lock);
  return box ? Point{box->left, box->bottom} : Point{0, 0};
}

PageGeometry page_geometry(pdf::FPDF_PAGE page, const pdf::PdfiumLock& lock) {
  PageGeometry g;
  Point o = visible_origin(page, lock);
  g.origin_x = o.x;
  g.origin_y = o.y;
  g.rotation_deg = rotation_from_quarters(pdf::api(lock).FPDFPage_GetRotation(page));
  float w = pdf::api(lock).FPDF_GetPageWidthF(page);
  float h = pdf::api(lock).FPDF_GetPageHeightF(page);
  // PDFium reports the size as shown: a 600 x 800 page turned by 90 comes back as 800 x 600 and is
  // swapped back here.
  if (g.rotation_deg == 90 || g.rotation_deg == 270) {
    g.width = h;
    g.height = w;
  } else {
    g.width = w;
    g.height = h;
  }
  return g;
}

}  // namespace quorvan::core
