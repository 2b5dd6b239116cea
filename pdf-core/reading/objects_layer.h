#pragma once
// Page objects as the engine reads them under PDFIUM_LOCK: the upright box, the text source of a listing,
// one object's record, the test for text hidden inside form objects, the base font name. The engine's own.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf-core/document/page_geometry.h"
#include "pdf-core/pdf/handles.h"
#include "pdf-core/pdf/rect.h"
#include "pdf-core/pdfium_lock.h"
#include "pdf-core/reading/objects.h"
#include "pdf-core/reading/text_runs_layer.h"

namespace quorvan::core {

// The object box rule: the four corners of the turned bounds for text and image objects, of the
// upright bounds for other kinds, enclosed in the smallest upright rectangle. None when PDFium cannot
// give them. Caller holds PDFIUM_LOCK.
std::optional<pdf::Rect> object_upright_box(pdf::FPDF_PAGEOBJECT object, const pdf::PdfiumLock& lock);

// The text page of one page, for one listing: loaded at most once (a refusal is remembered, so a page
// whose text page cannot be made costs one attempt, not one per object), and the characters of each
// text object found in one pass over the page's characters. Lives inside the work on the page.
class PageTextSource {
 public:
  explicit PageTextSource(pdf::FPDF_PAGE page) : page_(page) {}
  // Null when PDFium refused the text page. Caller holds PDFIUM_LOCK.
  pdf::FPDF_TEXTPAGE get(const pdf::PdfiumLock& lock);
  // The text page's character indices that belong to `object`, in increasing order.
  std::span<const int> chars_of(pdf::FPDF_PAGEOBJECT object, const pdf::PdfiumLock& lock);
  // How many times a text page was loaded (for tests): 0 or 1.
  int loads() const { return loads_; }

 private:
  pdf::FPDF_PAGE page_;
  LoadedTextPage text_page_;
  bool tried_ = false;
  int loads_ = 0;
  std::optional<std::unordered_map<pdf::FPDF_PAGEOBJECT, std::vector<int>>> chars_;
};

// One object's record, or none when PDFium cannot give its bounds. Without full detail a text object
// gets neither its text nor colours, and `text` is not touched. With full detail a text object whose
// text page cannot be made has an empty text. Caller holds PDFIUM_LOCK; the object stays the page's.
std::optional<ObjectInfo> object_info_of(pdf::FPDF_PAGEOBJECT object, std::uint32_t index, bool full,
                                         PageTextSource& text, Point origin, const pdf::PdfiumLock& lock);

// Whether a form object placed on the page holds a text object whose box overlaps `rect` (page space,
// strict overlap), looking into nested forms that overlap it, down to depth 7. The children's turned
// corners are carried to page space through the matrices of the forms around them; a child whose corners
// cannot be read counts as overlapping. `for_cover` asks what a redaction cover cannot clear, for the
// page's question and the plan alike: images count too, and a form nested past the limit holds them.
// Caller holds PDFIUM_LOCK.
bool form_has_text_in_rect(pdf::FPDF_PAGEOBJECT object, const pdf::Rect& rect, std::uint8_t depth,
                           const pdf::PdfiumLock& lock, bool for_cover = false);

// The base font name of a text object's font as PDFium gives it (subset tag included); empty when
// there is none (Type3 fonts) or it is not valid UTF-8. Caller holds PDFIUM_LOCK.
std::string text_object_base_font(pdf::FPDF_PAGEOBJECT text_object, const pdf::PdfiumLock& lock);

}  // namespace quorvan::core
