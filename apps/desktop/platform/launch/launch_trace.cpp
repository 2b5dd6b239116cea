/*
 * Prints launch steps to standard error, timed from one start kept in a record built on first use.
 */
#include "apps/desktop/platform/launch/launch_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "apps/desktop/platform/launch/launch_clock.h"

namespace quorvan::platform {

namespace {

using Clock = std::chrono::steady_clock;

struct Trace {
  bool on = std::getenv("QUORVAN_LAUNCH_TRACE") != nullptr;
  Clock::time_point start = launch_clock_start();
};

Trace& trace() {
  // Built once even if threads race here; later changes to the environment variable go unseen.
  static Trace t;
  return t;
}

}  // namespace

void launch_trace_start() { trace(); }

void launch_mark(std::string_view step, std::string_view detail) {
  const Trace& t = trace();
  if (!t.on) return;
  // Dividing by 1000.0 keeps the fraction: 12345 microseconds print as 12.3.
  auto ms = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t.start).count() / 1000.0;
  // The precisions bound the views, which need not end in a null.
  std::fprintf(stderr, "launch %8.1f %.*s %.*s\n", ms, static_cast<int>(step.size()), step.data(),
               static_cast<int>(detail.size()), detail.data());
}

}  // namespace quorvan::platform
