#include "pdf-core/document/document_info.h"

#include "base/io/positional_file.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/document/page_geometry.h"
#include "pdf-core/document/rotation_scan.h"
#include "pdf-core/pdf/pdf_failure.h"

namespace quorvan::core {
namespace {

// The bytes PDFium itself reads: the open file (as it is now), or the source bytes.
bool scan_document_bytes(OwnedDocument& doc) {
  if (const pdf::FileReader* reader = doc.document.reader()) {
    // Positional reads: a file cut short meanwhile only reads short, which sends it down the slow road.
    auto file = base::PositionalFile::duplicate(reader->fd(), doc.byte_len);
    if (!file) return false;
    auto bytes = file->read_all();
    if (!bytes) return false;
    return scan_for_rotation(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  }
  return scan_for_rotation(doc.source_bytes.bytes);
}

}  // namespace

Result<DocumentInfo> document_info_of(OwnedDocument& doc) {
  int n;
  {
    pdf::PdfiumLock lock;
    n = doc.document.page_count(lock);
  }
  std::uint64_t divisor = n < 2 ? 1 : static_cast<std::uint64_t>(n);
  bool unturned = false;
  if (doc.byte_len / divisor <= kMaxScanBytesPerPage) unturned = scan_document_bytes(doc);

  pdf::PdfiumLock lock;
  n = doc.document.page_count(lock);
  DocumentInfo info;
  info.label = doc.label;
  info.byte_len = doc.byte_len;
  info.page_count = static_cast<std::uint32_t>(n);
  info.pages.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    pdf::FS_SIZEF size{};
    if (!pdf::api(lock).FPDF_GetPageSizeByIndexF(doc.document.get(), i, &size)) {
      return fail(pdf::core_error_from_pdfium(pdf::unknown_failure()));
    }
    std::uint16_t rotation = 0;
    if (!unturned) {
      pdf::Page page = pdf::load_page(doc.document.get(), i, lock);
      if (page) rotation = rotation_from_quarters(pdf::api(lock).FPDFPage_GetRotation(page.get()));
    }
    info.pages.push_back({static_cast<std::uint32_t>(i), std::max(size.width, 0.0f),
                          std::max(size.height, 0.0f), rotation});
  }
  return info;
}

}  // namespace quorvan::core
