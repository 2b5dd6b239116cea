// The web-view half of the shell: loaded as a module by the program (view_module.h).

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "apps/desktop/platform/launch/launch_preview_window.h"
#include "apps/desktop/platform/launch/launch_trace.h"
#include "apps/desktop/platform/updates/updater.h"
#include "apps/desktop/platform/view/command_token.h"
#include "apps/desktop/platform/view/file_drops.h"
#include "apps/desktop/platform/view/http_reply.h"
#include "apps/desktop/platform/view/render_channel.h"
#include "apps/desktop/platform/view/selftest_probe.h"
#include "apps/desktop/platform/view/shell_script.h"
#include "apps/desktop/platform/window/shell_impl.h"
#include "apps/desktop/platform/window/view_module.h"
#include "base/json/json_write.h"
#include "base/text/external_link.h"

namespace quorvan::platform {

namespace {

// 1 << 31 is 2147483648 bytes, 2 GiB. A body of exactly this size still passes, since the check
// below is for more than the limit.
constexpr std::uint64_t kMaxRequestBody = 1ull << 31;

// The whole body; none when it is longer than the limit (never a truncated body passed on as whole)
// or cannot be read to its end.
std::optional<std::string> read_body(WebKitURISchemeRequest* req) {
  std::string body;
  GInputStream* in = webkit_uri_scheme_request_get_http_body(req);
  // A request without a body is not a failure: it gives an empty string, which the caller turns
  // into "{}".
  if (!in) return body;
  char buf[64 * 1024];
  bool whole = false;
  for (;;) {
    gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr);
    // Only a read of 0 bytes, the end of the stream, marks the body as whole. Leaving the loop for
    // any other reason gives none.
    if (n == 0) whole = true;
    // The test for n <= 0 comes first because a failed read returns -1, which would become a huge
    // number in the cast. The size is checked before appending: with 2147483000 bytes held, a
    // further 1000 would pass the limit, so they are dropped and the body is refused.
    if (n <= 0 || body.size() + static_cast<std::size_t>(n) > kMaxRequestBody) break;
    body.append(buf, static_cast<std::size_t>(n));
  }
  g_object_unref(in);
  if (!whole) return std::nullopt;
  return body;
}

// Turns a reply into a WebKit response and completes the request with it. A request is to be
// finished once, so each branch of the caller that calls this returns or ends right after.
void finish(WebKitURISchemeRequest* req, HttpReply reply) {
  // The body is moved to the heap and lent to GBytes without a copy of the pixels or text. WebKit
  // may read the stream after this function has returned, so the string is deleted only when the
  // last reference to the bytes goes.
  auto* owned = new std::string(std::move(reply.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(reply.status),
                                        soup_status_get_phrase(static_cast<guint>(reply.status)));
  webkit_uri_scheme_response_set_content_type(response, reply.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", reply.content_type.c_str());
  for (const auto& [name, value] : reply.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(req, response);
  // These drop only this function's references; the response holds the stream and the stream holds
  // the bytes for as long as WebKit reads.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Serves both roads of the custom scheme: paths under /ipc/ run a command through the dispatcher,
// the others are looked up in the embedded assets. The dispatcher is called directly, so the
// handler returns only once the command has its answer.
void on_scheme_request(WebKitURISchemeRequest* req, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(req);
  const char* path = webkit_uri_scheme_request_get_path(req);
  std::string_view p = path ? path : "/";
  // The whole address is compared, not the path alone, because another host under the same scheme
  // would reach this handler too.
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
    // The order matters: comparing `from` with the app's view comes before its address is read,
    // and `method` is checked for null before strcmp. The body is read only after all of these
    // pass, so a refused request costs no memory for its contents.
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
    // Commands take JSON, so a call without arguments becomes an empty object.
    if (args->empty()) *args = "{}";
    finish(req, reply_for_answer(impl->options.dispatcher(*command, *args)));
    launch_mark("answered", *command);
    return;
  }
  launch_mark("served", p);
  finish(req, reply_for_asset(impl->options.config->assets, p, impl->options.config->content_security_policy));
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  // FALSE leaves other decisions, such as those about responses, to WebKit's own handling.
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
  // A new window is never granted here, even for an address inside the app: it falls through to be
  // ignored below.
  if (inside && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // The slash after the origin matters: without it, an origin that merely begins with the same
  // characters would match as well.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      u.starts_with("blob:" + impl->options.config->origin + "/") &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  // Everything left is stopped in the view first. A script's redirect to an outside address ends
  // here, as it is neither a followed link nor a new window.
  webkit_policy_decision_ignore(decision);
  // A link the user followed, or a new window: the desktop opens it, never the web view.
  bool by_user = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                 webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  if (by_user && base::link_has_accepted_prefix(u) && impl->options.open_external)
    impl->options.open_external(std::string(u));
  return TRUE;
}

// Returning null tells WebKit that no view is made for a window the page asks to open.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  // The listeners lived in the page's script and ended with its process. A page loaded later posts
  // "listen" again for its own, so the counts have to start from zero.
  impl->close_listeners = 0;
  impl->drop_listeners = 0;
  launch_preview_end(*impl, R"({"reason":"the web process ended"})");
}

// The flag is kept on the view object itself; on_load_changed sets it and the draw handler reads
// it.
constexpr const char* kCommittedKey = "quorvan-load-committed";

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // The order follows WebKitLoadEvent, whose values run from 0 for started to 3 for finished, so
  // the event is the index: a committed load is 2 and gives "load committed".
  static constexpr const char* names[] = {"load started", "load redirected", "load committed", "load finished"};
  if (event >= WEBKIT_LOAD_STARTED && event <= WEBKIT_LOAD_FINISHED) launch_mark(names[event]);
  if (event == WEBKIT_LOAD_COMMITTED) g_object_set_data(G_OBJECT(view), kCommittedKey, GINT_TO_POINTER(1));
}

// The launch's timeline: the page's first paint is the web view's first draw once its load has committed (from
// then on what it draws comes from the page). Connected before the launch preview's handler, which may hold the
// draw back.
gboolean on_first_page_draw(GtkWidget* view, cairo_t*, gpointer) {
  if (!g_object_get_data(G_OBJECT(view), kCommittedKey)) return FALSE;
  launch_mark("page painted");
  // One mark per launch is enough, so the handler removes itself. The null data must match the
  // null given when it was connected, or nothing is found to disconnect.
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_first_page_draw), nullptr);
  return FALSE;
}

// The arguments (name, payload) of the page's event function `quorvanShell.__deliver`.
GVariant* event_args(std::string_view name, std::string_view payload_json) {
  // The keys "name" and "payload" become variables in the JavaScript function body, so the two
  // strings are never spliced into source and need no escaping. The std::string copies supply the
  // ending NUL a string_view may lack. The result is a floating reference that the WebKit call
  // takes over.
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(std::string(name).c_str()));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(std::string(payload_json).c_str()));
  return g_variant_builder_end(&args);
}

