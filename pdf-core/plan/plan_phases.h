#pragma once
// Phases 3 to 10 of the plan engine: object edits, markups and redaction covers, annotations, and the
// hand-offs of stamps to the document engine. Each expects the caller to hold PDFIUM_LOCK, loads the output
// pages it works on and closes them again, and stops at the first error.

#include <cstdint>
#include <vector>

#include "pdf-core/annotations.h"
#include "pdf-core/core_error.h"
#include "pdf-core/geometry.h"
#include "pdf-core/pdf/document.h"
#include "pdf-core/pdf/pdfium_lock.h"
#include "pdf-core/pdf/text_rules.h"
#include "pdf-core/plan/edit_plan.h"
#include "pdf-core/plan/plan_engine.h"

namespace quorvan::plan {

// A rectangle given in fractions of the page as shown, in unrotated page space; each side at least
// `min_side` points (also when the product is not a number).
core::pdf::Rect shown_to_page_rect(const core::PageGeometry& g, float x, float y, float width, float height,
                                   float min_side);
// The same with the shown size given in points (a note's fixed 20 x 20).
core::pdf::Rect shown_to_page_rect_pt(const core::PageGeometry& g, float x, float y, float sw, float sh);

// An opacity as the alpha byte of a colour, the rule the ink and callout annotations use too.
using core::alpha_of;

core::Status apply_object_edits(core::pdf::PdfDocument& output, const std::vector<ObjectEdit>& edits,
                                const core::pdf::PdfiumLock& lock);
core::Status apply_markups(core::pdf::PdfDocument& output, const std::vector<Markup>& markups,
                           const core::pdf::PdfiumLock& lock);
core::Status add_annotations(core::pdf::PdfDocument& output, const std::vector<Annotation>& annotations,
                             const core::pdf::PdfiumLock& lock);
core::Status place_stamps(core::pdf::PdfDocument& output, const std::vector<Stamp>& stamps,
                          const SignatureSet& signatures, const core::pdf::PdfiumLock& lock);

}  // namespace quorvan::plan
