#pragma once
// The normal appearance of a markup annotation a save adds, so that every reader draws and prints it the
// same way rather than each building its own (or none). Opacity is not drawn here: the annotation's /CA
// carries it.

#include <string>

#include "pdf-core/annotations/annotation_records.h"
#include "pdf-core/document/page_geometry.h"

namespace quorvan::core {

// Content for an annotation of `kind` covering the shown rectangle (px, py, sw, sh) in points from the shown
// page's lower left corner, in `color`; the page's turn is applied, so the text is unrotated page space, as
// an appearance whose bounding box is the annotation's rectangle wants it.
std::string annotation_appearance(AnnotationKind kind, const PageGeometry& g, float px, float py, float sw,
                                  float sh, const Color& color);

}  // namespace quorvan::core
