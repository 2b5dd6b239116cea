#pragma once
// Raster pictures as PDF image objects, and signature stamps placed on output pages.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "pdf-core/core_error.h"
#include "pdf-core/editing/rgba_pixels.h"
#include "pdf-core/pdf/document.h"
#include "pdf-core/pdf/pdf_failure.h"
#include "pdf-core/pdfium_lock.h"
#include "pdf-core/editing/page_edit_records.h"
#include "pdf-core/editing/page_frames.h"
#include "pdf-core/editing/page_overlays.h"

namespace quorvan::core {

// A new image object of `document` showing the pixels (alpha as the image's soft mask), scaled to
// width_pt x height_pt points with its lower-left corner at the page origin. The object belongs to no page:
// the caller owns it until FPDFPage_InsertObject, and destroys it (FPDFPageObj_Destroy) if it never inserts
// it. Fails with PDFium's unknown error when the byte count is not width x 4 x height (checked arithmetic),
// when PDFium refuses the object, the bitmap or the picture, and with a failure of its own for sides past
// the signed 32-bit range or sizes in points that are not finite. Caller holds PDFIUM_LOCK.
std::expected<pdf::FPDF_PAGEOBJECT, pdf::PdfFailure> image_object_from_rgba(pdf::FPDF_DOCUMENT document,
                                                                            const RgbaPixels& pixels, float width_pt,
                                                                            float height_pt,
                                                                            const pdf::PdfiumLock& lock);

// A copy of the pixels whose every alpha is scaled by `opacity` (clamped to 0..1, not a number counting as
// 0; halves rounded away from zero). Opacity 1 or more copies them unchanged.
std::vector<std::uint8_t> with_opacity(std::span<const std::uint8_t> rgba, float opacity);

// Puts one stamp on its output page: the image `stamp.width` of the shown page wide (at least 1 point), its
// height from the image's aspect ratio, made transparent by `stamp.opacity`, turned clockwise as the reader
// sees it by `stamp.rotation_deg`, its upright box's lower-left corner at (`x`, `y`) of the shown page.
// The plan engine passes the pixels of the signature-library image the stamp names. Caller holds
// PDFIUM_LOCK. Errors: Malformed "повреждённое изображение подписи" for fewer bytes than width x 4 x height;
// Malformed for a position that is not finite; the layer's failures through core_error_from_pdfium (a page
// the document lacks, a page number past the signed 32-bit range among them).
// With `overlay` the page is left as it is and the stamp goes into `overlay->overlays` as a placement of
// its picture `overlay->picture` (the image with the stamp's opacity), for the save to draw.
struct StampOverlay {
  PageOverlays* overlays = nullptr;
  std::size_t picture = 0;
  const PageFrames* frames = nullptr;  // a page whose frame is known here is not loaded
};
Status place_signature_image(pdf::PdfDocument& document, const Stamp& stamp, const RgbaPixels& image,
                             const pdf::PdfiumLock& lock, const StampOverlay* overlay = nullptr);

}  // namespace quorvan::core
