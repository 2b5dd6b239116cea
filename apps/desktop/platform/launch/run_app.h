#pragma once
// The program's start: configuration on its own 8 MiB thread, the set-up hook, the window and
// the event loop. Shared by the program and the window tests, which bring their own page and
// dispatcher.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "apps/desktop/config/app_config.h"
#include "apps/desktop/host/app_state.h"
#include "apps/desktop/platform/window/shell.h"

namespace quorvan::platform {

struct RunInputs {
  config::AssetTable assets;
  std::span<const std::uint8_t> embedded_pdfium;
  std::span<const std::uint8_t> view_module;  // see ShellOptions
  // Builds the command dispatcher over the state the set-up hook registered.
  std::function<Dispatcher(std::shared_ptr<host::AppState>)> make_dispatcher;
  // Test builds: change the configuration (the update key, the version).
  std::function<void(config::AppConfig&)> adjust_config;
  // Tests: change the shell's options, and drive the window once it exists.
  std::function<void(ShellOptions&)> adjust_options;
  std::function<void(Shell&)> on_window;
};

// Does not return: the process exits with the event loop's code.
[[noreturn]] void run_app(int argc, char** argv, RunInputs inputs);

// Builds the configuration on a thread whose stack reserves 8 MiB and waits for it. Exits with
// code 101 when the thread cannot be made or the configuration fails.
config::AppConfig build_config_on_large_stack(config::AssetTable assets);

}  // namespace quorvan::platform
