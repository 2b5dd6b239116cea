#pragma once
// Inside the shell: state shared by the window code and the page services.

#include <gtk/gtk.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "apps/desktop/platform/window/shell.h"
#include "apps/desktop/platform/window/window_state.h"

// The web view's types, named without WebKitGTK's headers: the program proper does not load it (view_module.h).
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace quorvan::platform {

struct LaunchPreview;
struct ViewCalls;

struct Shell::Impl {
  ShellOptions options;
  Shell* owner = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* overlay = nullptr;      // holds the view and, at launch, the first page's preview over it
  const ViewCalls* calls = nullptr;  // the web-view half, once loaded
  std::thread view_loading;          // loads the web-view half off the main thread; see Shell::preload_view
  std::optional<std::expected<const ViewCalls*, std::string>> view_loaded;  // its outcome, once joined
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* content = nullptr;
  std::string origin_prefix;  // "quorvan://app/"
  std::string command_token;  // see command_token.h; one for the window's life

  // Page listeners the shell must know about: a close listener makes a close request a question.
  int close_listeners = 0;
  int drop_listeners = 0;
  bool close_pending = false;  // a close request is waiting for the page's answer
  guint close_timer = 0;
  unsigned close_round = 0;
  bool closing = false;

  // The last size and position while neither maximised nor full screen.
  WindowState normal{};
  bool maximized = false;
  bool state_known = false;

  int exit_code = 0;
  bool selftest_probe = false;  // asked for before the web view existed

  std::shared_ptr<LaunchPreview> preview;  // launch_preview_window.h

  bool is_app_page(const char* uri) const;
  void save_window_state();
  void stop_close_timer();
  void destroy_window();
};

// Page services (page_services.cpp).
void page_services_attach(Shell::Impl& impl);

}  // namespace quorvan::platform
