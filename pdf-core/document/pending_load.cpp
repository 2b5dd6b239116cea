#include "pdf-core/document/pending_load.h"

#include <utility>

namespace quorvan::core {

void PendingLoad::start(std::move_only_function<Status()> load) {
  std::lock_guard g(mutex_);
  thread_ = std::thread([this, load = std::move(load)]() mutable { outcome_ = load(); });
}

Status PendingLoad::wait() {
  std::lock_guard g(mutex_);
  if (thread_.joinable()) thread_.join();
  return outcome_;
}

void PendingLoad::give_up() {
  stop_ = true;
  (void)wait();  // its outcome no longer matters: the document goes
}

}  // namespace quorvan::core
