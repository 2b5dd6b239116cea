#include "pdf-core/syntax/raw_page_size.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "pdf-core/syntax/raw_pdf.h"

namespace quorvan::core::raw {
namespace {

struct Rect {
  float left, bottom, right, top;
  bool empty() const { return !(right > left && top > bottom); }
};

// Digits with at most one point and an optional sign; nothing else (no exponent, which PDF has not).
std::optional<float> plain_number(std::string_view t) {
  const bool plus = t.starts_with('+');
  if (plus) t.remove_prefix(1);  // which from_chars does not take
  std::size_t digits = 0, points = 0;
  for (std::size_t i = !plus && t.starts_with('-') ? 1 : 0; i < t.size(); ++i) {
    if (t[i] == '.')
      ++points;
    else if (t[i] >= '0' && t[i] <= '9')
      ++digits;
    else
      return std::nullopt;
  }
  if (digits == 0 || points > 1) return std::nullopt;
  float v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

// A box of four plain numbers, its corners put in order; none for any other text or an empty box.
std::optional<Rect> box_of(std::string_view text) {
  auto items = array_items(text);
  if (!items || items->size() != 4) return std::nullopt;
  float v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    auto n = plain_number((*items)[i]);
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  Rect r{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
  if (r.empty()) return std::nullopt;
  return r;
}

}  // namespace

std::optional<PageSize> page_size_of(const PageBoxes& b) {
  Rect shown{0, 0, 612, 792};
  if (!b.media.empty()) {
    auto media = box_of(b.media);
    if (!media) return std::nullopt;
    shown = *media;
  }
  if (!b.crop.empty()) {
    auto crop = box_of(b.crop);
    if (!crop) return std::nullopt;
    const Rect cut{std::max(crop->left, shown.left), std::max(crop->bottom, shown.bottom),
                   std::min(crop->right, shown.right), std::min(crop->top, shown.top)};
    if (cut.empty()) return std::nullopt;
    shown = cut;
  }
  const float w = shown.right - shown.left, h = shown.top - shown.bottom;
  if (quarters_of_rotate(b.rotate) % 2) return PageSize{h, w};
  return PageSize{w, h};
}

}  // namespace quorvan::core::raw
