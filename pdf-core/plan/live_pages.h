#pragma once
// The output pages a save writes from their sources' content as read, with their live edits made in it
// (live_content.h), instead of the content PDFium regenerated. A page goes so when its source page's record
// holds and the plan changes its objects only by deleting them. Covers and shapes drawn into such a page are
// made in that content too (markups.cpp), unless objects were added to it.

#include <cstdint>
#include <map>

#include "pdf-core/document/owned_document.h"
#include "pdf-core/editing/live_content_write.h"
#include "pdf-core/pdfium_lock.h"
#include "pdf-core/plan/edit_plan.h"

namespace quorvan::plan {

// Caller holds PDFIUM_LOCK. A source whose bytes cannot be read again gives no pages. Every other page with
// live edits is among the rebuilt ones, with the reason.
core::LivePages live_pages_of(const EditPlan& plan, const std::map<std::uint32_t, core::OwnedDocument*>& sources,
                              const core::pdf::PdfiumLock& lock);

}  // namespace quorvan::plan
