#pragma once
// Saving a document into memory: the whole file as PDFium writes it, as bytes.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pdf-core/core_error.h"
#include "pdf-core/pdf/document.h"
#include "pdf-core/pdfium_lock.h"

namespace quorvan::core {

// Where a save goes, one block at a time as PDFium writes it; a failure ends the save with that error.
using ByteSink = std::function<Status(std::string_view block)>;

// PDFium's save of `document` into `sink`: FPDF_SaveWithVersion with `version`, else FPDF_SaveAsCopy, each
// with `flags` (1: an incremental update). The sink's failure first, else a refused save as PDFium's
// unknown error. Caller holds PDFIUM_LOCK.
Status save_into(pdf::FPDF_DOCUMENT document, std::optional<int> version, pdf::FPDF_DWORD flags, const ByteSink& sink,
                 const pdf::PdfiumLock& lock);

// A complete file (never an incremental update): with the document's output version when it carries one
// (FPDF_SaveWithVersion), as a plain copy otherwise (FPDF_SaveAsCopy). Caller holds PDFIUM_LOCK; the
// bytes belong to the caller. A refused save is PDFium's unknown error through core_error_from_pdfium.
Result<std::string> save_to_bytes(const pdf::PdfDocument& document, const pdf::PdfiumLock& lock);
// The same for a bare PDFium document and an explicit version (10..17 for PDF 1.0..1.7, 20 for 2.0).
Result<std::string> save_to_bytes(pdf::FPDF_DOCUMENT document, std::optional<int> version, const pdf::PdfiumLock& lock);

}  // namespace quorvan::core
