#pragma once
// The PDFium load of a document whose open answered from the file's own bytes: it runs on a thread of its own
// after the answer, and whatever reaches the document afterwards waits for it first (DocumentRegistry::get).

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "pdf-core/core_error.h"

namespace quorvan::core {

class PendingLoad {
 public:
  PendingLoad() = default;
  PendingLoad(const PendingLoad&) = delete;
  PendingLoad& operator=(const PendingLoad&) = delete;
  ~PendingLoad() { give_up(); }

  // Runs `load` on a thread of its own; at most once.
  void start(std::move_only_function<Status()> load);
  // The load's outcome once it has ended; nothing for a document that never had one.
  Status wait();
  // Waits for a load still running, and keeps one not yet begun from beginning. A read failed under PDFium's
  // parser mid-load trips its checks, so a running load is not cut short.
  void give_up();
  // Set once the load is given up; a load that has not begun then does nothing.
  const std::atomic<bool>* stop_flag() const { return &stop_; }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::thread thread_;
  Status outcome_;
};

}  // namespace quorvan::core
