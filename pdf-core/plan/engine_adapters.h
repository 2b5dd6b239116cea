#pragma once
// The plan engine's calls into engine operations that live in other files of the document engine, each
// behind one small function so the phases read the same whichever form those operations take.

#include <string>
#include <vector>

#include "pdf-core/core_error.h"
#include "pdf-core/pdf/document.h"
#include "pdf-core/pdf/pdfium_lock.h"
#include "pdf-core/plan/edit_plan.h"

namespace quorvan::plan {

// Phase 6 and 7: ink and free-text annotations.
core::Status inks_phase(core::pdf::PdfDocument& output, const std::vector<Ink>& inks,
                        const core::pdf::PdfiumLock& lock);
core::Status callouts_phase(core::pdf::PdfDocument& output, const std::vector<Callout>& callouts,
                            const core::pdf::PdfiumLock& lock);

// The button repair of saved bytes: string /AS and /V entries of buttons rewritten as names in place.
void repair_button_states(std::string& saved);
bool button_states_left(const std::string& saved);

}  // namespace quorvan::plan
