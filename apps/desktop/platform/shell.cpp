/*
 * Runs the app's window and web view and answers the requests the page makes to the app's own
 * scheme. `create_window` comes first, `create_view` then fills the window's overlay, and `run`
 * keeps the event loop going until `on_destroy` quits it. Page requests enter at
 * `on_scheme_request`, which serves an asset or hands a command to the dispatcher; events go the
 * other way through `deliver_event`. The callbacks share one `Shell::Impl`, whose `window` and
 * `view` become null on destruction. To close, `on_delete` asks the page, and the answer, a
 * timeout or a second request decides when `destroy_window` runs.
 */
#include "apps/desktop/platform/shell.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "apps/desktop/platform/command_token.h"
#include "apps/desktop/platform/file_drops.h"
#include "apps/desktop/platform/http_reply.h"
#include "apps/desktop/platform/launch_preview_window.h"
#include "apps/desktop/platform/launch_trace.h"
#include "apps/desktop/platform/render_channel.h"
#include "apps/desktop/platform/shell_impl.h"
#include "apps/desktop/platform/shell_script.h"
#include "apps/desktop/platform/updater.h"
#include "base/json/json_write.h"
#include "base/text/external_link.h"

namespace quorvan::platform {

namespace {

constexpr std::uint64_t kMaxRequestBody = 1ull << 31;

// The whole body; none when it is longer than the limit (never a truncated body passed on as whole)
// or cannot be read to its end.
std::optional<std::string> read_body(WebKitURISchemeRequest* req) {
  std::string body;
  GInputStream* in = webkit_uri_scheme_request_get_http_body(req);
  // A request without a body counts as an empty one, not as a failure; the caller turns it into
  // `{}`.
  if (!in) return body;
  char buf[64 * 1024];
  bool whole = false;
  for (;;) {
    gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr);
    if (n == 0) whole = true;
    // A body of exactly 2147483648 bytes still passes; one byte more leaves the loop with `whole`
    // false, as does a read error (n < 0). The check comes before the append, so `body` never
    // grows past the limit.
    if (n <= 0 || body.size() + static_cast<std::size_t>(n) > kMaxRequestBody) break;
    body.append(buf, static_cast<std::size_t>(n));
  }
  g_object_unref(in);
  if (!whole) return std::nullopt;
  return body;
}

// Sends the reply without copying its body: the string moves to the heap and the GBytes points
// into it. The string is deleted by the free function when the last reference to the bytes goes,
// so the stream can still be read after this function has dropped its own references.
void finish(WebKitURISchemeRequest* req, HttpReply reply) {
  auto* owned = new std::string(std::move(reply.body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(reply.status),
                                        soup_status_get_phrase(static_cast<guint>(reply.status)));
  webkit_uri_scheme_response_set_content_type(response, reply.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", reply.content_type.c_str());
  // Appended, not replaced, so a header name that occurs twice in the reply is sent twice.
  for (const auto& [name, value] : reply.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(req, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_scheme_request(WebKitURISchemeRequest* req, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(req);
  const char* path = webkit_uri_scheme_request_get_path(req);
  std::string_view p = path ? path : "/";
  // Checked before the path is looked at, so a URI of the same scheme but another origin gets
  // neither an asset nor a command.
  if (!uri || !std::string_view(uri).starts_with(impl->origin_prefix)) {
    finish(req, reply_forbidden("not found"));
    return;
  }
  if (p.starts_with("/ipc/")) {
    auto command = ipc_command_of(p);
    if (command) launch_mark("asked", *command);
    WebKitWebView* from = webkit_uri_scheme_request_get_web_view(req);
    const char* method = webkit_uri_scheme_request_get_http_method(req);
    // Only the app's own page, by fetch() with POST and the main frame's token: never a navigation,
    // another view or a frame inside the page.
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(req);
    const char* token = headers ? soup_message_headers_get_one(headers, kCommandTokenHeader) : nullptr;
    // The order matters: `command` is tested first because it is dereferenced below, and the
    // view's URI is read only once `from` is known to be the shell's own view. All of this
    // precedes `read_body`, so a refused request never has its body read into memory.
    if (!command || from != impl->view || !impl->is_app_page(webkit_web_view_get_uri(from)) || !method ||
        std::strcmp(method, "POST") != 0 || !token_matches(token, impl->command_token)) {
      finish(req, reply_forbidden("запрос не от страницы приложения"));
      return;
    }
    std::optional<std::string> args = read_body(req);
    if (!args) {
      finish(req, reply_too_large(kRequestTooLargeText));
      return;
    }
    // The dispatcher takes JSON text, so a command sent without arguments gets an empty object.
    if (args->empty()) *args = "{}";
    // The dispatcher is called right here and the reply is sent from its return value, so a slow
    // command holds up this callback.
    finish(req, reply_for_answer(impl->options.dispatcher(*command, *args)));
    launch_mark("answered", *command);
    return;
  }
  launch_mark("served", p);
  finish(req, reply_for_asset(impl->options.config->assets, p, impl->options.config->content_security_policy));
}

// Sorts each navigation into shown in the view, downloaded, or ignored and perhaps handed to the
// desktop. Returning TRUE tells WebKit that the decision has been made; FALSE, for the other
// decision types such as responses, leaves it to WebKit's default.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string_view u = uri ? uri : "";
  // Commands are fetched, never navigated to (a form posting to ipc/ would otherwise show the answer).
  // No about:srcdoc or blob: frames: the page makes none, and a frame written by the page would share its
  // origin. The page's own blob: links are its downloads, so a followed one is a download, never shown.
  bool inside = (impl->is_app_page(uri) && !u.starts_with(impl->origin_prefix + "ipc/")) || u == "about:blank";
  if (inside && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && u.starts_with("blob:" + impl->options.config->origin + "/") &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  // A link the user followed, or a new window: the desktop opens it, never the web view.
  bool by_user = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                 webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  // A navigation that script starts by itself fails `by_user` and is dropped without a trace; a
  // followed link must also have an accepted prefix before it leaves the app.
  if (by_user && base::link_has_accepted_prefix(u) && impl->options.open_external) impl->options.open_external(std::string(u));
  return TRUE;
}

// Null tells WebKit that no new web view is made for the page's request.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The listeners counted here lived in the page that has just gone. With `close_listeners` at 0 the
// next close request goes straight to `destroy_window` instead of waiting for a page that cannot
// answer.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  impl->close_listeners = 0;
  impl->drop_listeners = 0;
  launch_preview_end(*impl, R"({"reason":"the web process ended"})");
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  // Indexed by the event's value, so the order must follow WebKit's enum, from started (0) to
  // finished (3).
  static constexpr const char* names[] = {"load started", "load redirected", "load committed", "load finished"};
  if (event >= WEBKIT_LOAD_STARTED && event <= WEBKIT_LOAD_FINISHED) launch_mark(names[event]);
}

// The arguments (name, payload) of the page's event function `quorvanShell.__deliver`.
GVariant* event_args(std::string_view name, std::string_view payload_json) {
  // Both values travel as strings, the payload as JSON text. The views are copied into
  // `std::string` first because `g_variant_new_string` needs a terminating null, which a
  // `string_view` does not promise.
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(std::string(name).c_str()));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(std::string(payload_json).c_str()));
  return g_variant_builder_end(&args);
}

gboolean on_close_timeout(gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  // Cleared first, because the return value already removes this source; `stop_close_timer`,
  // reached through `destroy_window`, must not remove it as well.
  impl->close_timer = 0;
  if (impl->close_pending) {
    // The page did not answer: it hangs. End its process too, so it does not outlive the window.
    if (impl->view) webkit_web_view_terminate_web_process(impl->view);
    impl->destroy_window();
  }
  return G_SOURCE_REMOVE;
}

// Carries one close request to its answer. `on_delete` allocates it and `on_close_answer` deletes
// it, whatever the outcome; `round` ties the answer to the request it belongs to.
struct CloseAsk {
  Shell::Impl* impl;
  unsigned round;
};

void on_close_answer(GObject* source, GAsyncResult* result, gpointer data) {
  auto* ask = static_cast<CloseAsk*>(data);
  Shell::Impl* impl = ask->impl;
  unsigned round = ask->round;
  delete ask;
  GError* err = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &err);
  // Only a real boolean true holds the window open. A script error gives no value, and that counts
  // as consent to close.
  bool held = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  g_clear_error(&err);
  // Drops a late answer: once the timeout or a second request has destroyed the window,
  // `close_pending` is false and there is nothing left to decide.
  if (!impl->close_pending || round != impl->close_round || impl->closing) return;
  impl->close_pending = false;
  impl->stop_close_timer();
  // Held: the page asks the user and destroys the window itself when it may close.
  if (!held) impl->destroy_window();
}

// Returns TRUE on both paths, so GTK never destroys the window by itself; `destroy_window` does it
// and saves the window state first.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  // No listener, or asked again while the page has not answered the last request: close.
  if (impl->closing || impl->close_listeners == 0 || impl->close_pending) {
    if (impl->close_pending && impl->view) webkit_web_view_terminate_web_process(impl->view);
    impl->destroy_window();
    return TRUE;
  }
  // Set before the page is asked, so that a second click on the close button is recognised as
  // impatience and takes the branch above.
  impl->close_pending = true;
  ++impl->close_round;
  impl->close_timer = g_timeout_add(impl->options.close_answer_timeout_ms, on_close_timeout, impl);
  // The `!!` turns whatever `__deliver` returns into a boolean, the only type `on_close_answer`
  // accepts as a hold. Without the page's shell object the result is false and the window closes.
  constexpr std::string_view body =
      "return !!(window.quorvanShell && window.quorvanShell.__deliver && "
      "window.quorvanShell.__deliver(name, payload));";
  webkit_web_view_call_async_javascript_function(impl->view, body.data(), static_cast<gssize>(body.size()),
                                                 event_args("close-requested", "{}"), nullptr, nullptr, nullptr,
                                                 on_close_answer, new CloseAsk{impl, impl->close_round});
  return TRUE;
}

gboolean on_configure(GtkWidget* w, GdkEvent*, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  // Geometry is recorded only while the window is not maximised, so `normal` keeps the size to
  // return to. FALSE lets GTK go on handling the event.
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

// Nulling both pointers makes later calls such as `deliver_event` and `request_close` return early
// instead of touching dead widgets. Quitting the loop is what lets `run` return.
void on_destroy(GtkWidget*, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  impl->window = nullptr;
  impl->view = nullptr;
  gtk_main_quit();
}

// The page receives a `drag-drop` event with a payload such as
// `{"type":"drop","paths":["/tmp/a.txt"]}`.
void on_files_dropped(std::vector<std::string> paths, void* data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  json::Writer w;
  w.begin_object();
  w.key("type");
  w.string("drop");
  w.key("paths");
  json::write(w, paths);
  w.end_object();
  impl->owner->deliver_event("drag-drop", w.text());
}

GdkPixbuf* icon_pixbuf(const std::vector<std::uint8_t>& rgba) {
  // The icon must be 32 by 32 pixels of 4 bytes, 4096 in all, as the size and the row length of
  // 128 below are fixed. With any other length the window simply gets no icon.
  if (rgba.size() != 32 * 32 * 4) return nullptr;
  GBytes* b = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* pb = gdk_pixbuf_new_from_bytes(b, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
  g_bytes_unref(b);
  return pb;
}

}  // namespace

bool Shell::Impl::is_app_page(const char* uri) const {
  return uri && std::string_view(uri).starts_with(origin_prefix);
}

// Writes the unmaximised geometry together with the maximised flag: a window of 800 by 600 that is
// closed while maximised is stored as 800 by 600 and maximised. Nothing is written before a
// geometry is known.
void Shell::Impl::save_window_state() {
  auto file = options.dirs.window_state_file();
  if (!file || !state_known) return;
  WindowState s = normal;
  s.maximized = maximized;
  platform::save_window_state(*file, s);
}

void Shell::Impl::stop_close_timer() {
  // An id of 0 means that no timer runs, and GLib does not accept 0 as a source to remove.
  if (close_timer) g_source_remove(close_timer);
  close_timer = 0;
}

// The one way the shell takes its window down. `closing` is set first, so a second call, or a
// close answer that arrives later, does nothing; the state is saved before the destroy signal ends
// the event loop.
void Shell::Impl::destroy_window() {
  if (!window || closing) return;
  closing = true;
  close_pending = false;
  stop_close_timer();
  save_window_state();
  gtk_widget_destroy(window);
}

// `options.config` must be set and must outlive the shell: it is read here and again on later
// requests through the same pointer.
Shell::Shell(ShellOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->owner = this;
  // The closing slash is part of the check: without it, an origin ending in `app` would also match
  // a URI whose host merely begins with `app`.
  impl_->origin_prefix = impl_->options.config->origin + "/";
  if (!impl_->options.open_external) impl_->options.open_external = open_with_desktop;
}

// Runs while `impl_` is still alive; the members are destroyed only after this body.
Shell::~Shell() { launch_preview_detach(*impl_); }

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
  if (saved && display) {
    // The middle of the saved window picks the monitor: x 100 and width 800 look up x 500. A
    // window that hangs over an edge thus returns to the monitor that held its centre.
    if (GdkMonitor* at = gdk_display_get_monitor_at_point(display, saved->x + saved->width / 2,
                                                          saved->y + saved->height / 2))
      monitor = at;
  }
  // Stands in when there is no monitor to ask: 32768 by 32768, so large that ordinary sizes are
  // not cut down.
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
    // Kept at once, so that a window which starts maximised, and so records no geometry of its
    // own, still saves its normal size on closing.
    m.normal = s;
    m.state_known = true;
    if (s.maximized) gtk_window_maximize(win);
  } else {
    WindowState s = clamp_to_screen({0, 0, cfg.window.width, cfg.window.height, false}, screen,
                                    cfg.window.min_width, cfg.window.min_height);
    gtk_window_set_default_size(win, s.width, s.height);
    if (cfg.window.centred) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  }

