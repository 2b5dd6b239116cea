#pragma once
// Ink annotations drawn where their strokes are, also when their /Rect misses them.

#include "pdf-core/pdfium_lock.h"
#include "pdf-core/pdf/pdfium_types.h"

namespace quorvan::core {

// PDFium draws an Ink without an appearance of its own inside its /Rect only; poppler and mupdf draw its
// strokes wherever they lie. An Ink whose /Rect does not hold its points (plus half its line) gets a
// /Rect around them, before its appearance is made. Caller holds PDFIUM_LOCK.
void fit_ink_rects(pdf::FPDF_PAGE page, const pdf::PdfiumLock& lock);

}  // namespace quorvan::core
