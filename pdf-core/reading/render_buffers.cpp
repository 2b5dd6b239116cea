/*
 * Hands out string allocations that earlier renders gave back, so that a render of a like size
 * need not allocate. The list is ordered newest first, and one mutex guards it in take, give_back
 * and kept_bytes.
 */
#include "pdf-core/reading/render_buffers.h"

#include <utility>

namespace quorvan::core {

std::string RenderBuffers::take(std::size_t size) {
  std::string out;
  {
    std::lock_guard g(mutex_);
    // One of the same size first; else the smallest that holds it without wasting more than its size again.
    std::size_t best = kept_.size();
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      const std::size_t cap = kept_[i].capacity();
      if (kept_[i].size() == size) {
        best = i;
        break;
      }
      // For 10 MiB, a buffer of up to about 20 MiB will do; one of 30 MiB is left for larger
      // renders.
      if (cap >= size && cap / 2 <= size && (best == kept_.size() || cap < kept_[best].capacity())) best = i;
    }
    if (best < kept_.size()) {
      out = std::move(kept_[best]);
      kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(best));
    }
  }
  // Within the capacity this neither moves nor clears the bytes.
  out.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
  return out;
}

void RenderBuffers::give_back(std::string bytes) {
  if (bytes.capacity() > kMaxKeptRenderBuffer || bytes.empty()) return;
  std::lock_guard g(mutex_);
  // One buffer per size: the newcomer replaces one of the same length.
  std::erase_if(kept_, [&](const std::string& k) { return k.size() == bytes.size(); });
  kept_.insert(kept_.begin(), std::move(bytes));
  std::size_t total = 0, keep = 0;
  // Counted from the newest: after one of 60 MiB, another of 40 MiB would pass the 96 MiB total,
  // so it and the older ones are freed.
  for (; keep < kept_.size() && keep < kKeptRenderBuffers; ++keep) {
    if (total + kept_[keep].capacity() > kMaxKeptRenderBytes) break;
    total += kept_[keep].capacity();
  }
  kept_.resize(keep);
}

std::size_t RenderBuffers::kept_bytes() const {
  std::lock_guard g(mutex_);
  std::size_t total = 0;
  for (const std::string& k : kept_) total += k.capacity();
  return total;
}

RenderBuffers& render_buffers() {
  static RenderBuffers buffers;
  return buffers;
}

}  // namespace quorvan::core
