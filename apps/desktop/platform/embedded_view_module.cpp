/*
 * Gives the module's bytes as a span whose length is the distance between the start symbol and the
 * end symbol.
 */
#include "apps/desktop/platform/embedded_view_module.h"

extern "C" const std::uint8_t quorvan_view_module_blob[];
extern "C" const std::uint8_t quorvan_view_module_blob_end[];

namespace quorvan::platform {

std::span<const std::uint8_t> embedded_view_module() {
  return {quorvan_view_module_blob, static_cast<std::size_t>(quorvan_view_module_blob_end - quorvan_view_module_blob)};
}

}  // namespace quorvan::platform
