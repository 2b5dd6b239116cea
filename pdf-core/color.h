#pragma once
// The colour of what the engine draws and reads back, as the page names it: red, green and blue bytes.

#include <array>
#include <cstdint>

namespace quorvan::core {

using Color = std::array<std::uint8_t, 3>;  // r, g, b

}  // namespace quorvan::core
