/*
 * Label texts come from PDFium in two calls, one for the size and one for the UTF-16 text. The
 * radio variant first finds the widget's index in its group and then reads that option through the
 * general one.
 */
#include "pdf-core/forms/option_labels.h"

#include "pdf-core/pdf/read_text.h"

namespace quorvan::core {

std::optional<std::string> option_label(pdf::FPDF_FORMHANDLE form, pdf::FPDF_ANNOTATION a, int i,
                                        const pdf::PdfiumLock& lock) {
  const unsigned long need = pdf::api(lock).FPDFAnnot_GetOptionLabel(form, a, i, nullptr, 0);
  if (need == 0) return std::nullopt;
  // The size is in bytes and counts the two-byte UTF-16 terminator, so 2 means a label without
  // characters.
  if (need <= 2) return std::string();
  return pdf::read_utf16([&](unsigned char* buf, unsigned long len) {
    return pdf::api(lock).FPDFAnnot_GetOptionLabel(form, a, i, reinterpret_cast<pdf::FPDF_WCHAR*>(buf), len);
  });
}

std::optional<std::string> radio_label(pdf::FPDF_FORMHANDLE form, pdf::FPDF_ANNOTATION a, const pdf::PdfiumLock& lock) {
  const int count = pdf::api(lock).FPDFAnnot_GetOptionCount(form, a);
  const int index = pdf::api(lock).FPDFAnnot_GetFormControlIndex(form, a);
  if (count <= 0 || index < 0 || index >= count) return std::nullopt;
  auto label = option_label(form, a, index, lock);
  if (!label || label->empty()) return std::nullopt;
  return label;
}

}  // namespace quorvan::core
