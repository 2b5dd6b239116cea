#pragma once
// Rendering whole pages and regions to RGBA bitmaps, with each document's four-page cache.

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "pdf-core/core_error.h"
#include "pdf-core/document/document_registry.h"

namespace quorvan::core {

struct WidthTarget {
  std::uint32_t width = 0;  // the whole page, this many pixels across (1..16384)
};

struct RegionTarget {
  std::uint32_t full_width = 0;         // the page rendered this wide (1..1,000,000)
  std::int32_t x = 0, y = 0;            // top-left corner of the region, in pixels of that rendering
  std::uint32_t width = 0, height = 0;  // 1..16384 each
  std::uint32_t outside = 0x00000000;   // ARGB of the part beyond the page (transparent unless asked)
};

using RenderTarget = std::variant<WidthTarget, RegionTarget>;

// The answer the page receives: width and height as little-endian 32-bit numbers, then
// width x height x 4 bytes R, G, B, A, top row first, no padding. Built in place, so the command
// sends these bytes as they are; once sent, they go back to render_buffers() for the next render.
struct RenderedBitmap {
  std::string bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  const unsigned char* pixels() const { return reinterpret_cast<const unsigned char*>(bytes.data()) + 8; }
  std::size_t pixel_bytes() const { return bytes.size() - 8; }
};

inline constexpr std::uint32_t kMaxRenderSide = 16384;
inline constexpr std::uint32_t kMaxFullWidth = 1000000;
// A whole page's height follows its aspect; these bound what one bitmap may be. The page road asks at
// most 16 M pixels at once (larger pages go by region) and a snapshot at most 4000 pixels across; the
// bound, a widest bitmap of a 2:1 page (16384 x 8192, 512 MB), leaves room for both, and a tall narrow
// page may be as tall as it likes within it.
inline constexpr std::uint32_t kMaxRenderHeight = 1u << 20;
inline constexpr std::uint64_t kMaxRenderPixels = std::uint64_t{16384} * 8192;
inline constexpr std::size_t kPageCacheSize = 4;

// Takes PDFIUM_LOCK and the document's page-cache lock; the caller holds only the registry lock. The
// annotations at `hidden` of the page's /Annots are left out of this drawing (hidden_annots.h).
Result<RenderedBitmap> render_page_bitmap(OwnedDocument& doc, std::uint32_t index, const RenderTarget& target,
                                          std::span<const std::uint32_t> hidden = {});

// round() half away from zero, saturating into int32 (not a number gives 0).
std::int32_t saturating_round(float v);

}  // namespace quorvan::core