  // Connected before the window is shown, so the first configure and state events are already
  // recorded.
  g_signal_connect(m.window, "delete-event", G_CALLBACK(on_delete), &m);
  g_signal_connect(m.window, "configure-event", G_CALLBACK(on_configure), &m);
  g_signal_connect(m.window, "window-state-event", G_CALLBACK(on_window_state), &m);
  g_signal_connect(m.window, "destroy", G_CALLBACK(on_destroy), &m);
  m.overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(m.window), m.overlay);
  gtk_widget_show_all(m.window);
  launch_mark("window shown");
}

void Shell::create_view() {
  Impl& m = *impl_;
  // Makes a second call harmless, and does nothing when the launch preview finishes after the
  // window has been closed.
  if (m.view || !m.window) return;
  const config::AppConfig& cfg = *m.options.config;
  launch_mark("view asked for");

  // The page's storage (its settings) lives with the program's data, its cache with the local data.
  WebKitWebsiteDataManager* data = nullptr;
  auto roaming = m.options.dirs.roaming_app_dir();
  auto local = m.options.dirs.local_app_dir();
  // Both directories or neither: if one is unknown, the page's storage stays in memory and is lost
  // at exit.
  if (roaming && local) {
    data = webkit_website_data_manager_new("base-data-directory", (*roaming / "webview").c_str(),
                                           "base-cache-directory", (*local / "webview").c_str(), nullptr);
  } else {
    data = webkit_website_data_manager_new_ephemeral();
  }
  m.context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // The scheme has to be registered before the view loads its first page, since that page comes
  // from it.
  webkit_web_context_register_uri_scheme(m.context, "quorvan", on_scheme_request, &m, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(m.context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "quorvan");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "quorvan");
  render_channel_prepare(m);

  m.content = webkit_user_content_manager_new();
  std::string allow = m.origin_prefix + "*";
  const gchar* allow_list[] = {allow.c_str(), nullptr};
  // Made anew for each view and before the script source that carries it. `on_scheme_request`
  // compares every command against this value.
  m.command_token = new_command_token();
  std::string source = shell_script_source(system_language_from_env(), m.command_token);
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      allow_list, nullptr);
  webkit_user_content_manager_add_script(m.content, script);
  webkit_user_script_unref(script);
  page_services_attach(m);

  // The context and the content manager can only be given at construction, so both are complete by
  // now.
  m.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m.context, "user-content-manager",
                                        m.content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(m.view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Only the presence of the variable counts: even an empty value or `0` turns the developer tools
  // on.
  webkit_settings_set_enable_developer_extras(settings, g_getenv("QUORVAN_DEVTOOLS") != nullptr);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // Without a GPU, accelerated compositing compiles software GL shaders for seconds at start.
  if (g_getenv("QUORVAN_GPU") == nullptr) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  g_signal_connect(m.view, "decide-policy", G_CALLBACK(on_decide_policy), &m);
  g_signal_connect(m.view, "create", G_CALLBACK(on_create), &m);
  g_signal_connect(m.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &m);
  g_signal_connect(m.view, "load-changed", G_CALLBACK(on_load_changed), &m);
  render_channel_attach(m);
  if (cfg.window.file_drops) accept_file_drops(m.view, on_files_dropped, &m);

  gtk_container_add(GTK_CONTAINER(m.overlay), GTK_WIDGET(m.view));
  launch_preview_view_created(m);
  // Loading starts after the handlers are connected, so the first navigation already passes
  // through `on_decide_policy`.
  webkit_web_view_load_uri(m.view, (m.origin_prefix + cfg.window.page).c_str());
  launch_mark("page asked for");
  gtk_widget_show(GTK_WIDGET(m.view));
  gtk_widget_grab_focus(GTK_WIDGET(m.view));
}

