#pragma once
// The PDFium library the executable carries, as one read-only byte block. Only ever written out.

#include <cstdint>
#include <span>

namespace quorvan::platform {

std::span<const std::uint8_t> embedded_pdfium();

}  // namespace quorvan::platform
