#pragma once
// Opening documents: from a file (read through a reader), from bytes, or new and empty.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pdf-core/core_error.h"
#include "pdf-core/document/document_registry.h"

namespace quorvan::core {

// Empty: "файл пустой"; no "%PDF-" within the first 1024 bytes: the signature text.
Status check_pdf_signature(std::string_view head);

// Takes PDFIUM_LOCK itself.
Result<std::unique_ptr<OwnedDocument>> open_document_file(const std::filesystem::path& path,
                                                          const std::optional<std::string>& password);
// Takes PDFIUM_LOCK itself; opens without password.
Result<std::unique_ptr<OwnedDocument>> open_document_bytes(DocumentBytes bytes);

// The caller holds PDFIUM_LOCK and has had success from pdfium_status.
Result<LoadedPdf> open_with_reader(std::unique_ptr<pdf::FileReader> reader, std::string label,
                                   std::uint64_t byte_len, const std::optional<std::string>& password,
                                   const pdf::PdfiumLock& lock);
// `bytes` must outlive the document.
Result<LoadedPdf> open_from_bytes(const DocumentBytes& bytes, const std::optional<std::string>& password,
                                  const pdf::PdfiumLock& lock);
// A new empty document that saves as PDF 1.7. Checks pdfium_status; the caller holds PDFIUM_LOCK.
Result<pdf::PdfDocument> new_document(const pdf::PdfiumLock& lock);

inline std::string label_of_source(const DocumentBytes& b) { return b.name; }
// The file name of the path as text (invalid bytes replaced), or the whole path when it has none.
std::string label_of_path(const std::filesystem::path& path);

}  // namespace quorvan::core
