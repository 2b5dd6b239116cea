/*
 * Helpers for loading output pages, writing annotation strings and turning rectangles on the page
 * as shown into unrotated page space. The fractional conversion scales by the shown size, enforces
 * the minimum side and leaves the rotation to the point-based one.
 */
#include "pdf-core/plan/phases/phases.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/text/unicode.h"
#include "pdf-core/document/pdf_date.h"
#include "pdf-core/pdf/pdf_failure.h"

namespace quorvan::plan {
namespace pdf = core::pdf;
using core::CoreError;
using core::fail;
using core::Status;

Status write_annotation_string(pdf::FPDF_ANNOTATION annot, const char* key, std::string_view text,
                               const pdf::PdfiumLock& lock) {
  // A caller writing "M" itself supplies the date, so the current time is not put there first.
  if (std::string_view(key) != "M") {
    std::u16string date = base::encode_utf16(core::current_pdf_date());
    if (!pdf::api(lock).FPDFAnnot_SetStringValue(annot, "M", reinterpret_cast<pdf::FPDF_WIDESTRING>(date.c_str()))) {
      return fail(pdf::pdfium_refused());
    }
  }
  std::u16string value = base::encode_utf16(text);
  if (!pdf::api(lock).FPDFAnnot_SetStringValue(annot, key, reinterpret_cast<pdf::FPDF_WIDESTRING>(value.c_str()))) {
    return fail(pdf::pdfium_refused());
  }
  return {};
}

pdf::Page load_output_page(pdf::PdfDocument& doc, std::uint64_t index, const pdf::PdfiumLock& lock) {
  // PDFium takes an int index; a larger value would be cut by the cast and could name another
  // page.
  if (index > static_cast<std::uint64_t>(INT32_MAX)) return pdf::Page();
  return pdf::load_page(doc.get(), static_cast<int>(index), lock);
}

pdf::Rect shown_to_page_rect_pt(const core::PageGeometry& g, float px, float py, float sw, float sh) {
  const float ox = g.origin_x, oy = g.origin_y, uw = g.width, uh = g.height;
  float x0, y0, w, h;
  // The shown origin is the lower left corner. On a 600 x 800 page at origin 0, turned 90, a 100 x
  // 50 box at (10, 20) gets x0 = 600 - 20 - 50 = 530, y0 = 10 and swapped sides, ending at (580,
  // 110).
  switch (g.rotation_deg) {
    case 90:
      x0 = ox + uw - py - sh, y0 = oy + px, w = sh, h = sw;
      break;
    case 180:
      x0 = ox + uw - px - sw, y0 = oy + uh - py - sh, w = sw, h = sh;
      break;
    case 270:
      x0 = ox + py, y0 = oy + uh - px - sw, w = sh, h = sw;
      break;
    default:
      x0 = ox + px, y0 = oy + py, w = sw, h = sh;
      break;
  }
  return pdf::normalized(x0, y0, x0 + w, y0 + h);
}

pdf::Rect shown_to_page_rect(const core::PageGeometry& g, float x, float y, float width, float height, float min_side) {
  const float W = g.shown_width(), H = g.shown_height();
  // std::max would return a NaN first argument unchanged, hence the separate test.
  auto side = [&](float v) { return std::isnan(v) ? min_side : std::max(v, min_side); };
  return shown_to_page_rect_pt(g, x * W, y * H, side(width * W), side(height * H));
}

}  // namespace quorvan::plan
