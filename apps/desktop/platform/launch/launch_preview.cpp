#include "apps/desktop/platform/launch/launch_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/io/safe_replace.h"
#include "base/io/whole_file.h"
#include "base/json/json_write.h"

template <>
struct quorvan::json::Fields<quorvan::platform::ColumnPlace> {
  using T = quorvan::platform::ColumnPlace;
  static constexpr auto list =
      std::make_tuple(field("left", &T::left), field("top", &T::top), field("right", &T::right),
                      field("bottom", &T::bottom), field("background", &T::background), field("fits", &T::fits));
};

namespace quorvan::platform {

namespace {

// The page column's own layout (page/layout.ts): the gap above a page, the margin a fitted page keeps and the
// least room it is given.
constexpr double kPageGap = 24;
constexpr double kFitMargin = 48;
constexpr double kMinSpace = 60;
// A sheet the page drew further than this from the computed box would jump at the hand-over.
constexpr double kFitTolerance = 1.5;
constexpr int kMaxInset = 100'000;

// "rgb(r, g, b)" or "rgba(r, g, b, a)", as a computed style gives it.
std::optional<std::uint32_t> css_rgb(const std::string& text) {
  unsigned r = 0, g = 0, b = 0;
  if (std::sscanf(text.c_str(), "rgb(%u, %u, %u)", &r, &g, &b) != 3 &&
      std::sscanf(text.c_str(), "rgba(%u, %u, %u", &r, &g, &b) != 3)
    return std::nullopt;
  if (r > 255 || g > 255 || b > 255) return std::nullopt;
  return (r << 16) | (g << 8) | b;
}

std::optional<double> number_at(const nlohmann::json& box, const char* key) {
  auto it = box.find(key);
  if (it == box.end() || !it->is_number()) return std::nullopt;
  double v = it->get<double>();
  return std::isfinite(v) ? std::optional(v) : std::nullopt;
}

// The page's bitmap widths (page/region.ts): a whole page is rendered at the first step at least as wide
// as its sheet; wider sheets take another road, and the preview renders them at their own width.
constexpr unsigned kWidthSteps[] = {300, 450, 675, 1000, 1400, 1700, 2000};

// `.page-paper`'s box-shadow layers: a blur of radius r is a Gaussian of deviation r / 2.
struct ShadowLayer {
  double dy, blur, alpha;
};
constexpr ShadowLayer kShadowLayers[] = {{1, 3, 0.25}, {4, 14, 0.12}};
static_assert(std::size(kShadowLayers) == 2, "SheetShadow keeps two layers' tables");

// The share of a blurred span [from, to] that falls on the pixel centred at `at`.
double blurred_span(double at, double from, double to, double sigma) {
  const double k = 1 / (sigma * std::sqrt(2.0));
  return 0.5 * (std::erf((at - from) * k) - std::erf((at - to) * k));
}

}  // namespace

SheetShadow::SheetShadow(int width, int height) {
  for (std::size_t i = 0; i < std::size(kShadowLayers); ++i) {
    const ShadowLayer& l = kShadowLayers[i];
    const double sigma = l.blur / 2;
    for (int x = -kSheetShadowReach; x < width + kSheetShadowReach; ++x)
      across_[i].push_back(blurred_span(x + 0.5, 0, width, sigma));
    for (int y = -kSheetShadowReach; y < height + kSheetShadowReach; ++y)
      down_[i].push_back(l.alpha * blurred_span(y + 0.5, l.dy, height + l.dy, sigma));
  }
}

double SheetShadow::alpha(int x, int y) const {
  const auto col = static_cast<std::size_t>(x + kSheetShadowReach),
             row = static_cast<std::size_t>(y + kSheetShadowReach);
  if (x < -kSheetShadowReach || y < -kSheetShadowReach || col >= across_[0].size() || row >= down_[0].size()) return 0;
  double clear = 1;
  for (std::size_t i = 0; i < std::size(across_); ++i) clear *= 1 - across_[i][col] * down_[i][row];
  return 1 - clear;
}

unsigned preview_bitmap_width(double css_width) {
  const auto sheet = static_cast<unsigned>(std::clamp(std::lround(css_width), 1L, 120'000L));
  for (unsigned step : kWidthSteps)
    if (step >= sheet) return step;
  return sheet;
}

ColumnPlace default_column_place() {
  // A new profile's page in the default window: the bars above (title, tabs, modes), the side column of
  // thumbnails on the left, the status bar below; the default theme's background.
  return ColumnPlace{.left = 110, .top = 114, .right = 0, .bottom = 37, .background = 0x4E4E4E, .fits = true};
}

std::optional<SheetBox> first_sheet_box(int view_width, int view_height, const ColumnPlace& column, double width_pt,
                                        double height_pt) {
  const double cw = view_width - column.left - column.right;
  const double ch = view_height - column.top - column.bottom;
  if (cw <= 0 || ch <= 0 || !(width_pt > 0) || !(height_pt > 0)) return std::nullopt;
  const double scale =
      std::min(std::max(cw - kFitMargin, kMinSpace) / width_pt, std::max(ch - kFitMargin, kMinSpace) / height_pt);
  SheetBox box;
  box.width = width_pt * scale;
  box.height = height_pt * scale;
  box.x = column.left + (cw - box.width) / 2;
  box.y = column.top + kPageGap;
  return box;
}

std::optional<ColumnPlace> parse_column_place(std::string_view text) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  ColumnPlace p;
  auto inset = [&](const char* key, int& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    auto v = it->get<long long>();
    if (v < 0 || v > kMaxInset) return false;
    out = static_cast<int>(v);
    return true;
  };
  if (!inset("left", p.left) || !inset("top", p.top) || !inset("right", p.right) || !inset("bottom", p.bottom))
    return std::nullopt;
  auto bg = j.find("background");
  auto fits = j.find("fits");
  if (bg == j.end() || !bg->is_number_unsigned() || bg->get<std::uint64_t>() > 0xFFFFFF || fits == j.end() ||
      !fits->is_boolean())
    return std::nullopt;
  p.background = bg->get<std::uint32_t>();
  p.fits = fits->get<bool>();
  return p;
}

std::string column_place_json(const ColumnPlace& place) { return json::to_text(place); }

std::optional<ColumnPlace> load_column_place(const std::filesystem::path& file) {
  auto text = base::read_whole_file(file);
  if (!text || text->size() > 64 * 1024) return std::nullopt;
  return parse_column_place(*text);
}

bool save_column_place(const std::filesystem::path& file, const ColumnPlace& place) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::string text = column_place_json(place);
  const std::span<const std::uint8_t> bytes{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
  return base::replace_file(file, bytes, 0666, base::AtLink::Replace).has_value();
}

std::optional<ColumnPlace> column_place_of_report(std::string_view report, int view_width, int view_height,
                                                  double width_pt, double height_pt) {
  auto j = nlohmann::json::parse(report, nullptr, false);
  if (!j.is_object() || !j.contains("column") || !j["column"].is_object() || !j.contains("background") ||
      !j["background"].is_string())
    return std::nullopt;
  const auto& c = j["column"];
  auto x = number_at(c, "x"), y = number_at(c, "y"), w = number_at(c, "width"), h = number_at(c, "height");
  auto bg = css_rgb(j["background"].get<std::string>());
  if (!x || !y || !w || !h || !bg) return std::nullopt;
  ColumnPlace p;
  p.left = static_cast<int>(std::lround(*x));
  p.top = static_cast<int>(std::lround(*y));
  p.right = static_cast<int>(std::lround(view_width - *x - *w));
  p.bottom = static_cast<int>(std::lround(view_height - *y - *h));
  if (std::min({p.left, p.top, p.right, p.bottom}) < 0 || std::max({p.left, p.top, p.right, p.bottom}) > kMaxInset)
    return std::nullopt;
  p.background = *bg;
  // Where the sheet was drawn against where a preview would put it.
  if (!j.contains("sheet") || !j["sheet"].is_object()) return std::nullopt;
  const auto& s = j["sheet"];
  auto sx = number_at(s, "x"), sy = number_at(s, "y"), sw = number_at(s, "width"), sh = number_at(s, "height");
  if (!sx || !sy || !sw || !sh) return std::nullopt;
  auto box = first_sheet_box(view_width, view_height, p, width_pt, height_pt);
  p.fits = box && std::abs(*sx - box->x) <= kFitTolerance && std::abs(*sy - box->y) <= kFitTolerance &&
           std::abs(*sw - box->width) <= kFitTolerance && std::abs(*sh - box->height) <= kFitTolerance;
  return p;
}

}  // namespace quorvan::platform
