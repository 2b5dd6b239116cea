/*
 * Builds the program's configuration from constants, small helper functions and the asset table
 * handed in by the caller. build_app_config fills an AppConfig field by field, takes the policy
 * text and icon pixels from their own functions, and copies the permission list into owned
 * strings. Its one failure is a table without the start page. The functions keep no state between
 * calls, so they can run in any order.
 */
#include "apps/desktop/config/app_config.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvan::config {

namespace {

// minisign public key of the release signer (key id 75396189CDE18C25).
constexpr std::string_view kUpdateKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNzUzOTYxODlDREUxOEMyNQpSV1Fsak9ITmlXRTVkU3hk"
    "M3FMUGVYWmFvMVdQY3lDbTJULysveWtkQ0VGcGZoZWNpcWNCRW45aQo=";

// The size must equal the number of entries, now 56. One entry too many does not compile, but one
// too few leaves an empty string_view at the end, which would be copied into the granted list.
constexpr std::array<std::string_view, 56> kGranted{
    // application information
    "app:name",
    "app:version",
    "app:identifier",
    "app:shell_version",
    "app:bundle_type",
    "app:supports_multiple_windows",
    "app:register_listener",
    "app:remove_listener",
    // native dialogs
    "dialog:message",
    "dialog:open",
    "dialog:save",
    // events
    "event:listen",
    "event:unlisten",
    "event:emit",
    "event:emit_to",
    // process
    "process:restart",
    // update service
    "updater:check",
    "updater:download",
    "updater:install",
    "updater:download_and_install",
    // window: read-only queries, toggle maximise, title, destroy
    "window:title",
    "window:theme",
    "window:scale_factor",
    "window:inner_position",
    "window:outer_position",
    "window:inner_size",
    "window:outer_size",
    "window:current_monitor",
    "window:primary_monitor",
    "window:available_monitors",
    "window:monitor_from_point",
    "window:cursor_position",
    "window:all_windows",
    "window:is_focused",
    "window:is_fullscreen",
    "window:is_maximized",
    "window:is_minimized",
    "window:is_visible",
    "window:is_enabled",
    "window:is_decorated",
    "window:is_resizable",
    "window:is_maximizable",
    "window:is_minimizable",
    "window:is_closable",
    "window:is_always_on_top",
    "window:activity_name",
    "window:scene_identifier",
    "window:toggle_maximize",
    "window:set_title",
    "window:destroy",
    // web views (queries and developer tools)
    "webview:list",
    "webview:position",
    "webview:size",
    "webview:toggle_devtools",
    // resources
    "resources:close",
    // printing a PDF through the system's print dialog (stands in for the print frame)
    "print:pdf",
};

}  // namespace

// Matches the whole string, case included, with no prefixes or wildcards: "window" grants nothing.
// An empty list refuses every operation.
bool Permissions::allows(std::string_view op) const {
  return std::find(granted.begin(), granted.end(), op) != granted.end();
}

std::string content_security_policy() {
  constexpr std::array<std::string_view, 5> directives{
      "default-src 'self'",
      "img-src 'self' data: blob: asset:",
      "style-src 'self' 'unsafe-inline'",
      "connect-src 'self'",
      "frame-src 'self' blob:",
  };
  std::string out;
  for (auto d : directives) {
    // The separator goes in front of every directive but the first, so none trails. The emptiness
    // test works because no directive is empty.
    if (!out.empty()) out += "; ";
    out += d;
  }
  return out;
}

std::vector<std::uint8_t> window_icon_rgba() {
  constexpr int N = 32;
  // Pixels start as transparent black; those skipped below stay that way.
  std::vector<std::uint8_t> px(N * N * 4, 0);
  // Pixel (8,5) starts at byte (5 * 32 + 8) * 4 = 672. There is no bounds check, so x and y must
  // stay within 0..31.
  auto put = [&](int x, int y, std::array<std::uint8_t, 4> c) {
    std::copy(c.begin(), c.end(), px.begin() + (y * N + x) * 4);
  };
  const std::array<std::uint8_t, 4> dark{0x23, 0x27, 0x33, 0xFF}, red{0xD6, 0x3B, 0x36, 0xFF},
      fold{0xF0, 0x9A, 0x94, 0xFF}, bar{0xE4, 0xE6, 0xEA, 0xFF};
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      // Rounded square, corner radius 6.
      int cx = std::clamp(x, 6, N - 7), cy = std::clamp(y, 6, N - 7);
      // Distance to the nearest point of the inner square 6..25, zero inside it. Pixel (2,2) gives
      // 16 + 16 = 32 and is drawn; (0,0) gives 72 and stays transparent.
      double dx = x - cx, dy = y - cy;
      if (dx * dx + dy * dy > 36.5) continue;
      put(x, y, dark);
      // The sheet from (8,5) to (23,26), its top right corner folded over 6 pixels.
      if (x >= 8 && x <= 23 && y >= 5 && y <= 26) {
        int fx = x - 17, fy = y - 5;  // inside the fold triangle when fx >= 0 and fy <= 6
        if (fx >= 0 && fy <= 6) {
          // The dark pixel is already down, so skipping is enough to show it: (23,5) has fx 6, fy
          // 0 and is cut, while (23,11) has 6 and 6 and belongs to the fold.
          if (fx - fy > 0) continue;  // cut away: background shows
          put(x, y, fold);
        } else {
          put(x, y, red);
        }
        // Drawn after the red so that it covers it; the fold ends at row 11, clear of the bar.
        if (y >= 15 && y <= 17 && x >= 10 && x <= 21) put(x, y, bar);
      }
    }
  return px;
}

std::expected<AppConfig, std::string> build_app_config(AssetTable assets) {
  AppConfig c;
  c.identity = {"QuorvanPDF", "0.1.56", "app.quorvan.desktop", "quorvan-desktop", "Quorvan для macOS и Windows"};
  // Filled by position, so the order must follow WindowConfig: 1240 x 860 is the size, 720 x 520
  // the minimum. Swapped numbers would still compile.
  c.window = {"main", "index.html", "QuorvanPDF", 1240, 860, 720, 520, true, true, true};
  c.content_security_policy = content_security_policy();
  c.permissions.granted.assign(kGranted.begin(), kGranted.end());
  c.updater.endpoints = {"https://updates.quorvan.app/quorvan/latest-{{target}}.json",
                         "https://updates.quorvan.app/quorvan/latest.json"};
  c.updater.public_key_base64 = std::string(kUpdateKey);
  c.updater.target = "linux-x86_64";
  c.window_icon_rgba = window_icon_rgba();
  c.origin = "quorvan://app";
  // Must run before the move below, which empties the table. Keys carry a leading slash, unlike
  // the window's page name.
  if (!assets.find("/index.html")) return std::unexpected("the embedded files hold no /index.html");
  c.assets = std::move(assets);
  return c;
}

}  // namespace quorvan::config
