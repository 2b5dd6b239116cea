#pragma once
// Clearing what lies beneath a redaction cover, so that nothing under it survives in the saved file:
// the glyphs of text objects that lie under it go (cover_text.h), objects wholly
// beneath are removed, the covered pixels of images only partly beneath are painted over in the image
// data, and annotations and links wholly beneath are removed, with the pop-ups and replies that hang on
// them. Text or images inside a form object that the cover only partly overlaps cannot be cleared
// piecemeal: the cover is refused.

#include <cstdint>
#include <set>

#include "pdf-core/color.h"
#include "pdf-core/core_error.h"
#include "pdf-core/pdf/handles.h"
#include "pdf-core/pdfium_lock.h"
#include "pdf-core/pdf/text_rules.h"

namespace quorvan::core {

// The page is loaded by the caller and regenerated here; caller holds PDFIUM_LOCK. Unsupported from the
// Type3 guard or for a partly covered form object holding text or images; Pdfium for a refused call.
// `color` is the cover's own colour, painted into covered pixels. The marked-content numbers (MCIDs) of
// the objects the cover reaches go into `reached`, for the structure tree's texts (covered_structure.h).
Status clear_under_cover(pdf::FPDF_DOCUMENT doc, pdf::Page& page, const pdf::Rect& cover, Color color,
                         const pdf::PdfiumLock& lock, std::set<int>& reached);

// The MCIDs that the page's own objects carry. Caller holds PDFIUM_LOCK.
std::set<int> page_marked_content(pdf::Page& page, const pdf::PdfiumLock& lock);

// The message of a refused cover over a form object.
CoreError error_cover_over_form();

}  // namespace quorvan::core
