/*
 * Holds one process-wide hook, asks it about steps by name and makes the error for a failed one.
 */
#include "pdf-core/plan/fault_hook.h"

#include <string>
#include <utility>

#include "pdf-core/pdf/pdf_failure.h"

namespace quorvan::plan {
namespace {
FaultHook& hook() {
  static FaultHook h;
  return h;
}
}  // namespace

void set_fault_hook_for_test(FaultHook h) { hook() = std::move(h); }

bool fault_at(std::string_view step) {
  const FaultHook& h = hook();
  // Calling an empty std::function throws, so the hook is tested first.
  return h && h(step);
}

core::CoreError injected_fault(std::string_view step) {
  return core::pdf::core_error_pdfium(core::pdf::failure("InjectedFault", {std::string(step)}));
}

}  // namespace quorvan::plan
