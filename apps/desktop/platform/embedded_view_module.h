#pragma once
// The web-view module the program carries (view_module.h), as one read-only byte block.

#include <cstdint>
#include <span>

namespace quorvan::platform {

std::span<const std::uint8_t> embedded_view_module();

}  // namespace quorvan::platform
