/*
 * Widens the /Rect of Ink annotations that have no appearance, so that it holds their strokes. For
 * each one the finite stroke points are reduced to a box, a margin is worked out from the border
 * width, and /Rect is replaced only if it does not already hold box and margin.
 */
#include "pdf-core/reading/ink_rects.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pdf-core/pdf/handles.h"
#include "pdf-core/pdf/pdfium_api.h"

namespace quorvan::core {
namespace {

constexpr int kSubtypeInk = 15;

struct Bounds {
  // Starts inside out, so a box without points is empty and the first point sets all four sides.
  float left = INFINITY, bottom = INFINITY, right = -INFINITY, top = -INFINITY;
  bool empty() const { return !(left <= right && bottom <= top); }
  void add(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    left = std::min(left, x);
    right = std::max(right, x);
    bottom = std::min(bottom, y);
    top = std::max(top, y);
  }
};

Bounds ink_points(pdf::FPDF_ANNOTATION a, const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api(lock);
  Bounds b;
  std::vector<pdf::FS_POINTF> pts;
  const unsigned long paths = api.FPDFAnnot_GetInkListCount(a);
  for (unsigned long p = 0; p < paths; ++p) {
    // The first call asks for the number of points, the second fills the buffer; a path whose
    // second count differs is left out.
    const unsigned long n = api.FPDFAnnot_GetInkListPath(a, p, nullptr, 0);
    pts.resize(n);
    if (n == 0 || api.FPDFAnnot_GetInkListPath(a, p, pts.data(), n) != n) continue;
    for (const auto& pt : pts) b.add(pt.x, pt.y);
  }
  return b;
}

}  // namespace

void fit_ink_rects(pdf::FPDF_PAGE page, const pdf::PdfiumLock& lock) {
  const auto& api = pdf::api(lock);
  const int count = api.FPDFPage_GetAnnotCount(page);
  for (int i = 0; i < count; ++i) {
    pdf::Annot a{api.FPDFPage_GetAnnot(page, i)};
    // An appearance of the file's own is drawn as its maker meant it.
    if (!a || api.FPDFAnnot_GetSubtype(a.get()) != kSubtypeInk || api.FPDFAnnot_HasKey(a.get(), "AP")) continue;
    Bounds ink = ink_points(a.get(), lock);
    if (ink.empty()) continue;
    float hr = 0, vr = 0, width = 1;
    if (!api.FPDFAnnot_GetBorder(a.get(), &hr, &vr, &width) || !std::isfinite(width) || width < 0) width = 1;
    // Half the line plus one unit, with the width capped at 100: width 4 gives 3, width 300 gives
    // 51.
    const float pad = std::min(width, 100.0f) / 2 + 1;
    pdf::FS_RECTF r{};
    Bounds rect;
    if (api.FPDFAnnot_GetRect(a.get(), &r)) {
      // Adding both corners as points also puts a /Rect with swapped sides in order.
      rect.add(r.left, r.bottom);
      rect.add(r.right, r.top);
    }
    if (!rect.empty() && rect.left <= ink.left - pad && rect.right >= ink.right + pad &&
        rect.bottom <= ink.bottom - pad && rect.top >= ink.top + pad) {
      continue;
    }
    // This call moves only left and bottom, so the next one still pads the original right and top.
    ink.add(ink.left - pad, ink.bottom - pad);
    ink.add(ink.right + pad, ink.top + pad);
    pdf::FS_RECTF grown{ink.left, ink.top, ink.right, ink.bottom};
    api.FPDFAnnot_SetRect(a.get(), &grown);
  }
}

}  // namespace quorvan::core
