#pragma once
// Page numbers, stamp pictures and crop boxes added to saved bytes: each page's own content stays as it was,
// wrapped in q/Q, and a content stream after it draws what was added. A picture is written once per file (one
// image with its soft mask) however many pages show it; the numbers share one Helvetica font, and pages whose
// additions read alike share one stream of them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf-core/pdf/pdfium_types.h"

namespace quorvan::core {

// One picture: 8-bit R, G, B, A rows from the top, the alpha as it is to be written (opacity applied).
struct OverlayPicture {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0, height = 0;
};

// A number printed on a page: its WinAnsi codes in Helvetica of `size_pt`, coloured `color`, drawn with
// the text matrix `matrix`.
struct OverlayText {
  std::uint64_t page = 0;
  std::string codes;
  float size_pt = 0;
  std::array<std::uint8_t, 3> color{};
  pdf::FS_MATRIX matrix{};
};

// Picture `picture` of the list drawn on a page in the unit square mapped by `matrix`.
struct OverlayPlacement {
  std::uint64_t page = 0;
  std::size_t picture = 0;
  pdf::FS_MATRIX matrix{};
};

// A page's new crop box, in default user space.
struct OverlayCrop {
  std::uint64_t page = 0;
  float left = 0, bottom = 0, right = 0, top = 0;
};

// What the crop, number and stamp phases leave to the save, in the order they are drawn (numbers, then stamps).
struct PageOverlays {
  std::vector<OverlayPicture> pictures;
  std::vector<OverlayText> texts;
  std::vector<OverlayPlacement> placements;
  std::vector<OverlayCrop> crops;
  bool empty() const { return texts.empty() && placements.empty() && crops.empty(); }
};

// `saved` with the overlays drawn on their pages; none when qpdf cannot read the bytes or finds other than
// `page_count` pages in them (the count of the writer's own page tree).
std::optional<std::string> with_page_overlays(std::string_view saved, const PageOverlays& overlays,
                                              std::uint64_t page_count,
                                              const std::optional<std::string>& password = std::nullopt);

// The same drawn as an update section after `saved` (qpdf_update.h), which keeps every object of `saved` as it
// is and writes again only the pages and resources the overlays change.
std::optional<std::string> page_overlays_update(std::string_view saved, const PageOverlays& overlays,
                                                std::uint64_t page_count);

}  // namespace quorvan::core
