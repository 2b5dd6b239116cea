#pragma once
// A failed PDF layer call, and the two ways it becomes a CoreError.

#include <optional>
#include <string>
#include <vector>

#include "pdf-core/core_error.h"
#include "pdf-core/pdfium_lock.h"

namespace quorvan::core::pdf {

struct PdfFailure {
  std::string name;                   // e.g. "PdfiumLibraryInternalError"
  std::vector<std::string> details;   // one row each
  std::optional<unsigned long> code;  // PDFium's error code (1..6) when it carries one
};

// A failure carrying PDFium's code; codes outside 1..6 count as 1 (Unknown).
PdfFailure pdfium_code_failure(unsigned long code);
// PDFium's unknown error: what the layer reports for a failed call it does not ask PDFium about.
inline PdfFailure unknown_failure() { return pdfium_code_failure(1); }
// Reads FPDF_GetLastError at once.
PdfFailure last_error(const PdfiumLock&);
PdfFailure failure(std::string name, std::vector<std::string> details = {});

// The failure in a sentence, its details filled in: what the user reads, never the failure's name.
std::string describe(const PdfFailure& f);

// Format error -> Malformed, password error -> PasswordRequired, anything else -> Pdfium.
CoreError core_error_from_pdfium(const PdfFailure& f);
// Always Pdfium with the failure's text.
CoreError core_error_pdfium(const PdfFailure& f);
// A PDFium call answered failure without saying why.
inline CoreError pdfium_refused() { return core_error_pdfium(unknown_failure()); }

}  // namespace quorvan::core::pdf
