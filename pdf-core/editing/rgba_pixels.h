#pragma once
// Pixels as the picture and stamp placing take them.

#include <cstdint>
#include <span>

namespace quorvan::core {

// 8-bit pixels R, G, B, A in rows from the top, no row padding.
struct RgbaPixels {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace quorvan::core
