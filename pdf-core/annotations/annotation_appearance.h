#pragma once
// The normal appearance of a markup annotation a save adds, so that every reader draws and prints it the
// same way rather than each building its own (or none). A translucent one sets its graphics state
// kTranslucentState first; its resource (the alpha, and for a highlight the Multiply blend that keeps the
// text under it black) is given after the save (markup_blending.h): PDFium's own state for the annotation's
// /CA is never applied, and readers draw the stream as it says.

#include <string>
#include <string_view>

#include "pdf-core/annotations/annotation_records.h"
#include "pdf-core/document/page_geometry.h"

namespace quorvan::core {

// The graphics-state resource a translucent appearance applies.
inline constexpr std::string_view kTranslucentState = "GS0";

// Content for an annotation of `kind` covering the shown rectangle (px, py, sw, sh) in points from the shown
// page's lower left corner, in `color`; the page's turn is applied, so the text is unrotated page space, as
// an appearance whose bounding box is the annotation's rectangle wants it. `translucent`: it applies
// kTranslucentState.
std::string annotation_appearance(AnnotationKind kind, const PageGeometry& g, float px, float py, float sw, float sh,
                                  const Color& color, bool translucent);

}  // namespace quorvan::core
