#pragma once
// The one window: a GTK window holding a WebKitGTK web view that shows the embedded page from the
// app's own scheme, passes the page's commands to the dispatcher and offers the shell's services.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/config/app_config.h"
#include "apps/desktop/host/answer.h"
#include "apps/desktop/host/app_dirs.h"

namespace quorvan::platform {

class Updater;

using Dispatcher = std::function<host::Answer(std::string_view command, std::string_view args_json)>;

struct ShellOptions {
  const config::AppConfig* config = nullptr;
  Dispatcher dispatcher;
  host::AppDirs dirs;
  std::filesystem::path executable;  // re-executed by a restart
  // Links and windows that leave the page go here; the default hands web and mail links to the
  // desktop's default program.
  std::function<void(const std::string& uri)> open_external;
  std::shared_ptr<Updater> updater;  // none: the update operations fail
  // How long a close request waits for the page's answer before the window closes anyway.
  unsigned close_answer_timeout_ms = 3000;
};

class Shell {
 public:
  explicit Shell(ShellOptions options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Creates the window and loads the page; GTK must be initialised.
  void create_window();
  // Runs the event loop until the window is gone; answers the exit code.
  int run();

  // Calls the page's event function with a JSON payload (never spliced into script text).
  void deliver_event(std::string_view name, std::string_view payload_json);
  // Runs a fixed script in the page; the outcome is ignored.
  void evaluate_script(std::string_view script);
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
