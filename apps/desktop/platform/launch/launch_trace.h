#pragma once
// The launch's timeline: with QUORVAN_LAUNCH_TRACE set, each step of the start is written to standard
// error as "launch <ms since main> <step>", for finding what the first page waits on. With
// QUORVAN_LAUNCH_STARTED_NS (the steady clock's nanoseconds when the launcher started the process), the ms
// count from there instead.

#include <string_view>

namespace quorvan::platform {

// Marks the start of the clock (unless the launcher gave it); the first call of main.
void launch_trace_start();
// Writes one step and its detail; nothing without QUORVAN_LAUNCH_TRACE. Any thread.
void launch_mark(std::string_view step, std::string_view detail = {});

}  // namespace quorvan::platform
