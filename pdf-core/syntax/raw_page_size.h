#pragma once
// A page's size as shown, worked out from its boxes and turn as read from the file's bytes (raw_page_boxes.h),
// so that the open can answer without PDFium having loaded the file.

#include <optional>

#include "pdf-core/syntax/raw_page_boxes.h"

namespace quorvan::core::raw {

struct PageSize {
  float width_pt = 0;  // sides exchanged for a quarter or three-quarter turn
  float height_pt = 0;
};

// The size PDFium gives a page of `b`: its crop box within its media box (the letter size without a media box),
// turned. None where PDFium's reading is left to itself: a box that is not four plain decimal numbers, an empty
// box, a crop box outside the media box.
std::optional<PageSize> page_size_of(const PageBoxes& b);

}  // namespace quorvan::core::raw
