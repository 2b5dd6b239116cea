#pragma once
// An object's box in page space, and the box of one object of an open document.

#include <cstdint>

#include "pdf-core/core_error.h"
#include "pdf-core/document/document_registry.h"

namespace quorvan::core {

// An object's box in page space: the four corners of its turned bounds for text and images, of its
// upright bounds for the other kinds, reduced to their smallest and largest x and y.
struct ObjectBox {
  float min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  float width() const { return max_x - min_x; }
  float height() const { return max_y - min_y; }
};

// The box of object `object` of page `page`. Takes PDFIUM_LOCK itself, page access rule. Errors:
// NoSuchPage, error_no_such_object past the page's last object, Pdfium when PDFium cannot give the bounds.
Result<ObjectBox> object_box_of(OwnedDocument& doc, std::uint32_t page, std::uint32_t object);

}  // namespace quorvan::core
