/*
 * Passes each call on to one operation of core with its arguments unchanged; the two annotation
 * phases hand back that operation's Status as it is, so its error reaches the caller unaltered.
 */
#include "pdf-core/plan/engine_adapters.h"

#include "pdf-core/annotations.h"
#include "pdf-core/forms.h"

namespace quorvan::plan {

core::Status inks_phase(core::pdf::PdfDocument& output, const std::vector<Ink>& inks,
                        const core::pdf::PdfiumLock& lock) {
  return core::add_ink_annotations(output, inks, lock);
}

core::Status callouts_phase(core::pdf::PdfDocument& output, const std::vector<Callout>& callouts,
                            const core::pdf::PdfiumLock& lock) {
  return core::add_freetext_annotations(output, callouts, lock);
}

void repair_button_states(std::string& saved) { core::fix_button_states(saved); }
bool button_states_left(const std::string& saved) { return core::button_states_unresolved(saved); }

}  // namespace quorvan::plan
