#pragma once
// The text layer of a page as the engine reads it under PDFIUM_LOCK: the text page, the runs of a page
// already reached, and the control characters shown as their glyphs look. The engine's own.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf-core/pdf/handles.h"
#include "pdf-core/pdfium_lock.h"
#include "pdf-core/reading/text_runs.h"

namespace quorvan::core {

// A page's text page; closed (with PDFIUM_LOCK held) before the page it was loaded from.
using LoadedTextPage = pdf::TextPage;
inline LoadedTextPage load_text_page(pdf::FPDF_PAGE page, const pdf::PdfiumLock& lock) {
  return LoadedTextPage(pdf::api(lock).FPDFText_LoadPage(page));
}

// The runs of an already reached page. Caller holds PDFIUM_LOCK.
std::vector<TextRun> text_runs_of_page(pdf::FPDF_PAGE page, const pdf::PdfiumLock& lock);

// What the control character at text page index `index` stands for: a hyphen where PDFium marks one
// ending a line, U+FFFD when its glyph has real width and height, a space otherwise. Caller holds
// PDFIUM_LOCK.
char32_t control_char_shown(pdf::FPDF_TEXTPAGE text_page, int index, const pdf::PdfiumLock& lock);

// `text` with each control character (U+0000..U+001F, U+007F) replaced by one character: what
// control_char_shown makes of the text page's character `indices[k]` (k the character's position in
// `text`), a space when there is no k-th index or no box. Every other character
// is kept, so the result has exactly as many characters as `text`. Caller holds PDFIUM_LOCK.
std::string replace_control_chars(std::string_view text, std::span<const int> indices, pdf::FPDF_TEXTPAGE text_page,
                                  const pdf::PdfiumLock& lock);

}  // namespace quorvan::core
