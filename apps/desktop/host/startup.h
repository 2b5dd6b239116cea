#pragma once
// The set-up hook: readies everything the commands rely on before the page's first request.
//
// GTK-free: the shell calls `setup_app` once on the main thread and supplies the environment, the
// carried PDFium bytes and the hooks that start the self-test probe and register the state.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "apps/desktop/host/app_dirs.h"

namespace quorvan::host {

struct SetupEnv {
  EnvReader get;
  std::function<void(const char* name, const std::string& value)> set;

  static SetupEnv process();  // the real environment (setenv)
};

struct SetupInputs {
  AppDirs dirs;
  std::string version_tag;                        // "0_1_56" for version 0.1.56
  std::span<const std::uint8_t> embedded_pdfium;  // the library the executable carries
  std::vector<std::string> args;                  // the process's arguments, the program's first
};

struct SetupHooks {
  std::function<void()> start_probe;                                     // self-test mode only
  std::function<void(std::vector<std::string> pending)> register_state;  // AppState and PendingFiles
};

inline constexpr const char* kPdfiumLibVar = "QUORVAN_PDFIUM_LIB";
inline constexpr const char* kSelftestVar = "QUORVAN_SELFTEST";
inline constexpr const char* kStartLine = "--- запуск приложения ---\n";
inline constexpr const char* kPdfiumResourceName = "libpdfium.so";

// Every step that touches files gives up silently and the next one runs; the hook always succeeds.
void setup_app(const SetupInputs& in, const SetupEnv& env, const SetupHooks& hooks);

// Appends the self-test start line to the diagnostic log, creating the folder and the file.
void append_start_line(const AppDirs& dirs);

// "0.1.56" -> "0_1_56".
std::string version_tag_of(std::string_view version);

}  // namespace quorvan::host