// Travels with one close question, so that its answer can be matched to the round in which it was
// asked.
struct CloseAsk {
  Shell::Impl* impl;
  unsigned round;
};

void on_close_answer(GObject* source, GAsyncResult* result, gpointer data) {
  auto* ask = static_cast<CloseAsk*>(data);
  Shell::Impl* impl = ask->impl;
  unsigned round = ask->round;
  // Freed before any of the returns below, so a late answer leaks nothing.
  delete ask;
  GError* err = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &err);
  // A script error or a lost page gives no value, which counts as not held: a broken page cannot
  // keep the window open.
  bool held = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  g_clear_error(&err);
  // An answer counts only while its own question is open. One asked in round 3 that arrives when
  // `close_round` is 4 changes nothing, nor does one that comes after the wait was given up or the
  // window began to close.
  if (!impl->close_pending || round != impl->close_round || impl->closing) return;
  impl->close_pending = false;
  // The timer is stopped before the window goes, and also when the page held the close, so that it
  // cannot end a wait that is already answered.
  impl->stop_close_timer();
  // Held: the page asks the user and destroys the window itself when it may close.
  if (!held) impl->destroy_window();
}

// Dropped paths reach the page's onDragDrop listeners as {"type":"drop","paths":[...]}; the writer
// does the quoting, so a file name may hold quotes or backslashes.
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

