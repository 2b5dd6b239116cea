#pragma once
// Where a launch trace's clock starts, header-only so that the launch benchmark's WebKitGTK peer
// (bench/minimal_webview.cpp) counts from the same point as the program.

#include <chrono>
#include <cstdlib>

namespace quorvan::platform {

// The launcher's start of this process (QUORVAN_LAUNCH_STARTED_NS, nanoseconds on the steady clock) when it
// gives one, so that what comes before main (the loading of the program's libraries) counts; else now.
inline std::chrono::steady_clock::time_point launch_clock_start() {
  using Clock = std::chrono::steady_clock;
  const char* given = std::getenv("QUORVAN_LAUNCH_STARTED_NS");
  char* end = nullptr;
  const long long ns = given ? std::strtoll(given, &end, 10) : 0;
  if (!given || end == given || *end != '\0' || ns <= 0) return Clock::now();
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns)));
}

}  // namespace quorvan::platform
