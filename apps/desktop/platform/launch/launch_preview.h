#pragma once
// While the web process starts, the window shows the first page of the command-line file natively, where the
// page's column will draw it at its start zoom (the whole page fitted), over the column's background. The
// page's own first painted page hands over ("pageShown"); no preview without a file the engine opened.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvan::platform {

// The first page of the document opened at start, as the page's open answers it.
struct LaunchPage {
  std::uint32_t doc_id = 0;
  double width_pt = 0, height_pt = 0;
};

// The page column inside the web view: its distances from the view's edges and its background, as the page
// reported them at the last launch (".launch-place.json" beside the window state).
struct ColumnPlace {
  int left = 0, top = 0, right = 0, bottom = 0;
  std::uint32_t background = 0;  // 0xRRGGBB
  // The page drew its first page where first_sheet_box puts it (not so in the two-page layout): else no preview.
  bool fits = true;
};

struct SheetBox {
  double x = 0, y = 0, width = 0, height = 0;
};

// The default page's column in a new profile: below the bars, beside the side column.
ColumnPlace default_column_place();

std::optional<ColumnPlace> parse_column_place(std::string_view json);
std::string column_place_json(const ColumnPlace& place);
std::optional<ColumnPlace> load_column_place(const std::filesystem::path& file);
bool save_column_place(const std::filesystem::path& file, const ColumnPlace& place);

// The place the page reported at its first painted page (its JSON: the column's inner box in the view and its
// computed background, the sheet's box), for a view of the given size; `page` is the first page's size, for
// `fits`. None when the report lacks them (a page that failed to show has no sheet).
std::optional<ColumnPlace> column_place_of_report(std::string_view report, int view_width, int view_height,
                                                  double width_pt, double height_pt);

// The width the preview's bitmap is rendered at for a sheet `css_width` wide: the page's own bitmap width
// for it, so that both scale the same pixels to the sheet.
unsigned preview_bitmap_width(double css_width);

// The sheet's shadow as the page's stylesheet draws it (page.css, `.page-paper`: two blurred black layers, the
// lower one wider), for a sheet `width` x `height` pixels: the share of black over the background at the pixel
// (x, y) from the sheet's top-left corner, within kSheetShadowReach of its edges (further, it darkens no colour
// by a whole level). What the sheet covers is not asked for.
inline constexpr int kSheetShadowReach = 28;
class SheetShadow {
 public:
  SheetShadow(int width, int height);
  double alpha(int x, int y) const;

 private:
  // Per layer, the blurred sheet's share along each row and column of the shadow's box.
  std::vector<double> across_[2], down_[2];
};

// Where the column draws the first page at its start zoom (fitted whole, 24 px from the top, centred),
// in the view's pixels; none when the column has no room.
std::optional<SheetBox> first_sheet_box(int view_width, int view_height, const ColumnPlace& column, double width_pt,
                                        double height_pt);

}  // namespace quorvan::platform
