#pragma once
// The text layer of a page: its text cut into runs (one per text rectangle PDFium gives), and the
// replacement of control characters by what their glyphs look like.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json_write.h"
#include "pdf-core/core_error.h"
#include "pdf-core/document/document_registry.h"
#include "pdf-core/pdf/handles.h"
#include "pdf-core/pdf/pdfium_lock.h"

namespace quorvan::core {

// A page's text page; closed (with PDFIUM_LOCK held) before the page it was loaded from.
using LoadedTextPage = pdf::TextPage;
inline LoadedTextPage load_text_page(pdf::FPDF_PAGE page, const pdf::PdfiumLock& lock) {
  return LoadedTextPage(pdf::api(lock).FPDFText_LoadPage(page));
}

// One rectangle of a page's text, in points relative to the page's visible origin, unrotated page space.
struct TextRun {
  float x = 0, y = 0;
  float width = 0, height = 0;  // never negative
  std::string text;             // untrimmed, control characters replaced
};

inline constexpr std::size_t kMaxTextRuns = 4000;

// The page's runs in PDFium's rectangle order, blank ones left out, at most 4000. Takes PDFIUM_LOCK
// itself and reaches the page by the page access rule. A page whose text page PDFium refuses answers
// an empty list. Errors: NoSuchPage {page, page count}.
Result<std::vector<TextRun>> page_text_of(OwnedDocument& doc, std::uint32_t page);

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

template <>
struct quorvan::json::Fields<quorvan::core::TextRun> {
  using T = quorvan::core::TextRun;
  static constexpr auto list = std::make_tuple(field("x", &T::x), field("y", &T::y), field("width", &T::width),
                                               field("height", &T::height), field("text", &T::text));
};
