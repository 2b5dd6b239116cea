#pragma once
// The web-view half of the shell (WebKitGTK, the page services, the updater) is a module the program
// carries and loads on a thread of its own while the main thread opens the display: the program starts without
// WebKitGTK's libraries, whose loading and relocation take longer than everything else before the window.
// Carried inside the program, not beside it, so that an update (one file) never meets another build's.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "apps/desktop/platform/window/shell_impl.h"

namespace quorvan::platform {

struct ViewCalls {
  // Makes the web view in the window (m.overlay), its context and page services, and loads the page.
  void (*create_view)(Shell::Impl& m);
  void (*deliver_event)(Shell::Impl& m, std::string_view name, std::string_view payload_json);
  void (*evaluate_script)(Shell::Impl& m, std::string_view script);
  // Asks the page whether it holds the close; its answer goes to the close logic of shell.cpp.
  void (*ask_close)(Shell::Impl& m);
  void (*end_web_process)(Shell::Impl& m);
  void (*start_selftest_probe)(Shell& shell);
};

inline constexpr const char* kViewModuleEntry = "quorvan_view_calls";

// The module's entry: its calls, or none when it was built against another shape of the shell's state
// (a module left from another build).
using ViewModuleEntry = const ViewCalls* (*)(std::size_t impl_size, std::size_t options_size);

// Loads the module from its bytes (through a memory file); the reason when it cannot be loaded or does not fit.
std::expected<const ViewCalls*, std::string> load_view_module(std::span<const std::uint8_t> bytes);

}  // namespace quorvan::platform
