/*
 * Hands an open document's PDF layer to save_to_bytes and returns its bytes or error unchanged.
 */
#include "pdf-core/save/saved_bytes.h"

#include "pdf-core/document/owned_document.h"
#include "pdf-core/save/save_bytes.h"

namespace quorvan::core {

Result<std::string> saved_bytes_of(const OwnedDocument& doc, const pdf::PdfiumLock& lock) {
  return save_to_bytes(doc.document, lock);
}

}  // namespace quorvan::core
