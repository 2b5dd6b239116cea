/*
 * Reads the information entries and file version of an open document under one hold of
 * PDFIUM_LOCK. Each entry goes through the same lambda, which trims it and turns a failed read
 * into an empty text.
 */
#include "pdf-core/document/meta.h"

#include "base/text/unicode.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/pdfium_lock.h"
#include "pdf-core/pdf/read_text.h"
#include "pdf-core/pdf/rect.h"
#include "pdf-core/reading/reading_text.h"

namespace quorvan::core {

std::string version_text(std::optional<int> v) {
  if (!v || *v <= 0) return {};
  // PDFium reports the version as one number: 17 gives "1.7" and 20 gives "2.0".
  return std::to_string(*v / 10) + "." + std::to_string(*v % 10);
}

DocumentMeta document_meta_of(OwnedDocument& doc) {
  pdf::PdfiumLock lock;
  const auto doc_handle = doc.document.get();
  auto entry = [&](const char* tag) {
    auto text = pdf::read_utf16(
        [&](void* buf, unsigned long len) { return pdf::api(lock).FPDF_GetMetaText(doc_handle, tag, buf, len); });
    return text ? std::string(base::trim_white_space(*text)) : std::string();
  };
  DocumentMeta m;
  m.title = entry("Title");
  m.author = entry("Author");
  m.subject = entry("Subject");
  m.keywords = entry("Keywords");
  m.creator = entry("Creator");
  m.producer = entry("Producer");
  m.created = entry("CreationDate");
  m.modified = entry("ModDate");
  int v = 0;
  // A failed call is passed on as no version, so the untouched v is not read as one.
  m.version = version_text(pdf::api(lock).FPDF_GetFileVersion(doc_handle, &v) ? std::optional<int>(v) : std::nullopt);
  return m;
}

}  // namespace quorvan::core
