#pragma once
// Work shared by a few threads: the caller's and `workers - 1` more, all joined before it returns.

#include <cstddef>
#include <thread>
#include <vector>

namespace quorvan::base {

// Runs `run(w)` for every w in [0, workers): w 0 on the calling thread, each other on a thread of its own.
template <class Run>
void run_on_workers(std::size_t workers, const Run& run) {
  std::vector<std::jthread> helpers;
  for (std::size_t w = 1; w < workers; ++w) helpers.emplace_back([&run, w] { run(w); });
  if (workers > 0) run(std::size_t{0});
}

}  // namespace quorvan::base
