#include "pdf-core/document/page_geometry.h"

#include <algorithm>
#include <optional>

namespace quorvan::core {

Point PageGeometry::shown_to_page(float sx, float sy) const {
  const float x0 = origin_x, y0 = origin_y, W = width, H = height;
  switch (rotation_deg) {
    case 90: return {x0 + W - sy, y0 + sx};
    case 180: return {x0 + W - sx, y0 + H - sy};
    case 270: return {x0 + sy, y0 + H - sx};
    default: return {x0 + sx, y0 + sy};
  }
}

std::uint16_t rotation_from_quarters(int q) {
  return (q >= 0 && q <= 3) ? static_cast<std::uint16_t>(q * 90) : 0;
}

Point visible_origin(pdf::FPDF_PAGE page, const pdf::PdfiumLock& lock) {
  float l, b, r, t;
  std::optional<Point> media, crop;
  if (pdf::api(lock).FPDFPage_GetMediaBox(page, &l, &b, &r, &t)) media = Point{std::min(l, r), std::min(b, t)};
  if (pdf::api(lock).FPDFPage_GetCropBox(page, &l, &b, &r, &t)) crop = Point{std::min(l, r), std::min(b, t)};
  if (media && crop) return {std::max(media->x, crop->x), std::max(media->y, crop->y)};
  if (media) return *media;
  if (crop) return *crop;
  return {0, 0};
}

PageGeometry page_geometry(pdf::FPDF_PAGE page, const pdf::PdfiumLock& lock) {
  PageGeometry g;
  Point o = visible_origin(page, lock);
  g.origin_x = o.x;
  g.origin_y = o.y;
  g.rotation_deg = rotation_from_quarters(pdf::api(lock).FPDFPage_GetRotation(page));
  float w = pdf::api(lock).FPDF_GetPageWidthF(page);
  float h = pdf::api(lock).FPDF_GetPageHeightF(page);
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
