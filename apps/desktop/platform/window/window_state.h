#pragma once
// The window's size, position and maximised state between runs (".window-state.json").

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvan::platform {

struct WindowState {
  int x = 0, y = 0;
  int width = 0, height = 0;
  bool maximized = false;
};

struct ScreenArea {
  int x = 0, y = 0, width = 0, height = 0;
};

std::optional<WindowState> parse_window_state(std::string_view json);
std::string window_state_json(const WindowState& s);

// Keeps the window at least the minimum size, at most the screen's, and wholly on the screen.
WindowState clamp_to_screen(WindowState s, const ScreenArea& screen, int min_width, int min_height);

std::optional<WindowState> load_window_state(const std::filesystem::path& file);
// Writes through a temporary file beside it; creates the folder.
bool save_window_state(const std::filesystem::path& file, const WindowState& s);

}  // namespace quorvan::platform
