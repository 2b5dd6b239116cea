#pragma once
// Where a page's visible area lies, how it is turned, and the shown-page mapping.

#include <cstdint>
#include <optional>

#include "pdf-core/pdf/handles.h"
#include "pdf-core/pdfium_lock.h"

namespace quorvan::core {

struct Point {
  float x = 0, y = 0;
};

struct PageGeometry {
  float origin_x = 0, origin_y = 0;  // lower-left corner of the crop box clipped to the media box
  float width = 0, height = 0;       // sides of the visible box before rotation
  std::uint16_t rotation_deg = 0;    // 0, 90, 180 or 270, clockwise when shown

  // Size of the page as shown.
  float shown_width() const { return (rotation_deg == 90 || rotation_deg == 270) ? height : width; }
  float shown_height() const { return (rotation_deg == 90 || rotation_deg == 270) ? width : height; }

  // A point in points from the shown page's lower-left corner, in unrotated page space.
  Point shown_to_page(float sx, float sy) const;
  // Fractions 0..1 of the shown page (x from the left, y from the bottom), in unrotated page space.
  Point fraction_to_page(float fx, float fy) const { return shown_to_page(fx * shown_width(), fy * shown_height()); }
};

// `inner` applied first, then `outer`: (x, y) -> (a x + c y + e, b x + d y + f).
inline pdf::FS_MATRIX then(const pdf::FS_MATRIX& inner, const pdf::FS_MATRIX& outer) {
  return {inner.a * outer.a + inner.b * outer.c,           inner.a * outer.b + inner.b * outer.d,
          inner.c * outer.a + inner.d * outer.c,           inner.c * outer.b + inner.d * outer.d,
          inner.e * outer.a + inner.f * outer.c + outer.e, inner.e * outer.b + inner.f * outer.d + outer.f};
}

// The box the page shows: its crop box within its media box, its own or inherited from the page tree.
// None when PDFium finds neither.
std::optional<pdf::FS_RECTF> visible_box(pdf::FPDF_PAGE page, const pdf::PdfiumLock&);
// The lower-left corner of visible_box; (0, 0) without one.
Point visible_origin(pdf::FPDF_PAGE page, const pdf::PdfiumLock&);
PageGeometry page_geometry(pdf::FPDF_PAGE page, const pdf::PdfiumLock&);
// q in 0..3 gives q x 90; anything else 0.
std::uint16_t rotation_from_quarters(int q);

}  // namespace quorvan::core
