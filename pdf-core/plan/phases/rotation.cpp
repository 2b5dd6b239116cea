/*
 * Adds each plan entry's rotation to the one its output page already has, matching entries to
 * pages by position. All angles are checked before the first page is touched, so a bad one leaves
 * every page as it was; a PDFium failure later on keeps the turns already made.
 */
#include "pdf-core/plan/phases/phases.h"

#include <cstdint>

#include "base/text/text_format.h"
#include "pdf-core/pdf/pdf_failure.h"

namespace quorvan::plan {
namespace pdf = core::pdf;
using core::CoreError;
using core::fail;
using core::Status;

namespace {

CoreError error_rotation(std::size_t page, std::uint16_t degrees) {
  // The message counts pages from 1, the index from 0.
  return CoreError::malformed(
      base::fill("страницу {} можно повернуть только на угол, кратный 90°, а не на {}°", page + 1, degrees));
}
}  // namespace

Status check_rotations(const std::vector<PlannedPage>& pages) {
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].rotation_deg % 90 != 0) return fail(error_rotation(i, pages[i].rotation_deg));
  }
  return {};
}

Status rotate_pages(pdf::PdfDocument& output, const std::vector<PlannedPage>& pages, const pdf::PdfiumLock& lock) {
  if (auto st = check_rotations(pages); !st) return st;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].rotation_deg == 0) continue;
    pdf::Page page = i <= INT32_MAX ? pdf::load_page(output.get(), static_cast<int>(i), lock) : pdf::Page();
    if (!page) return fail(pdf::pdfium_refused());
    // PDFium counts quarter turns, 0 to 3. A stored 3 with 180 added gives (270 + 180) % 360 / 90
    // = 1.
    int q = pdf::api(lock).FPDFPage_GetRotation(page.get());
    if (q < 0 || q > 3) return fail(pdf::core_error_from_pdfium(pdf::failure("UnknownRotation")));
    // Summed wide: a 16-bit sum would wrap at 65536, which is no multiple of 360.
    const std::uint32_t turn = (static_cast<std::uint32_t>(q) * 90 + pages[i].rotation_deg) % 360 / 90;
    pdf::api(lock).FPDFPage_SetRotation(page.get(), static_cast<int>(turn));
  }
  return {};
}

}  // namespace quorvan::plan
