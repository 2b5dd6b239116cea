#pragma once
// The rectangle of page space every engine feature shares, with its normalisation and overlap.

#include <algorithm>

namespace quorvan::core::pdf {

struct Rect {
  float left = 0, bottom = 0, right = 0, top = 0;
};

// The smaller x is left, the smaller y is bottom.
inline Rect normalized(float x0, float y0, float x1, float y1) {
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// The two share some area (touching edges do not count).
inline bool overlaps(const Rect& a, const Rect& b) {
  return a.left < b.right && a.right > b.left && a.bottom < b.top && a.top > b.bottom;
}

}  // namespace quorvan::core::pdf
