/*
 * Gives the library's bytes as a span between two external symbols; the end symbol marks one past
 * the last byte.
 */
#include "apps/desktop/platform/embedded_pdfium.h"

extern "C" const std::uint8_t quorvan_pdfium_blob[];
extern "C" const std::uint8_t quorvan_pdfium_blob_end[];

namespace quorvan::platform {

std::span<const std::uint8_t> embedded_pdfium() {
  return {quorvan_pdfium_blob, static_cast<std::size_t>(quorvan_pdfium_blob_end - quorvan_pdfium_blob)};
}

}  // namespace quorvan::platform
