#include "pdf-core/plan/fault_hook.h"

#include <utility>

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
  return h && h(step);
}

}  // namespace quorvan::plan
