#pragma once
// An open document saved into memory, the whole file as PDFium writes it now.

#include <string>

#include "pdf-core/core_error.h"
#include "pdf-core/document/document_registry.h"
#include "pdf-core/pdfium_lock.h"

namespace quorvan::core {

// save_to_bytes of the document's own PDF layer document. Caller holds PDFIUM_LOCK.
Result<std::string> saved_bytes_of(const OwnedDocument& doc, const pdf::PdfiumLock& lock);

}  // namespace quorvan::core
