#pragma once
// Objects added to a page in edit mode (a text box, a picture) where the page's live edits are kept as
// changes of its content as read (live_content.h): the page's record is begun before the first object goes
// in, as a first live edit begins it, and counts the objects added after the ones it read. PDFium draws and
// edits the added objects in its own page; the save takes its drawing of them alone and writes it after the
// page's own content (added_objects_write.h), so the page's colours, layers and text stay as read.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "pdf-core/document/owned_document.h"
#include "pdf-core/editing/added_objects_write.h"
#include "pdf-core/editing/live_view.h"
#include "pdf-core/pdf/handles.h"
#include "pdf-core/pdfium_lock.h"

namespace quorvan::core {

// An object is about to be added to page `index` (`page`, loaded, does not hold it yet): its record is begun
// where it has none (fallen where the page was edited before by other means), and counts the object; the
// window draws PDFium's page from then on. Caller holds PDFIUM_LOCK.
void live_content_adds(OwnedDocument& doc, std::uint32_t index, const pdf::Page& page, const pdf::PdfiumLock& lock);

// What the save needs to write page `index`'s added objects beside `content`, the page's own content as the
// save writes it: PDFium's objects of the page once the `deleted` ones go, and where the added ones begin.
// None where the page's record holds no added object that stays, or PDFium's objects are no longer the ones
// recorded. Caller holds PDFIUM_LOCK.
std::optional<AddedObjects> added_objects_of(OwnedDocument& doc, std::uint32_t index,
                                             const std::set<std::uint32_t>& deleted, const std::string& content,
                                             const pdf::PdfiumLock& lock);

// A one-page PDF of PDFium's page `index` as it draws it now; none where PDFium cannot copy the page out.
// Caller holds PDFIUM_LOCK.
std::optional<std::string> pdfium_page_copy(OwnedDocument& doc, std::uint32_t index, const pdf::PdfiumLock& lock);

// The objects added to page `index` as PDFium draws them now, to go after `content`, the page's own content
// as the window draws it: a one-page PDF of PDFium's page and its objects. None where added_objects_of gives
// none or PDFium cannot copy the page out. Caller holds PDFIUM_LOCK.
std::optional<AddedDrawing> added_drawing_of(OwnedDocument& doc, std::uint32_t index, const std::string& content,
                                             const pdf::PdfiumLock& lock);

}  // namespace quorvan::core
