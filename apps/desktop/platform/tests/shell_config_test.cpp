// The built-in configuration, the window state file, and the small helpers of the shell.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "apps/desktop/config/app_config.h"
#include "apps/desktop/platform/view/dialogs.h"
#include "apps/desktop/platform/view/file_drops.h"
#include "apps/desktop/platform/window/window_state.h"
#include "tests/kit/testkit.h"

namespace quorvan::platform {
namespace {

namespace fs = std::filesystem;

TEST(Config, IdentityWindowAndPolicy) {
  // The entry has no contents and a length of 0: the page's presence in the table is enough to
  // build the configuration.
  auto cfg = config::build_app_config(config::AssetTable({{"/index.html", {}, 0}}));
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->identity.product_name, "QuorvanPDF");
  EXPECT_EQ(cfg->identity.version, "0.1.56");
  EXPECT_EQ(cfg->identity.identifier, "app.quorvan.desktop");
  EXPECT_EQ(cfg->window.label, "main");
  EXPECT_EQ(cfg->window.page, "index.html");
  EXPECT_EQ(cfg->window.width, 1240);
  EXPECT_EQ(cfg->window.height, 860);
  EXPECT_EQ(cfg->window.min_width, 720);
  EXPECT_EQ(cfg->window.min_height, 520);
  EXPECT_EQ(cfg->content_security_policy,
            "default-src 'self'; img-src 'self' data: blob: asset:; style-src 'self' 'unsafe-inline'; "
            "connect-src 'self'; frame-src 'self' blob:");
  EXPECT_EQ(cfg->updater.endpoints.size(), 2u);
  for (const auto& e : cfg->updater.endpoints) EXPECT_TRUE(e.starts_with("https://")) << e;
  // 32 x 32 pixels of 4 bytes each.
  EXPECT_EQ(cfg->window_icon_rgba.size(), 4096u);
}

TEST(Config, WithoutThePageItFails) {
  EXPECT_FALSE(config::build_app_config(config::AssetTable({{"/other.html", {}, 0}})));
}

TEST(Config, PermissionsGrantWhatThePageUsesAndNothingElse) {
  auto cfg = config::build_app_config(config::AssetTable({{"/index.html", {}, 0}}));
  for (const char* op :
       {"app:version", "dialog:open", "dialog:save", "event:listen", "event:unlisten", "process:restart",
        "updater:check", "updater:download", "updater:install", "window:set_title", "window:destroy", "print:pdf"})
    EXPECT_TRUE(cfg->permissions.allows(op)) << op;
  // Operations are matched by their whole name, so neither the empty string nor a granted name
  // with a blank after it passes.
  for (const char* op : {"process:exit", "window:set_size", "window:set_position", "window:hide",
                         "window:set_fullscreen", "webview:navigate", "window_state:save", "", "app:version "})
    EXPECT_FALSE(cfg->permissions.allows(op)) << op;
}

TEST(Config, IconIsOpaqueInsideAndClearAtTheCorners) {
  auto px = config::window_icon_rgba();
  // Pixels lie row by row, 32 to a row, with alpha as the last of their four bytes: (16, 16) is
  // read at (16 * 32 + 16) * 4 + 3 = 2115.
  auto alpha = [&](int x, int y) { return px[(y * 32 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(31, 31), 0);
  EXPECT_EQ(alpha(16, 16), 255);
  auto red = [&](int x, int y) { return px[(y * 32 + x) * 4]; };
  EXPECT_GT(red(10, 10), 0xC0);  // the sheet
}

TEST(WindowState, JsonRoundTripAndBadFiles) {
  // The negative x has to survive the round trip, as a window may stand left of the screen's
  // origin.
  WindowState s{-20, 40, 1300, 900, true};
  auto back = parse_window_state(window_state_json(s));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->x, -20);
  EXPECT_EQ(back->width, 1300);
  EXPECT_TRUE(back->maximized);
  // Besides text that is no complete state, this covers a zero width, a number given as a string,
  // and 1e99, which no int can hold.
  for (const char* bad : {"", "{}", "[]", R"({"x":0,"y":0,"width":0,"height":10})",
                          R"({"x":0,"y":0,"width":"1","height":10})", R"({"x":0,"y":0,"width":1e99,"height":10})"})
    EXPECT_FALSE(parse_window_state(bad)) << bad;
}

TEST(WindowState, ClampedToTheScreen) {
  struct Case {
    WindowState in;
    ScreenArea screen;
    WindowState out;
  };
  // The size is settled before the position. In the second case the size fits, so x comes back to
  // 1920 - 1240 = 680 and y rises to 0. In the fourth, 4000 x 3000 is cut to the area's 1920 x
  // 1056, and y becomes 24, the top of the area rather than of the screen.
  const Case cases[] = {
      {{100, 100, 1240, 860}, {0, 0, 1920, 1080}, {100, 100, 1240, 860}},
      {{5000, -300, 1240, 860}, {0, 0, 1920, 1080}, {680, 0, 1240, 860}},
      {{0, 0, 300, 200}, {0, 0, 1920, 1080}, {0, 0, 720, 520}},
      {{0, 0, 4000, 3000}, {0, 24, 1920, 1056}, {0, 24, 1920, 1056}},
      {{2000, 10, 800, 600}, {1920, 0, 1280, 1024}, {2000, 10, 800, 600}},  // second monitor
      {{0, 0, 800, 600}, {0, 0, 640, 480}, {0, 0, 720, 520}},               // the minimum wins on a tiny screen
  };
  for (const auto& c : cases) {
    auto r = clamp_to_screen(c.in, c.screen, 720, 520);
    // Only the place and the size are compared; the maximized flag is not.
    EXPECT_EQ(std::tie(r.x, r.y, r.width, r.height), std::tie(c.out.x, c.out.y, c.out.width, c.out.height))
        << c.in.x << "," << c.in.y << " " << c.in.width << "x" << c.in.height;
  }
}

TEST(WindowState, SavedAndLoaded) {
  testkit::TempDir dir;
  fs::path file = dir / "app.quorvan.desktop" / ".window-state.json";
  EXPECT_FALSE(load_window_state(file));
  // The folder named after the application does not exist yet, so saving has to create it.
  ASSERT_TRUE(save_window_state(file, {10, 20, 800, 600, false}));
  auto s = load_window_state(file);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->height, 600);
  // Opening the stream empties the file first, so nothing of the saved state is left to parse.
  std::ofstream(file) << "garbage";
  EXPECT_FALSE(load_window_state(file));
}

TEST(Drops, OnlyLocalFilePaths) {
  // The web address and the text without a scheme are dropped, and so is "%FF", which decodes to a
  // byte that is not valid UTF-8. The remaining paths are percent-decoded and keep their order.
  auto paths =
      file_paths_from_uris({"file:///home/u/a%20b.pdf", "https://example.com/x.pdf",
                            "file:///tmp/%D0%BA%D0%B0%D1%80%D1%82%D0%B0.png", "file:///bad/%FF.pdf", "not a uri"});
  EXPECT_EQ(paths, (std::vector<std::string>{"/home/u/a b.pdf", "/tmp/карта.png"}));
}

// Each letter becomes a set of its two cases and a digit stays bare. The star is put in brackets
// so that it stands for itself instead of matching any run of characters.
TEST(Dialogs, FilterPatternsIgnoreCase) {
  EXPECT_EQ(case_insensitive_glob("pdf"), "*.[pP][dD][fF]");
  EXPECT_EQ(case_insensitive_glob("tif"), "*.[tT][iI][fF]");
  EXPECT_EQ(case_insensitive_glob("7z"), "*.7[zZ]");
  EXPECT_EQ(case_insensitive_glob("a*"), "*.[aA][*]");
}

}  // namespace
}  // namespace quorvan::platform