// Builds the web view from the outside in: storage, context, scheme, start script, view, handlers,
// and only then the first load. Each step has to be in place before the page can run, since a
// request or event that comes earlier would find nobody to answer it.
void create_view(Shell::Impl& m) {
  const config::AppConfig& cfg = *m.options.config;
  // An updater supplied by the caller wins. Otherwise one is made from the settings, which are
  // moved away and not to be read afterwards.
  if (!m.options.updater && m.options.update) {
    UpdateSettings us = std::move(*m.options.update);
    us.endpoints = update_endpoints(us.endpoints, std::getenv("QUORVAN_UPDATE_FEED"));
    m.options.updater = std::make_shared<Updater>(std::move(us));
  }

  // The page's storage (its settings) lives with the program's data, its cache with the local data.
  WebKitWebsiteDataManager* data = nullptr;
  auto roaming = m.options.dirs.roaming_app_dir();
  auto local = m.options.dirs.local_app_dir();
  // Both folders are needed. If either is unknown, the page gets storage in memory only, and its
  // settings last no longer than the run.
  if (roaming && local) {
    data = webkit_website_data_manager_new("base-data-directory", (*roaming / "webview").c_str(),
                                           "base-cache-directory", (*local / "webview").c_str(), nullptr);
  } else {
    data = webkit_website_data_manager_new_ephemeral();
  }
  m.context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(m.context, "quorvan", on_scheme_request, &m, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(m.context);
  // As a secure scheme the page gets the web features that need a secure context; CORS enabling
  // lets its fetch() calls use the scheme.
  webkit_security_manager_register_uri_scheme_as_secure(security, "quorvan");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "quorvan");
  render_channel_prepare(m);

  m.content = webkit_user_content_manager_new();
  std::string allow = m.origin_prefix + "*";
  const gchar* allow_list[] = {allow.c_str(), nullptr};
  // The token is made before the script that carries it to the page. on_scheme_request compares
  // requests with this same value, so making a new one later would shut out the page already
  // loaded.
  m.command_token = new_command_token();
  std::string source = shell_script_source(system_language_from_env(), m.command_token);
  // Injected at document start, so `quorvanShell` exists before the page's own scripts run. The
  // top-frame setting and the allow list keep the token from inner frames and from pages of other
  // origins.
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(m.content, script);
  webkit_user_script_unref(script);
  page_services_attach(m);

  // The context and content manager can be given only while the view is being constructed, which
  // is why both are finished first.
  m.view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m.context, "user-content-manager", m.content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(m.view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, g_getenv("QUORVAN_DEVTOOLS") != nullptr);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // Without a GPU, accelerated compositing compiles software GL shaders for seconds at start.
  if (g_getenv("QUORVAN_GPU") == nullptr) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  // The handlers are connected before the load is asked for, so the first navigation is already
  // under the policy and its load events are marked.
  g_signal_connect(m.view, "decide-policy", G_CALLBACK(on_decide_policy), &m);
  g_signal_connect(m.view, "create", G_CALLBACK(on_create), &m);
  g_signal_connect(m.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &m);
  g_signal_connect(m.view, "load-changed", G_CALLBACK(on_load_changed), &m);
  g_signal_connect(m.view, "draw", G_CALLBACK(on_first_page_draw), nullptr);
  render_channel_attach(m);
  if (cfg.window.file_drops) accept_file_drops(m.view, on_files_dropped, &m);

  gtk_container_add(GTK_CONTAINER(m.overlay), GTK_WIDGET(m.view));
  webkit_web_view_load_uri(m.view, (m.origin_prefix + cfg.window.page).c_str());
  launch_mark("page asked for");
  gtk_widget_show(GTK_WIDGET(m.view));
  gtk_widget_grab_focus(GTK_WIDGET(m.view));
}

void deliver_event(Shell::Impl& m, std::string_view name, std::string_view payload_json) {
  if (!m.view) return;
  // Checks for the shell object first, because an event may arrive before the page has loaded or
  // while another document is shown. No callback is given: the event is sent and its outcome is
  // not awaited.
  constexpr std::string_view body =
      "if (window.quorvanShell && window.quorvanShell.__deliver) window.quorvanShell.__deliver(name, payload);";
  webkit_web_view_call_async_javascript_function(m.view, body.data(), static_cast<gssize>(body.size()),
                                                 event_args(name, payload_json), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
}

void evaluate_script(Shell::Impl& m, std::string_view script) {
  if (!m.view) return;
  // The length is passed explicitly, as a string_view need not end in NUL.
  webkit_web_view_evaluate_javascript(m.view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// Asks the page whether the window may close; the reply comes later in on_close_answer. The `!!`
// makes the result a plain boolean, which that function insists on, so a page without the shell
// object answers false and the window closes.
void ask_close(Shell::Impl& m) {
  constexpr std::string_view body =
      "return !!(window.quorvanShell && window.quorvanShell.__deliver && "
      "window.quorvanShell.__deliver(name, payload));";
  webkit_web_view_call_async_javascript_function(m.view, body.data(), static_cast<gssize>(body.size()),
                                                 event_args("close-requested", "{}"), nullptr, nullptr, nullptr,
                                                 on_close_answer, new CloseAsk{&m, m.close_round});
}

void end_web_process(Shell::Impl& m) {
  // WebKit reports this end through "web-process-terminated" as well, so the listener counts are
  // reset there and not here.
  if (m.view) webkit_web_view_terminate_web_process(m.view);
}

void start_probe(Shell& shell) { start_selftest_probe(shell); }

// The initialisers are matched by position, so their order must follow the fields of ViewCalls.
constexpr ViewCalls kCalls{create_view, deliver_event, evaluate_script, ask_close, end_web_process, start_probe};

}  // namespace

}  // namespace quorvan::platform

// The module's entry point, with C linkage so that it can be found by its plain name. The program
// passes the sizes it was built with; if either differs from this module's, the two would read the
// shared structures differently, and the answer is null in place of the table.
extern "C" __attribute__((visibility("default"))) const quorvan::platform::ViewCalls* quorvan_view_calls(
    std::size_t impl_size, std::size_t options_size) {
  using namespace quorvan::platform;
  return impl_size == sizeof(Shell::Impl) && options_size == sizeof(ShellOptions) ? &kCalls : nullptr;
}
