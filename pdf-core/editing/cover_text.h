#pragma once
// The text of a page under a redaction cover: every glyph of the page's own text objects whose box
// reaches into the cover goes, the others stay where and as they were drawn.

#include <vector>

#include "pdf-core/core_error.h"
#include "pdf-core/pdf/handles.h"
#include "pdf-core/pdfium_lock.h"
#include "pdf-core/pdf/rect.h"

namespace quorvan::core {

// `objects` are text objects of `page` (not inside form objects) that the cover overlaps, in page order.
// An object none of whose glyphs lies under the cover is kept as it is, one all of whose glyphs do is
// removed, and any other is replaced, at its place in the page's order, by one text object for each glyph
// it keeps (same font, size, matrix, colours, render mode and marked content; PDFium's text objects
// cannot carry the spacing of the original string, so each glyph keeps its own origin). Answers the
// objects whose glyphs the text page does not reach, left as they were; those kept as they are go into
// `untouched`. Regenerating the content is the caller's. Caller holds PDFIUM_LOCK. Pdfium for a refused call.
Result<std::vector<pdf::FPDF_PAGEOBJECT>> cut_text_under_cover(pdf::FPDF_DOCUMENT doc, pdf::Page& page,
                                                               const std::vector<pdf::FPDF_PAGEOBJECT>& objects,
                                                               const pdf::Rect& cover, const pdf::PdfiumLock& lock,
                                                               std::vector<pdf::FPDF_PAGEOBJECT>& untouched);

// What a cover does to one text object when the page's content is changed in place (cover_content.h).
enum class TextReach {
  Untouched,  // no glyph of it lies under the cover
  Cut,        // its kept glyphs were added as objects of their own, at the page's end; its drawing goes
  Unreached,  // the text page reaches none of its glyphs: its drawing goes whole
};

// The same cut with every object of `objects` left on the page as it is: its fate, in the order of
// `objects`. The added glyph objects are new content, drawn after the page's own. Caller holds
// PDFIUM_LOCK. Pdfium for a refused call.
Result<std::vector<TextReach>> cut_text_beside(pdf::FPDF_DOCUMENT doc, pdf::Page& page,
                                               const std::vector<pdf::FPDF_PAGEOBJECT>& objects, const pdf::Rect& cover,
                                               const pdf::PdfiumLock& lock);

// Whether each of `objects` would be cut: some glyph of it under the cover, some outside. Nothing is changed.
// Caller holds PDFIUM_LOCK.
std::vector<bool> cut_leaves_glyphs(pdf::Page& page, const std::vector<pdf::FPDF_PAGEOBJECT>& objects,
                                    const pdf::Rect& cover, const pdf::PdfiumLock& lock);

}  // namespace quorvan::core
