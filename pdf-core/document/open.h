#pragma once
// Opening documents: from a file (read through a reader) or from bytes. The PDF layer's side: open_layer.h.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pdf-core/core_error.h"
#include "pdf-core/document/document_registry.h"

namespace quorvan::core {

// Empty: "файл пустой"; no "%PDF-" within the first 1024 bytes: the signature text.
Status check_pdf_signature(std::string_view head);

// Takes PDFIUM_LOCK itself. `before_load`, when given, is handed the file's descriptor and length once the
// file is open and before PDFium reads it.
Result<std::unique_ptr<OwnedDocument>> open_document_file(
    const std::filesystem::path& path, const std::optional<std::string>& password,
    const std::function<void(int fd, std::uint64_t len)>& before_load = {});
// Takes PDFIUM_LOCK itself; opens without password.
Result<std::unique_ptr<OwnedDocument>> open_document_bytes(DocumentBytes bytes);

inline std::string label_of_source(const DocumentBytes& b) { return b.name; }
// The file name of the path as text (invalid bytes replaced), or the whole path when it has none.
std::string label_of_path(const std::filesystem::path& path);

}  // namespace quorvan::core
