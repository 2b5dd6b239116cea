/*
 * Puts a picture on top of a page of a document that is already open. The pixels become a loose
 * PDFium image object, which passes to the loaded page, is placed in the frame of the page as
 * shown and is then written into the page's content. The view is refreshed only once that writing
 * has succeeded.
 */
#include "pdf-core/editing/added_objects.h"
#include "pdf-core/editing/live_content.h"
#include "pdf-core/editing/picture_insertion.h"

#include <algorithm>

#include "pdf-core/document/owned_document.h"
#include "pdf-core/document/page_geometry.h"
#include "pdf-core/editing/object_edit.h"
#include "pdf-core/editing/stamps.h"
#include "pdf-core/editing/text_insertion.h"
#include "pdf-core/pdf/pdf_failure.h"

namespace quorvan::core {

Result<std::uint32_t> insert_picture(OwnedDocument& doc, std::uint32_t page_index, const RgbaPixels& pixels, float x,
                                     float y, float width, float height, int turn_deg, const pdf::PdfiumLock& lock) {
  if (turn_deg % 90 != 0) return fail(CoreError::malformed(kTurnNotQuarterText));
  pdf::PdfDocument& document = doc.document;
  const auto& api = pdf::api(lock);
  auto made = image_object_from_rgba(document.get(), pixels, width, height, lock);
  if (!made) return fail(pdf::core_error_pdfium(made.error()));
  // Until the release below this handle owns the image, so a page that fails to load leaves no
  // stray object.
  pdf::LooseObject object{*made};
  pdf::Page page = pdf::load_page(document.get(), static_cast<int>(page_index), lock);
  if (!page) {
    return fail(
        CoreError::no_such_page(page_index, static_cast<std::uint32_t>(std::max(document.page_count(lock), 0))));
  }
  const PageGeometry geometry = turned_frame(page_geometry(page.get(), lock), turn_deg);
  live_content_adds(doc, page_index, page, lock);
  api.FPDFPage_InsertObject(page.get(), object.release());
  int count = api.FPDFPage_CountObjects(page.get());
  // PDFium appends an inserted object to the page's list: with 5 objects after the insertion, the
  // new one has index 4.
  std::uint32_t index = count > 0 ? static_cast<std::uint32_t>(count - 1) : 0;
  pdf::FPDF_PAGEOBJECT placed = api.FPDFPage_GetObject(page.get(), static_cast<int>(index));
  if (!placed) return fail(pdf::pdfium_refused());
  // Content is written once, after the placing.
  page.set_regeneration(pdf::Regeneration::OnRequest);
  if (auto st = place_rotated(page, geometry, placed, x, y, lock); !st) return fail(st.error());
  if (!page.generate_content(lock)) return fail(pdf::pdfium_refused());
  refresh_live_view(doc, page_index, lock);
  return index;
}

}  // namespace quorvan::core
