#pragma once
// A processed signature picture as the signature library holds it and a stamp places it.

#include <cstdint>
#include <vector>

namespace quorvan::core {

struct SignatureImage {
  std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, R G B A, rows from the top, no padding
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float ink_coverage = 0;  // share of mostly opaque pixels
};

}  // namespace quorvan::core
