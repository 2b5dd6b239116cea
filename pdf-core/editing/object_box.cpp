/*
 * Measures one object of an open document, holding the PDFium lock from the page read until
 * object_box_at has returned its box.
 */
#include "pdf-core/editing/object_box.h"

#include "pdf-core/document/owned_document.h"
#include "pdf-core/editing/object_edit.h"

namespace quorvan::core {

Result<ObjectBox> object_box_of(OwnedDocument& doc, std::uint32_t page, std::uint32_t object) {
  pdf::PdfiumLock lock;
  return read_page<ObjectBox>(doc, lock, page,
                              [&](const pdf::Page& loaded) { return object_box_at(loaded, object, lock); });
}

}  // namespace quorvan::core
