#pragma once
// Opening into the PDF layer's document, the caller holding PDFIUM_LOCK: through a reader, from bytes, or
// new and empty. The engine's own; callers open through open.h.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "pdf-core/core_error.h"
#include "pdf-core/document/open.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/pdf/document.h"
#include "pdf-core/pdf/file_reader.h"
#include "pdf-core/pdfium_lock.h"

namespace quorvan::core {

// The file at `path` opened for PDFium and its signature checked; PDFium not asked yet.
Result<std::unique_ptr<pdf::FileReader>> open_checked_file(const std::filesystem::path& path);
// PDFium's load of the file `reader` reads, now. Takes PDFIUM_LOCK itself.
Result<std::unique_ptr<OwnedDocument>> load_file_now(std::unique_ptr<pdf::FileReader> reader,
                                                     const std::filesystem::path& path,
                                                     const std::optional<std::string>& password);
// The document of the file `reader` reads (without a password), PDFium's load of it started on a thread of its
// own (pending_load.h): for an open that answered from the file's own bytes.
std::unique_ptr<OwnedDocument> load_file_later(std::unique_ptr<pdf::FileReader> reader,
                                               const std::filesystem::path& path);

// The caller holds PDFIUM_LOCK and has had success from pdfium_status.
Result<LoadedPdf> open_with_reader(std::unique_ptr<pdf::FileReader> reader, std::string label, std::uint64_t byte_len,
                                   const std::optional<std::string>& password, const pdf::PdfiumLock& lock);
// `bytes` must outlive the document.
Result<LoadedPdf> open_from_bytes(const DocumentBytes& bytes, const std::optional<std::string>& password,
                                  const pdf::PdfiumLock& lock);
// The same for bytes without a name, read where they lie (a check of a written file copies no megabytes).
Result<LoadedPdf> open_from_memory(std::string_view bytes, const std::optional<std::string>& password,
                                   const pdf::PdfiumLock& lock);
// A new empty document that saves as PDF 1.7. Checks pdfium_status; the caller holds PDFIUM_LOCK.
Result<pdf::PdfDocument> new_document(const pdf::PdfiumLock& lock);

}  // namespace quorvan::core
