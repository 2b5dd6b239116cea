#pragma once
// The page-index record: for every PDFium document, the index at which each page loaded through
// `load_indexed_page` lives now, kept true across page imports and deletions, so that a loaded page can be
// deleted by the index it has at that moment. One process-wide lock guards the record; it is taken only for
// one look-up or update and never while PDFium is called.

#include <cstddef>
#include <optional>

#include "pdf-core/pdf/handles.h"
#include "pdf-core/pdfium_lock.h"

namespace quorvan::core {

// A loaded page known to the record. Dropping it forgets its entry and closes the page (the dropper holds
// PDFIUM_LOCK).
class IndexedPage {
 public:
  IndexedPage() = default;
  IndexedPage(IndexedPage&& o) noexcept;
  IndexedPage& operator=(IndexedPage&& o) noexcept;
  IndexedPage(const IndexedPage&) = delete;
  IndexedPage& operator=(const IndexedPage&) = delete;
  ~IndexedPage() { reset(); }

  pdf::Page& page() { return page_; }
  pdf::FPDF_PAGE get() const { return page_.get(); }
  pdf::FPDF_DOCUMENT document() const { return doc_; }
  explicit operator bool() const { return bool(page_); }
  void reset();

 private:
  friend IndexedPage load_indexed_page(pdf::FPDF_DOCUMENT, int, const pdf::PdfiumLock&);
  pdf::FPDF_DOCUMENT doc_ = nullptr;
  pdf::Page page_;
};

// Loads page `index` and records it; empty when PDFium cannot load it. Caller holds PDFIUM_LOCK.
IndexedPage load_indexed_page(pdf::FPDF_DOCUMENT doc, int index, const pdf::PdfiumLock& lock);
// The index the page lives at now; none when the record has forgotten it.
std::optional<int> recorded_page_index(const IndexedPage& page);
// After `count` pages were inserted at `at`: every recorded index at or after `at` grows by `count`.
void record_pages_inserted(pdf::FPDF_DOCUMENT doc, int at, int count);
// After the page was deleted from its document: its entry is forgotten, later indices shrink by one.
void record_page_deleted(const IndexedPage& page);
// How many loaded pages of `doc` the record holds.
std::size_t recorded_page_count(pdf::FPDF_DOCUMENT doc);

}  // namespace quorvan::core
