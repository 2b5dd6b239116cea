#pragma once
// Big-endian numbers in a byte buffer (font tables, PNG chunks). The caller checks the bounds first.

#include <cstdint>
#include <span>

namespace quorvan::base {

inline std::uint16_t be16(std::span<const std::uint8_t> b, std::uint64_t at) {
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

inline std::uint32_t be32(std::span<const std::uint8_t> b, std::uint64_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         std::uint32_t{b[at + 3]};
}

}  // namespace quorvan::base
