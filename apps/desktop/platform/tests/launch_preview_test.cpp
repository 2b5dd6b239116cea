// Where the launch preview puts the first page: where the page column draws it at its start zoom.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "apps/desktop/platform/launch/launch_preview.h"

namespace quorvan::platform {
namespace {

TEST(LaunchPreview, FitsTheFirstPageWholeWhereTheColumnDrawsIt) {
  const ColumnPlace column{.left = 100, .top = 50, .right = 20, .bottom = 30, .background = 0};
  struct Case {
    const char* name;
    int view_width, view_height;
    double width_pt, height_pt;
    SheetBox want;
  };
  // The column is 880 x 920 in a 1000 x 1000 view; a fitted page keeps 48 px of it free, 24 above.
  const Case cases[] = {
      // Tall: the height decides (872 / 842), the sheet centred in the column's width.
      {"portrait", 1000, 1000, 595, 842, {100 + (880 - 595 * 872.0 / 842) / 2, 74, 595 * 872.0 / 842, 872}},
      // Wide: the width decides (832 / 842).
      {"landscape", 1000, 1000, 842, 200, {124, 74, 832, 200 * 832.0 / 842}},
      // No room: the page still gets the column's least space (60 px), as the column gives it.
      {"cramped", 150, 110, 100, 100, {100 + (30 - 60) / 2.0, 74, 60, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto box = first_sheet_box(c.view_width, c.view_height, column, c.width_pt, c.height_pt);
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->x, c.want.x, 1e-9);
    EXPECT_NEAR(box->y, c.want.y, 1e-9);
    EXPECT_NEAR(box->width, c.want.width, 1e-9);
    EXPECT_NEAR(box->height, c.want.height, 1e-9);
  }
}

TEST(LaunchPreview, NoBoxWithoutAColumnOrAPage) {
  const ColumnPlace column{.left = 300, .top = 100, .right = 0, .bottom = 0, .background = 0};
  EXPECT_FALSE(first_sheet_box(300, 800, column, 595, 842));  // the column has no width
  EXPECT_FALSE(first_sheet_box(800, 100, column, 595, 842));  // nor height
  EXPECT_FALSE(first_sheet_box(800, 800, column, 0, 842));
  EXPECT_FALSE(first_sheet_box(800, 800, column, 595, -1));
}

TEST(LaunchPreview, RendersAtThePagesOwnBitmapWidth) {
  const std::pair<double, unsigned> widths[] = {{0.2, 300},     {300, 300},     {300.6, 450},   {467.4, 675},
                                                {1999.6, 2000}, {2000.4, 2000}, {2600.2, 2600}, {1e9, 120'000}};
  for (auto [css, want] : widths) EXPECT_EQ(preview_bitmap_width(css), want) << css;
}

TEST(LaunchPreview, TheShadowIsTheOneTheWebViewDraws) {
  // The web view's own shadow of a 468 x 661 sheet over the grey theme's background (78), grabbed under Xvfb:
  // the grey levels from the edge outwards, below the bottom edge's middle, left of the left edge's, above the
  // top edge's.
  constexpr int w = 468, h = 661;
  const int below[] = {60, 65, 69, 72, 73, 74, 75, 75, 76, 76, 76, 77, 77, 77, 77, 78};
  const int left[] = {66, 71, 74, 75, 76, 76, 76, 77, 77, 77, 77, 78, 78, 78, 78, 78};
  const int above[] = {73, 75, 76, 77, 77, 77, 77, 78, 78, 78, 78, 78, 78, 78, 78, 78};
  const SheetShadow shadow(w, h);
  auto grey = [&](int x, int y) { return 78 * (1 - shadow.alpha(x, y)); };
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(grey(w / 2, h + i), below[i], 1.5);
    EXPECT_NEAR(grey(-1 - i, h / 2), left[i], 1.5);
    EXPECT_NEAR(grey(w + i, h / 2), left[i], 1.5);  // the right side as the left
    EXPECT_NEAR(grey(w / 2, -1 - i), above[i], 1.5);
  }
  // Nothing past its reach, on any side (the surface drawn is no larger).
  for (auto [x, y] : {std::pair{-kSheetShadowReach - 1, h / 2},
                      {w + kSheetShadowReach, h / 2},
                      {w / 2, -kSheetShadowReach - 1},
                      {w / 2, h + kSheetShadowReach}})
    EXPECT_EQ(shadow.alpha(x, y), 0) << x << "," << y;
  EXPECT_LT(78 * shadow.alpha(w / 2, h + kSheetShadowReach - 1), 0.5);
}

TEST(LaunchPreview, ThePlaceIsWhatThePageReported) {
  // A 1000 x 800 view; the column 200 px from the left, 60 from the top, a 10 px scroll bar on the right and
  // 30 px of status bar below: its inner box 790 x 710. An A4 page fitted in it: 662 px high, 24 px down.
  const double h = 662, w = 595 * h / 842;
  const double x = 200 + (790 - w) / 2;
  auto report = [&](double sheet_x) {
    return "{\"column\":{\"x\":200,\"y\":60,\"width\":790,\"height\":710},\"background\":\"rgb(233, 234, 238)\","
           "\"sheet\":{\"x\":" +
           std::to_string(sheet_x) + ",\"y\":84,\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) +
           "}}";
  };
  auto place = column_place_of_report(report(x), 1000, 800, 595, 842);
  ASSERT_TRUE(place);
  EXPECT_EQ(column_place_json(*place), column_place_json({200, 60, 10, 30, 0xE9EAEE, true}));
  // Drawn elsewhere (the two-page layout shifts the first sheet right): the next launch shows no preview.
  auto shifted = column_place_of_report(report(x + 200), 1000, 800, 595, 842);
  ASSERT_TRUE(shifted);
  EXPECT_FALSE(shifted->fits);

  const char* unusable[] = {
      R"j({"reason":"input"})j",
      R"j({"column":{"x":200,"y":60,"width":790,"height":710},"background":"rgb(1, 2, 3)","sheet":null})j",
      R"j({"column":{"x":200,"y":60,"width":790,"height":710},"background":"blue","sheet":{"x":1,"y":1,"width":1,"height":1}})j",
      R"j({"column":{"x":200,"y":60,"width":900,"height":710},"background":"rgb(1, 2, 3)","sheet":{"x":1,"y":1,"width":1,"height":1}})j",
      "not json",
  };
  for (const char* text : unusable) EXPECT_FALSE(column_place_of_report(text, 1000, 800, 595, 842)) << text;
}

TEST(LaunchPreview, TheKeptPlaceReadsBackAndRefusesWhatIsOutOfRange) {
  const ColumnPlace place{12, 90, 0, 28, 0x202124, false};
  auto back = parse_column_place(column_place_json(place));
  ASSERT_TRUE(back);
  EXPECT_EQ(column_place_json(*back), column_place_json(place));
  const char* broken[] = {
      R"({"left":-1,"top":0,"right":0,"bottom":0,"background":0,"fits":true})",
      R"({"left":0,"top":0,"right":0,"bottom":0,"background":16777216,"fits":true})",
      R"({"left":0,"top":0,"right":0,"bottom":0,"background":0})",
      R"({"left":0.5,"top":0,"right":0,"bottom":0,"background":0,"fits":true})",
      "[]",
      "",
  };
  for (const char* text : broken) EXPECT_FALSE(parse_column_place(text)) << text;
}

}  // namespace
}  // namespace quorvan::platform
