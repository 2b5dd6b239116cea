#pragma once
// Ink and free-text annotations of an edit plan, made on its output document.
//
// Every annotation carries "CreationDate" and "M" (pdf_date.h), the print flag, and an appearance
// stream, so that other readers show it: an ink annotation also lists its strokes in /InkList; a free
// text annotation carries a default appearance (/DA) and an appearance that draws its box and its text
// (the glyph outlines of a font file, so the appearance needs no font resource); the save puts a font
// behind the name the /DA gives (annotation_fonts.h).
//
// Both functions expect the caller to hold PDFIUM_LOCK, work on a document that is in no registry, load
// each page only for one step and stop at the first failure; annotations made before it stay.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf-core/annotations/review_marks.h"
#include "pdf-core/core_error.h"
#include "pdf-core/document/page_geometry.h"
#include "pdf-core/pdf/document.h"
#include "pdf-core/pdfium_lock.h"
#include "pdf-core/annotations/annotation_records.h"

namespace quorvan::core {

// Text size, padding and line height of a callout's box, in points.
inline constexpr float kCalloutTextSize = 11.0f;
inline constexpr float kCalloutPadding = 2.5f;
inline constexpr float kCalloutLineHeight = 1.25f;
inline constexpr float kCalloutLeading = kCalloutTextSize * kCalloutLineHeight;
// A text box's size beyond this is not a text size; it is drawn at the callout size.
inline constexpr float kLargestTextBoxSize = 500.0f;

// round(clamp(opacity, 0, 1) x 255), halves away from zero; not a number gives 0.
std::uint8_t alpha_of(float opacity);

// One annotation per ink with at least one stroke of two or more points. Errors: Pdfium
// "PageIndexOutOfBounds" for a page the document lacks; Pdfium for every refused PDFium step
// (a negative width among them).
Status add_ink_annotations(pdf::PdfDocument& document, std::span<const Ink> inks, const pdf::PdfiumLock& lock);

// One free-text annotation per callout that has text or a tip, and an arrow (an ink annotation) after it
// when the tip lies at least a point outside the box. The text is drawn with `font_file` (TrueType or
// OpenType bytes; empty: PDFium's built-in Helvetica, Latin only). A box whose position is not a finite
// number fails with Malformed "у выноски неверное место на странице"; a tip that is not finite draws no
// arrow. A callout with `size_pt` is a typed text box: its text at that size, no frame. Other errors as
// for inks.
// `done` gets the place of every callout marked done.
Status add_freetext_annotations(pdf::PdfDocument& document, std::span<const Callout> callouts,
                                std::span<const std::uint8_t> font_file, const pdf::PdfiumLock& lock,
                                std::vector<ReviewMark>* done = nullptr);
// The same with the font of callout_font_file().
Status add_freetext_annotations(pdf::PdfDocument& document, std::span<const Callout> callouts,
                                const pdf::PdfiumLock& lock, std::vector<ReviewMark>* done = nullptr);

// A free-text annotation already on `page` given `contents` and drawn anew as a callout: its box, framed
// unless its default appearance gives a text size other than the callout size, and the text in the colour
// that appearance gives (black when it gives none). Errors: Pdfium for a refused step.
Status redraw_callout_text(pdf::FPDF_PAGE page, pdf::FPDF_ANNOTATION annot, std::string_view contents,
                           const pdf::PdfiumLock& lock);

// The bytes of an installed sans-serif font with Cyrillic letters for callout text (the system font
// scan, looked up once per process); empty when there is none. Takes no lock.
std::string callout_font_file();

// The page-space matrix (a b c d e f) that carries shown points of a page into unrotated page space.
struct ShownMatrix {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};
ShownMatrix shown_to_page_matrix(const PageGeometry& g);

}  // namespace quorvan::core
