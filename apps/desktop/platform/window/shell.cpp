/*
 * Builds the GTK window, runs its event loop and decides when it closes; work on the page goes
 * through the function table `calls`, which the loaded web-view module supplies. The order is
 * create_window, open, run, with preload_view optionally before open. The GTK callbacks share one
 * Impl, so the size, close and timer state they leave there is what destroy_window and
 * save_window_state later read. A close passes through on_delete, perhaps waits for the page, and
 * ends in destroy_window; on_destroy then stops the loop and run returns the exit code.
 */
#include "apps/desktop/platform/window/shell.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "apps/desktop/platform/launch/launch_preview_window.h"
#include "apps/desktop/platform/launch/launch_trace.h"
#include "apps/desktop/platform/window/shell_impl.h"
#include "apps/desktop/platform/window/view_module.h"
#include "base/text/external_link.h"
#include "base/text/text_format.h"

namespace quorvan::platform {

namespace {

gboolean on_close_timeout(gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  // GLib drops this source when the callback returns, so its id is cleared first. Otherwise
  // stop_close_timer, reached through destroy_window, would remove a source that is still being
  // dispatched.
  impl->close_timer = 0;
  if (impl->close_pending) {
    // The page did not answer: it hangs. End its process too, so it does not outlive the window.
    if (impl->calls) impl->calls->end_web_process(*impl);
    impl->destroy_window();
  }
  return G_SOURCE_REMOVE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  // No listener, or asked again while the page has not answered the last request: close.
  if (impl->closing || impl->close_listeners == 0 || impl->close_pending || !impl->view) {
    if (impl->close_pending && impl->calls) impl->calls->end_web_process(*impl);
    impl->destroy_window();
    return TRUE;
  }
  // The pending flag and the timer are in place before the page is asked, however soon it answers.
  impl->close_pending = true;
  ++impl->close_round;
  impl->close_timer = g_timeout_add(impl->options.close_answer_timeout_ms, on_close_timeout, impl);
  impl->calls->ask_close(*impl);
  // TRUE keeps GTK's default handler from destroying the window itself, which would bypass
  // destroy_window and lose the saved state.
  return TRUE;
}

gboolean on_configure(GtkWidget* w, GdkEvent*, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  // While maximised the last normal geometry is kept, so a later start can restore the maximised
  // window and still know the size to go back to.
  if (!impl->maximized) {
    gtk_window_get_position(GTK_WINDOW(w), &impl->normal.x, &impl->normal.y);
    gtk_window_get_size(GTK_WINDOW(w), &impl->normal.width, &impl->normal.height);
    impl->state_known = true;
  }
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  impl->maximized = (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  // With the pointer cleared, later calls to present and request_close return at once.
  impl->window = nullptr;
  impl->view = nullptr;
  gtk_main_quit();
}

GdkPixbuf* icon_pixbuf(const std::vector<std::uint8_t>& rgba) {
  // Takes exactly 4096 bytes, 32 rows of 128; with other sizes the window simply gets no icon.
  // g_bytes_new copies the pixels and the pixbuf holds its own reference, so the result does not
  // depend on `rgba`. The caller owns it.
  if (rgba.size() != 32 * 32 * 4) return nullptr;
  GBytes* b = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* pb = gdk_pixbuf_new_from_bytes(b, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
  g_bytes_unref(b);
  return pb;
}

}  // namespace

bool Shell::Impl::is_app_page(const char* uri) const { return uri && std::string_view(uri).starts_with(origin_prefix); }

void Shell::Impl::save_window_state() {
  auto file = options.dirs.window_state_file();
  // Without a restored state or a configure event `normal` holds no real geometry, and writing it
  // would replace a good file with zeros.
  if (!file || !state_known) return;
  WindowState s = normal;
  s.maximized = maximized;
  platform::save_window_state(*file, s);
}

void Shell::Impl::stop_close_timer() {
  if (close_timer) g_source_remove(close_timer);
  close_timer = 0;
}

void Shell::Impl::destroy_window() {
  // `closing` makes a repeated call return at once, even one made while gtk_widget_destroy is
  // emitting its signals.
  if (!window || closing) return;
  closing = true;
  close_pending = false;
  stop_close_timer();
  save_window_state();
  gtk_widget_destroy(window);
}

Shell::Shell(ShellOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->owner = this;
  // The config is only pointed to and is read again in create_window, so it must be non-null and
  // outlive the shell.
  impl_->origin_prefix = impl_->options.config->origin + "/";
  if (!impl_->options.open_external) impl_->options.open_external = open_with_desktop;
}

Shell::~Shell() {
  // The loader thread writes into Impl, and destroying a std::thread that is still joinable
  // terminates the program.
  if (impl_->view_loading.joinable()) impl_->view_loading.join();
  launch_preview_detach(*impl_);
}

void Shell::preload_view() {
  Impl& m = *impl_;
  // The order of the tests matters: `view_loaded` is read only when no thread is joinable, because
  // a running loader may be writing it.
  if (m.calls || m.view_loading.joinable() || m.view_loaded) return;
  m.view_loading = std::thread([&m] {
    m.view_loaded = load_view_module(m.options.view_module);
    launch_mark("view module loaded");
  });
}

void Shell::create_window() {
  Impl& m = *impl_;
  const config::AppConfig& cfg = *m.options.config;

  m.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(m.window);
  gtk_window_set_title(win, cfg.window.title.c_str());
  gtk_window_set_resizable(win, cfg.window.resizable);
  GdkGeometry hints{};
  hints.min_width = cfg.window.min_width;
  hints.min_height = cfg.window.min_height;
  gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (GdkPixbuf* icon = icon_pixbuf(cfg.window_icon_rgba)) {
    gtk_window_set_icon(win, icon);
    g_object_unref(icon);
  }

  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
  std::optional<WindowState> saved;
  if (auto file = m.options.dirs.window_state_file()) saved = load_window_state(*file);
  // The centre of the saved window picks the monitor: x 1920 with width 800 gives 2320, on the
  // second of two 1920-wide screens side by side. If that screen is gone, GDK answers with a
  // nearby one and the clamp below pulls the window into it.
  if (saved && display) {
    if (GdkMonitor* at =
            gdk_display_get_monitor_at_point(display, saved->x + saved->width / 2, saved->y + saved->height / 2))
      monitor = at;
  }
  // With no monitor to ask, a 32768-pixel square stands in, so the clamp hardly limits the size.
  ScreenArea screen{0, 0, 1 << 15, 1 << 15};
  if (monitor) {
    GdkRectangle wa;
    gdk_monitor_get_workarea(monitor, &wa);
    screen = {wa.x, wa.y, wa.width, wa.height};
  }
  if (saved) {
    WindowState s = clamp_to_screen(*saved, screen, cfg.window.min_width, cfg.window.min_height);
    gtk_window_set_default_size(win, s.width, s.height);
    gtk_window_move(win, s.x, s.y);
    // Seeded here because a window that stays maximised until it closes may never record a normal
    // size in on_configure.
    m.normal = s;
    m.state_known = true;
    if (s.maximized) gtk_window_maximize(win);
  } else {
    // Only the size is used from this result; the position is left to GTK or the window manager.
    WindowState s = clamp_to_screen({0, 0, cfg.window.width, cfg.window.height, false}, screen, cfg.window.min_width,
                                    cfg.window.min_height);
    gtk_window_set_default_size(win, s.width, s.height);
    if (cfg.window.centred) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  }

  g_signal_connect(m.window, "delete-event", G_CALLBACK(on_delete), &m);
  g_signal_connect(m.window, "configure-event", G_CALLBACK(on_configure), &m);
  g_signal_connect(m.window, "window-state-event", G_CALLBACK(on_window_state), &m);
  g_signal_connect(m.window, "destroy", G_CALLBACK(on_destroy), &m);
  m.overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(m.window), m.overlay);
}

void Shell::open(std::function<std::optional<LaunchPage>()> page) {
  Impl& m = *impl_;
  if (m.view || !m.window) return;
  // The preview first, so that the view is held back beneath it from its first draw.
  if (page) launch_preview_start(m, std::move(page));
  launch_mark("view asked for");
  // The join must come before `view_loaded` is read: it makes the loader's result visible to this
  // thread. If nothing was preloaded, the module is loaded right here and the main thread waits
  // for it.
  if (m.view_loading.joinable()) m.view_loading.join();
  if (!m.calls) {
    auto loaded = m.view_loaded ? std::move(*m.view_loaded) : load_view_module(m.options.view_module);
    m.view_loaded.reset();
    // Without it the window would stay without its page: say so and end.
    if (!loaded) {
      std::fprintf(stderr, "%s\n", base::fill("не удалось запустить приложение: {}", loaded.error()).c_str());
      // _Exit runs no destructors or exit handlers and need not flush streams, so the message is
      // flushed by hand.
      std::fflush(stderr);
      std::_Exit(1);
    }
    m.calls = *loaded;
  }
  launch_mark("view module ready");
  m.calls->create_view(m);
  launch_preview_view_created(m);
  if (m.selftest_probe) m.calls->start_selftest_probe(*this);
  gtk_widget_show_all(m.window);
  launch_mark("window shown");
}

int Shell::run() {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer) -> gboolean {
        launch_mark("event loop running");
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
  // If the window is already gone, on_destroy has run and nothing would be left to quit the loop.
  if (impl_->window) gtk_main();
  return impl_->exit_code;
}

void Shell::deliver_event(std::string_view name, std::string_view payload_json) {
  // Until open has obtained the table, events are dropped, not queued; scripts are treated
  // likewise.
  if (impl_->calls) impl_->calls->deliver_event(*impl_, name, payload_json);
}

void Shell::evaluate_script(std::string_view script) {
  if (impl_->calls) impl_->calls->evaluate_script(*impl_, script);
}

void Shell::start_selftest_probe() {
  // Before the view exists the request is only remembered, and open starts the probe right after
  // create_view.
  if (impl_->view && impl_->calls)
    impl_->calls->start_selftest_probe(*this);
  else
    impl_->selftest_probe = true;
}

void Shell::present(std::string_view startup_id) {
  if (!impl_->window) return;
  GtkWindow* win = GTK_WINDOW(impl_->window);
  if (!startup_id.empty()) gtk_window_set_startup_id(win, std::string(startup_id).c_str());
  gtk_window_present(win);
}

void Shell::request_close() {
  if (!impl_->window) return;
  GdkEvent* e = gdk_event_new(GDK_DELETE);
  // gdk_event_free releases the event's window, hence the extra reference. The GdkWindow exists
  // only once the widget is realised, so call this after open has shown it. The event then takes
  // the same path through on_delete as a click on the close button.
  e->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(impl_->window)));
  e->any.send_event = TRUE;
  gtk_main_do_event(e);
  gdk_event_free(e);
}

void Shell::set_exit_code(int code) { impl_->exit_code = code; }

void* Shell::gtk_window() const { return impl_->window; }
void* Shell::gtk_web_view() const { return impl_->view; }

void open_with_desktop(const std::string& uri) {
  // The rules of the page's own open_external: a link followed in the view passes the same checks.
  auto link = base::launchable_link(uri);
  if (!link) return;
  GError* err = nullptr;
  // A failed launch is dropped silently; the error is only freed.
  if (!g_app_info_launch_default_for_uri(link->c_str(), nullptr, &err)) g_clear_error(&err);
}

}  // namespace quorvan::platform
