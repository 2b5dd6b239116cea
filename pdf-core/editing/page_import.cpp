/*
 * Copies, reorders and deletes pages through PDFium and tells the page-index record about each
 * insertion and deletion. A run of pages is expanded into an index list and takes the same path as
 * a list. Arguments are checked before PDFium changes anything, while deletion goes page by page
 * and can stop part way.
 */
#include "pdf-core/editing/page_import.h"

#include <unordered_set>
#include <vector>

#include "pdf-core/document/owned_document.h"
#include "pdf-core/document/page_index.h"
#include "pdf-core/pdf/pdf_failure.h"

namespace quorvan::core {

Status import_page_list(pdf::PdfDocument& destination, OwnedDocument& source, std::span<const std::int32_t> indices,
                        std::int32_t at, const pdf::PdfiumLock& lock) {
  if (indices.empty()) return {};
  auto refused = [] { return fail(pdf::pdfium_refused()); };
  if (!destination || !source.document || at < 0) return refused();
  const int have = source.document.page_count(lock);
  for (std::int32_t i : indices) {
    // The whole list is checked before the import, so one bad index leaves the destination
    // untouched.
    if (i < 0 || i >= have) return refused();
  }
  const std::vector<int> list(indices.begin(), indices.end());
  if (!pdf::api(lock).FPDF_ImportPagesByIndex(destination.get(), source.document.get(), list.data(),
                                              static_cast<unsigned long>(list.size()), at)) {
    return refused();
  }
  // Recorded only after PDFium succeeds, since later pages have moved up by then: 3 pages imported
  // at 2 turn the old page 2 into page 5.
  record_pages_inserted(destination.get(), at, static_cast<int>(list.size()));
  return {};
}

Status import_pages(pdf::PdfDocument& destination, OwnedDocument& source, std::int32_t first, std::int32_t count,
                    std::int32_t at, const pdf::PdfiumLock& lock) {
  if (count == 0) return {};
  // An empty index list would make PDFium import every page, so a negative count never reaches it.
  std::int32_t end = 0;
  // The sum is checked for overflow, as first 2147483647 with count 1 would wrap; whether the run
  // ends inside the source is left to import_page_list.
  if (count < 0 || first < 0 || __builtin_add_overflow(first, count, &end)) return fail(pdf::pdfium_refused());
  std::vector<std::int32_t> indices;
  indices.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = first; i < end; ++i) indices.push_back(i);
  return import_page_list(destination, source, indices, at, lock);
}

Status arrange_pages(pdf::PdfDocument& document, std::span<const std::int32_t> order, const pdf::PdfiumLock& lock) {
  const int n = document.page_count(lock);
  if (order.size() != static_cast<std::size_t>(n)) return fail(pdf::pdfium_refused());
  bool same = true;
  for (std::size_t i = 0; i < order.size(); ++i) same = same && order[i] == static_cast<std::int32_t>(i);
  // Returns before the check for loaded pages, because an unchanged order falsifies no index.
  if (same) return {};
  if (recorded_page_count(document.get()) != 0) return fail(pdf::pdfium_refused());
  const std::vector<int> list(order.begin(), order.end());
  // With all pages listed and 0 as the target, the list is the entire new order: {2, 0, 1} puts
  // the old page 2 first.
  if (!pdf::api(lock).FPDF_MovePages(document.get(), list.data(), static_cast<unsigned long>(list.size()), 0)) {
    return fail(pdf::pdfium_refused());
  }
  return {};
}

Status delete_pages(pdf::PdfDocument& document, std::span<const std::int32_t> keep, const pdf::PdfiumLock& lock) {
  const int n = document.page_count(lock);
  if (n == 0) return {};
  const std::unordered_set<std::int32_t> kept(keep.begin(), keep.end());
  // From the last page down, so the pages still to be visited keep their indices.
  for (int i = n - 1; i >= 0; --i) {
    // With 4 pages and keep {0, 2}, pages 3 and then 1 go, and the old page 2 ends at index 1.
    if (kept.contains(i)) continue;
    IndexedPage page = load_indexed_page(document.get(), i, lock);
    if (!page) return fail(pdf::core_error_from_pdfium(pdf::unknown_failure()));
    std::optional<int> now = recorded_page_index(page);
    if (!now) return fail(pdf::core_error_from_pdfium(pdf::unknown_failure()));
    pdf::api(lock).FPDFPage_Delete(document.get(), *now);
    // Updated after each deletion, so a failure on a later page leaves the record matching the
    // pages already gone.
    record_page_deleted(page);
  }
  return {};
}

}  // namespace quorvan::core
