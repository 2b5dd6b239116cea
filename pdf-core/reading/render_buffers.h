#pragma once
// The bitmaps' memory kept between renders: a buffer of each size lately drawn stays allocated, its pages
// faulted in, and the next render of that size draws into it instead of into fresh memory. A render takes
// its buffer here; whoever sends the answer gives the bytes back once they are sent.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace quorvan::core {

inline constexpr std::size_t kKeptRenderBuffers = 4;
// A buffer larger than this (a rare huge render) is let go rather than kept.
inline constexpr std::size_t kMaxKeptRenderBuffer = 64u << 20;
inline constexpr std::size_t kMaxKeptRenderBytes = 96u << 20;

class RenderBuffers {
 public:
  // `size` bytes, their contents left over from an earlier render.
  std::string take(std::size_t size);
  // Kept for a later render; any string will do, its allocation is what is kept.
  void give_back(std::string bytes);
  // The bytes allocated in the buffers kept now.
  std::size_t kept_bytes() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> kept_;  // the last given back first
};

// The process's own, shared by every document.
RenderBuffers& render_buffers();

}  // namespace quorvan::core
