#include "pdf-core/pdf/pdf_failure.h"

#include "pdf-core/pdf/pdfium_api.h"

namespace quorvan::core::pdf {
namespace {

const char* code_name(unsigned long code) {
  switch (code) {
    case 2: return "FileError";
    case 3: return "FormatError";
    case 4: return "PasswordError";
    case 5: return "SecurityError";
    case 6: return "PageError";
    default: return "Unknown";
  }
}

}  // namespace

PdfFailure pdfium_code_failure(unsigned long code) {
  if (code < 1 || code > 6) code = 1;
  return {"PdfiumLibraryInternalError", {code_name(code)}, code};
}

PdfFailure last_error(const PdfiumLock& lock) { return pdfium_code_failure(api(lock).FPDF_GetLastError()); }

PdfFailure failure(std::string name, std::vector<std::string> details) {
  return {std::move(name), std::move(details), std::nullopt};
}

std::string describe(const PdfFailure& f) {
  if (f.details.empty()) return f.name;
  std::string out = f.name + "(\n";
  for (const auto& d : f.details) out += "    " + d + ",\n";
  out += ")";
  return out;
}

CoreError core_error_from_pdfium(const PdfFailure& f) {
  if (f.code == 3u) return CoreError::malformed("PDFium не смог разобрать структуру документа");
  if (f.code == 4u) return CoreError::password_required();
  return CoreError::pdfium(describe(f));
}

CoreError core_error_pdfium(const PdfFailure& f) { return CoreError::pdfium(describe(f)); }

}  // namespace quorvan::core::pdf
