#pragma once
// Composing the pages of an output document: copying runs of pages in from open documents, and reducing a
// document to the pages a list keeps. Neither takes PDFIUM_LOCK: the caller holds it for the whole
// composition. Sources are never changed. Both keep the page-index record (page_index.h) true.

#include <cstdint>
#include <span>

#include "pdf-core/core_error.h"
#include "pdf-core/document/document_registry.h"
#include "pdf-core/pdf/document.h"
#include "pdf-core/pdfium_lock.h"

namespace quorvan::core {

// Copies the source's pages first .. first + count - 1 into `destination` so that they start at index `at`.
// count 0 does nothing. A run outside the source, a negative value or a refusal of PDFium is PDFium's
// unknown error (Pdfium); whatever PDFium left in the destination stays there for the caller to discard.
Status import_pages(pdf::PdfDocument& destination, OwnedDocument& source, std::int32_t first, std::int32_t count,
                    std::int32_t at, const pdf::PdfiumLock& lock);
// Copies the listed source pages, in the list's order, into `destination` starting at `at`, in one PDFium
// call, so that resources the pages share are copied once. A page listed twice would share its first copy's
// content objects, so callers list each page once.
// An empty list does nothing; an index outside the source is refused like the run above.
Status import_page_list(pdf::PdfDocument& destination, OwnedDocument& source, std::span<const std::int32_t> indices,
                        std::int32_t at, const pdf::PdfiumLock& lock);

// Rearranges the document so that its page order[i] comes to index i; `order` lists every page once. Refused
// while pages of the document are loaded through the page-index record, whose indices it would falsify.
Status arrange_pages(pdf::PdfDocument& document, std::span<const std::int32_t> order, const pdf::PdfiumLock& lock);

// Deletes every page whose index is not in `keep` (order and repeats of `keep` do not matter, indices the
// document lacks are ignored); the pages kept stay in their order. A page that cannot be loaded stops the
// walk with core_error_from_pdfium of the layer's failure; pages already deleted stay deleted.
Status delete_pages(pdf::PdfDocument& document, std::span<const std::int32_t> keep, const pdf::PdfiumLock& lock);

}  // namespace quorvan::core
