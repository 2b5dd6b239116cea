#pragma once
// The edits a save draws into its output pages' content or boxes: signature stamps, markups and covers,
// page numbers and crop margins.
//
// Plain values. `page`, `from` and `to` are output pages (0-based, `to` inclusive). Places are fractions
// 0..1 of the page as shown, x from the left, y from the bottom; sizes and margins named `_pt` are in points.

#include <cstdint>
#include <string>

#include "pdf-core/color.h"

namespace quorvan::core {

struct Stamp {
  std::uint32_t signature = 0;  // id of an image in the signature library
  std::uint64_t page = 0;
  float x = 0;
  float y = 0;
  float width = 0;         // fraction of the shown width; the height follows from the image
  float rotation_deg = 0;  // clockwise, degrees
  float opacity = 0;
  bool operator==(const Stamp&) const = default;
};

enum class MarkupKind : std::uint8_t { Highlight, Underline, Strike, Cover };

struct Markup {
  MarkupKind kind = MarkupKind::Highlight;
  std::uint64_t page = 0;
  float x = 0;  // lower-left corner
  float y = 0;
  float width = 0;
  float height = 0;
  Color color{};
  float opacity = 0;
  bool operator==(const Markup&) const = default;
};

enum class NumberPlace : std::uint8_t { TopLeft, TopCenter, TopRight, BottomLeft, BottomCenter, BottomRight };

struct Numbering {
  NumberPlace place = NumberPlace::TopLeft;
  std::string format;       // "{n}" and "{всего}" are filled in
  std::uint32_t start = 0;  // the number printed on output page `from`
  std::uint64_t from = 0;
  std::uint64_t to = 0;  // inclusive
  float size_pt = 0;
  float margin_pt = 0;
  Color color{};
  bool operator==(const Numbering&) const = default;
};

struct Crop {
  float left = 0;  // margins as fractions of the shown page
  float right = 0;
  float top = 0;
  float bottom = 0;
  bool by_content = false;
  std::uint64_t from = 0;
  std::uint64_t to = 0;  // inclusive
  bool operator==(const Crop&) const = default;
};

}  // namespace quorvan::core
