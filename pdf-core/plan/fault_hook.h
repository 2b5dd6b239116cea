#pragma once
// A test-only hook consulted at each step of a save (plan read, composition, every phase, write, flush,
// move): when it answers true the step fails as if the system had refused it, or, for "lost byte", a write
// loses the byte in its middle unsaid. Unset in the program.

#include <functional>
#include <string_view>

#include "pdf-core/core_error.h"

namespace quorvan::plan {

using FaultHook = std::function<bool(std::string_view step)>;

// Replaces the hook (an empty function removes it). Not thread-safe: tests set it around one call.
void set_fault_hook_for_test(FaultHook hook);
// True when the hook asks `step` to fail.
bool fault_at(std::string_view step);
// How a step of the document work fails when the hook asks it to: Pdfium "InjectedFault" naming the step.
core::CoreError injected_fault(std::string_view step);

}  // namespace quorvan::plan