void Shell::show_launch_preview(std::function<std::optional<LaunchPage>()> page) {
  // The view is created either by the preview, through the callback, or right here when the
  // preview does not start.
  if (!launch_preview_start(*impl_, std::move(page), [this] { create_view(); })) create_view();
}

int Shell::run() {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer) -> gboolean {
        launch_mark("event loop running");
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
  // Without a window nothing would ever call `gtk_main_quit`, so the loop is not entered.
  if (impl_->window) gtk_main();
  return impl_->exit_code;
}

void Shell::deliver_event(std::string_view name, std::string_view payload_json) {
  // With no view the event is dropped, not queued; events sent before `create_view` never reach
  // the page.
  if (!impl_->view) return;
  constexpr std::string_view body =
      "if (window.quorvanShell && window.quorvanShell.__deliver) window.quorvanShell.__deliver(name, payload);";
  webkit_web_view_call_async_javascript_function(impl_->view, body.data(), static_cast<gssize>(body.size()),
                                                 event_args(name, payload_json), nullptr, nullptr, nullptr,
                                                 nullptr, nullptr);
}

void Shell::evaluate_script(std::string_view script) {
  if (!impl_->view) return;
  webkit_web_view_evaluate_javascript(impl_->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void Shell::request_close() {
  if (!impl_->window) return;
  GdkEvent* e = gdk_event_new(GDK_DELETE);
  // `gdk_event_free` releases the event's window, so the event needs a reference of its own. The
  // event then takes the same path as a click, through `on_delete`, and the page may hold it.
  e->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(impl_->window)));
  e->any.send_event = TRUE;
  gtk_main_do_event(e);
  gdk_event_free(e);
}

// Read by `run` after the loop has ended, so the code must be set before then.
void Shell::set_exit_code(int code) { impl_->exit_code = code; }

// Null before creation and again after `on_destroy`; callers must check.
void* Shell::gtk_window() const { return impl_->window; }
void* Shell::gtk_web_view() const { return impl_->view; }

void open_with_desktop(const std::string& uri) {
  // The rules of the page's own open_external: a link followed in the view passes the same checks.
  auto link = base::launchable_link(uri);
  if (!link) return;
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(link->c_str(), nullptr, &err)) g_clear_error(&err);
}

}  // namespace quorvan::platform
