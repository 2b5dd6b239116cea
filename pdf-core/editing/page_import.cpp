#include "pdf-core/editing/page_import.h"

#include <unordered_set>
#include <vector>

#include "pdf-core/document/page_index.h"
#include "pdf-core/pdf/pdf_failure.h"

namespace quorvan::core {

Status import_pages(pdf::PdfDocument& destination, OwnedDocument& source, std::int32_t first,
                    std::int32_t count, std::int32_t at, const pdf::PdfiumLock&) {
  if (count == 0) return {};
  auto refused = [] { return fail(pdf::pdfium_refused()); };
  if (!destination || !source.document) return refused();
  // An empty index list would make PDFium import every page, so a negative count never reaches it.
  std::int32_t end = 0;
  if (count < 0 || first < 0 || at < 0 || __builtin_add_overflow(first, count, &end)) return refused();
  std::vector<int> indices;
  indices.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = first; i < end; ++i) indices.push_back(i);
  if (!pdf::api().FPDF_ImportPagesByIndex(destination.get(), source.document.get(), indices.data(),
                                          static_cast<unsigned long>(indices.size()), at)) {
    return refused();
  }
  record_pages_inserted(destination.get(), at, count);
  return {};
}

Status delete_pages(pdf::PdfDocument& document, std::span<const std::int32_t> keep,
                    const pdf::PdfiumLock& lock) {
  const int n = document.page_count();
  if (n == 0) return {};
  const std::unordered_set<std::int32_t> kept(keep.begin(), keep.end());
  // From the last page down, so the pages still to be visited keep their indices.
  for (int i = n - 1; i >= 0; --i) {
    if (kept.contains(i)) continue;
    IndexedPage page = load_indexed_page(document.get(), i, lock);
    if (!page) return fail(pdf::core_error_from_pdfium(pdf::unknown_failure()));
    std::optional<int> now = recorded_page_index(page);
    if (!now) return fail(pdf::core_error_from_pdfium(pdf::unknown_failure()));
    pdf::api().FPDFPage_Delete(document.get(), *now);
    record_page_deleted(page);
  }
  return {};
}

}  // namespace quorvan::core
