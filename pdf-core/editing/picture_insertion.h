#pragma once
// A picture placed on a page of an open document (the add_image command's page work).

#include <cstdint>

#include "pdf-core/core_error.h"
#include "pdf-core/document/document_registry.h"
#include "pdf-core/editing/rgba_pixels.h"
#include "pdf-core/pdfium_lock.h"

namespace quorvan::core {

// The pixels as a new image object `width` x `height` points large, its upper left corner at (x, y) of
// the page as shown (turned `turn_deg` further clockwise than its /Rotate), upright there, on top of page
// `page_index`; answers the new object's index. Errors: Malformed for a turn not a multiple of 90,
// NoSuchPage, Pdfium.
Result<std::uint32_t> insert_picture(OwnedDocument& doc, std::uint32_t page_index, const RgbaPixels& pixels, float x,
                                     float y, float width, float height, int turn_deg, const pdf::PdfiumLock& lock);

}  // namespace quorvan::core
