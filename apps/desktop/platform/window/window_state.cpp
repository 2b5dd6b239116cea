/*
 * Stores the window's geometry as JSON and fits a stored rectangle to a screen. Loading accepts a
 * file only if its four numbers pass parse_window_state; it does not clamp them, which is left to
 * the caller. The keys are spelled both in the Fields list, used for writing, and in the parser,
 * so they must change together.
 */
#include "apps/desktop/platform/window/window_state.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/io/safe_replace.h"
#include "base/io/whole_file.h"
#include "base/json/json_write.h"

template <>
struct quorvan::json::Fields<quorvan::platform::WindowState> {
  using T = quorvan::platform::WindowState;
  static constexpr auto list = std::make_tuple(field("x", &T::x), field("y", &T::y), field("width", &T::width),
                                               field("height", &T::height), field("maximized", &T::maximized));
};

namespace quorvan::platform {

namespace fs = std::filesystem;

std::optional<WindowState> parse_window_state(std::string_view json) {
  try {
    auto j = nlohmann::json::parse(json);
    WindowState s;
    auto num = [&](const char* key, int& out) {
      auto it = j.find(key);
      if (it == j.end() || !it->is_number_integer()) return false;
      auto v = it->get<long long>();
      // Checked before narrowing to int, so 3000000 is refused. The bound also keeps sums such as
      // x plus half the width far from overflow.
      if (v < -1'000'000 || v > 1'000'000) return false;
      out = static_cast<int>(v);
      return true;
    };
    if (!j.is_object() || !num("x", s.x) || !num("y", s.y) || !num("width", s.width) || !num("height", s.height))
      return std::nullopt;
    // Optional, unlike the numbers: a missing or non-boolean value leaves the default and does not
    // reject the state.
    if (auto it = j.find("maximized"); it != j.end() && it->is_boolean()) s.maximized = it->get<bool>();
    if (s.width <= 0 || s.height <= 0) return std::nullopt;
    return s;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::string window_state_json(const WindowState& s) { return json::to_text(s); }

WindowState clamp_to_screen(WindowState s, const ScreenArea& screen, int min_width, int min_height) {
  // std::clamp needs its lower bound not above its upper one, so a minimum larger than the screen
  // raises the limit.
  int max_w = std::max(min_width, screen.width), max_h = std::max(min_height, screen.height);
  s.width = std::clamp(s.width, min_width, max_w);
  s.height = std::clamp(s.height, min_height, max_h);
  // Uses the size already clamped. On a 1366-wide screen at 0, a window 800 wide saved at x 1000
  // gets right = 566 and moves there. If a minimum of 1200 meets a 1024 screen, right is -176, and
  // the min and max below keep the range in order.
  int right = screen.x + screen.width - s.width, bottom = screen.y + screen.height - s.height;
  s.x = std::clamp(s.x, std::min(screen.x, right), std::max(screen.x, right));
  s.y = std::clamp(s.y, std::min(screen.y, bottom), std::max(screen.y, bottom));
  return s;
}

std::optional<WindowState> load_window_state(const fs::path& file) {
  auto text = base::read_whole_file(file);
  if (!text || text->size() > 64 * 1024) return std::nullopt;
  return parse_window_state(*text);
}

bool save_window_state(const fs::path& file, const WindowState& s) {
  std::error_code ec;
  // The error is not checked here: if the directory is missing, replacing the file fails and the
  // result is false.
  fs::create_directories(file.parent_path(), ec);
  const std::string text = window_state_json(s);
  const std::span<const std::uint8_t> bytes{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
  return base::replace_file(file, bytes, 0666, base::AtLink::Replace).has_value();
}

}  // namespace quorvan::platform
