// The launch benchmark's WebKitGTK peer (scripts/launch-bench.sh builds and starts it): the least a GTK 3 program
// with a WebKitGTK 4.1 web view does to paint a page. A window with a web view, no GPU (as this program runs
// without one), loading a one-line page from a custom scheme. It writes the same launch trace as the program,
// "launch <ms since main> <step>", where "page painted" is the web view's first draw once its load has committed,
// the step the program's own first paint is read from; as the program's, the ms count from
// QUORVAN_LAUNCH_STARTED_NS (the launcher's start of the process on the steady clock) when it is given.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>

#include "apps/desktop/platform/launch/launch_clock.h"

namespace {

using Clock = std::chrono::steady_clock;

const auto g_start = quorvan::platform::launch_clock_start();
bool g_committed = false;

void mark(const char* step) {
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - g_start).count();
  std::fprintf(stderr, "launch %8.1f %s\n", ms, step);
  std::fflush(stderr);
}

void on_scheme(WebKitURISchemeRequest* request, gpointer) {
  static const char kPage[] = "<!doctype html><meta charset=utf-8><p>Страница</p>";
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  g_object_unref(stream);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED) g_committed = true;
}

gboolean on_draw(GtkWidget* view, cairo_t*, gpointer) {
  if (!g_committed) return FALSE;
  mark("page painted");
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_draw), nullptr);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  mark("main");
  mark("preview not shown");  // it has none: the screen watch need not wait for a hand-over
  // As the program: GDK opens the display without the GL driver, and the web process does not inherit the switch.
  g_setenv("GDK_GL", "disable", TRUE);
  gtk_init(&argc, &argv);
  g_unsetenv("GDK_GL");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1240, 860);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "peer", on_scheme, nullptr, nullptr);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "draw", G_CALLBACK(on_draw), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "peer://app/index.html");
  gtk_widget_show_all(window);
  mark("window shown");
  gtk_main();
  return 0;
}
