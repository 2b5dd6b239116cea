#pragma once
// Text set in a font that cannot draw a space, as TeX sets its lines: a TeX font has no space glyph, the gaps
// between words are positioning (adjustments in the TJ array that PDFium writes from the characters'
// positions), and readers take a gap for a space. The words are set without their white space and each
// character after the first is placed at its advance, a gap of an interword space put in where white space
// stood. The caller holds PDFIUM_LOCK.

#include <string_view>

#include "pdf-core/core_error.h"
#include "pdf-core/pdf/handles.h"
#include "pdf-core/pdfium_lock.h"

namespace quorvan::core {

// TeX's interword space of its Computer Modern fonts, a third of the size; wide enough that poppler and
// mupdf read a space in the gap.
inline constexpr float kInterwordSpaceEm = 1.0f / 3.0f;

// Whether the text object's font draws a space of some width (a tenth of the size at least).
bool draws_space(pdf::FPDF_PAGEOBJECT object, const pdf::PdfiumLock& lock);

// Sets `text` (UTF-8) on the text object as above: its words in the object's font, the gaps one interword
// space wide per run of white space, in the object's size. Pdfium when PDFium refuses the text or the
// positions (the object may then hold the words unplaced).
Status set_spaced_text(pdf::FPDF_PAGEOBJECT object, std::string_view text, const pdf::PdfiumLock& lock);

}  // namespace quorvan::core
