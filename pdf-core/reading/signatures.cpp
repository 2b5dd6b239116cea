/*
 * Lists a document's signatures from PDFium's own list first, and only when that is empty from a
 * qpdf reading of the bytes that opened_bytes_of gives. The two results are never merged. PDFium's
 * lock lives inside form_signatures_of alone, so it is already released when the second reading
 * starts.
 */
#include "pdf-core/reading/signatures.h"

#include "pdf-core/document/owned_document.h"
#include "pdf-core/pdfium_lock.h"
#include "pdf-core/pdf/read_text.h"
#include "pdf-core/reading/reading_text.h"
#include "pdf-core/reading/widget_signatures.h"

namespace quorvan::core {

namespace {

std::vector<SignatureInfo> form_signatures_of(OwnedDocument& doc) {
  pdf::PdfiumLock lock;
  const auto d = doc.document.get();
  std::vector<SignatureInfo> out;
  const int n = pdf::api(lock).FPDF_GetSignatureCount(d);
  for (int i = 0; i < n; ++i) {
    auto sig = pdf::api(lock).FPDF_GetSignatureObject(d, i);
    if (!sig) break;
    SignatureInfo info;
    info.reason = pdf::read_utf16(
        [&](void* buf, unsigned long len) { return pdf::api(lock).FPDFSignatureObj_GetReason(sig, buf, len); });
    // An empty reason counts as none, as it does in the widget reading.
    if (info.reason && info.reason->empty()) info.reason.reset();
    auto time = pdf::read_length_first<char>(
        [&](char* buf, unsigned long len) { return pdf::api(lock).FPDFSignatureObj_GetTime(sig, buf, len); });
    // A time that strict_zero_terminated refuses leaves signed_at unset; the signature is still
    // listed.
    if (time) info.signed_at = strict_zero_terminated(*time);
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace

std::vector<SignatureInfo> document_signatures_of(OwnedDocument& doc) {
  auto out = form_signatures_of(doc);
  if (!out.empty()) return out;
  auto bytes = opened_bytes_of(doc);
  if (!bytes) return out;
  return widget_signatures_in_bytes(*bytes, doc.password);
}

}  // namespace quorvan::core
