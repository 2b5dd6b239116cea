#pragma once
// The one window: a GTK window holding a WebKitGTK web view that shows the embedded page from the
// app's own scheme, passes the page's commands to the dispatcher and offers the shell's services.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/config/app_config.h"
#include "apps/desktop/host/answer.h"
#include "apps/desktop/host/app_dirs.h"
#include "apps/desktop/platform/launch/launch_preview.h"
#include "apps/desktop/platform/updates/updater.h"

namespace quorvan::platform {

using Dispatcher = std::function<host::Answer(std::string_view command, std::string_view args_json)>;

struct ShellOptions {
  const config::AppConfig* config = nullptr;
  Dispatcher dispatcher;
  host::AppDirs dirs;
  std::filesystem::path executable;  // re-executed by a restart
  // Links and windows that leave the page go here; the default hands web and mail links to the
  // desktop's default program.
  std::function<void(const std::string& uri)> open_external;
  std::shared_ptr<Updater> updater;  // none: made with the web view from `update`, if given
  // The updater's settings, its feed the built-in one (QUORVAN_UPDATE_FEED applies when it is made).
  std::optional<UpdateSettings> update;
  // The web-view module's bytes (view_module.h), loaded when the web view is made.
  std::span<const std::uint8_t> view_module;
  // How long a close request waits for the page's answer before the window closes anyway.
  unsigned close_answer_timeout_ms = 3000;
};

class Shell {
 public:
  explicit Shell(ShellOptions options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Starts loading the web-view half (view_module.h) on a thread of its own: its libraries load while the main
  // thread opens the display. open() waits for it. At most once, before open; the process's environment is no
  // longer changed by then (the libraries' set-up reads it).
  void preload_view();
  // Creates the window, not shown yet and without its web view; GTK must be initialised.
  void create_window();
  // Makes the web view and starts its page's load, which starts the web process, then shows the window: the
  // web process starts while the window comes up. With `page` (it may wait; empty: none), the first page of
  // the document opened at start is shown natively until the page has painted its own
  // (launch_preview_window.h). Once, after create_window and once the dispatcher answers.
  void open(std::function<std::optional<LaunchPage>()> page);
  // Runs the event loop until the window is gone; answers the exit code.
  int run();

  // Calls the page's event function with a JSON payload (never spliced into script text).
  void deliver_event(std::string_view name, std::string_view payload_json);
  // Runs a fixed script in the page; the outcome is ignored.
  void evaluate_script(std::string_view script);
  // The self-test's probe of the page (selftest_probe.h), once the web view is there.
  void start_selftest_probe();
  // Brings the window forward, with the focus a launch's startup id grants (empty: none given).
  void present(std::string_view startup_id);
  // As if the user pressed the window's close button.
  void request_close();

  void set_exit_code(int code);

  void* gtk_window() const;    // GtkWindow*
  void* gtk_web_view() const;  // WebKitWebView*

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The default for `ShellOptions::open_external`: http, https and mailto only, never through a shell.
void open_with_desktop(const std::string& uri);

}  // namespace quorvan::platform
