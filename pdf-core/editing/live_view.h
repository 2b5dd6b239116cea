#pragma once
// What the window draws of a page whose live edits are kept as changes of its content (live_content.h):
// PDFium's regenerated content would show spot, ICC and CMYK colours in its own RGB, so the page is drawn
// instead from a one-page PDF of it as read, whose content is the one the save writes, opened in PDFium
// beside the document. Its annotations come along for their looks alone (their links to the document's
// pages and fields cut).

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "pdf-core/document/document_registry.h"
#include "pdf-core/editing/added_objects_write.h"
#include "pdf-core/editing/content_ops.h"
#include "pdf-core/editing/regenerated_text.h"
#include "pdf-core/pdf/document.h"
#include "pdf-core/pdf/handles.h"
#include "pdf-core/pdfium_lock.h"

namespace quorvan::core {

// A one-page PDF of page `index` of `bytes` (read with `password`), unencrypted; none when qpdf cannot
// read or write it.
std::optional<std::string> one_page_copy(std::string_view bytes, const std::optional<std::string>& password,
                                         std::uint32_t index) noexcept;

// The page's drawing, open in PDFium. Closed under PDFIUM_LOCK, the page before its document.
struct LiveView {
  DocumentBytes bytes;
  pdf::PdfDocument document;
  pdf::Page page;
};

// What PDFium draws of the page beside its content: a one-page PDF of PDFium's page, the objects added to it
// (where any are), and its writing of the objects only it can write (regenerated_text.h).
struct AddedDrawing {
  std::string page;
  std::optional<AddedObjects> objects;
  RegeneratedObjects regenerated;
};

// The one-page PDF `base` with `content` as its page's content and the states of `added` and the font
// copies of `fonts` among its resources, open in PDFium; none when it cannot be made. With `drawn`, the added objects
// are drawn after that content and PDFium's writing put in its markers' places, as the save writes them
// (added_objects_write.h, regenerated_text.h). Caller holds PDFIUM_LOCK.
std::optional<LiveView> open_live_view(std::string_view base, const std::string& content,
                                       const std::map<std::string, ContentAlpha>& added,
                                       const std::map<std::string, FontCopy>& fonts, const pdf::PdfiumLock& lock,
                                       const AddedDrawing* drawn = nullptr);

}  // namespace quorvan::core
