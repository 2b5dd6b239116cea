// The shell's services for its own page: one script message per call, checked against the
// configuration's permissions, answered through the message's reply.

#include <unistd.h>

#include <webkit2/webkit2.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "apps/desktop/platform/launch/launch_preview_window.h"
#include "apps/desktop/platform/launch/launch_trace.h"
#include "apps/desktop/platform/launch/single_instance.h"
#include "apps/desktop/platform/updates/updater.h"
#include "apps/desktop/platform/view/command_token.h"
#include "apps/desktop/platform/view/dialogs.h"
#include "apps/desktop/platform/view/print_service.h"
#include "apps/desktop/platform/window/shell_impl.h"
#include "base/io/os_error.h"
#include "base/json/json_write.h"
#include "base/text/text_format.h"

namespace quorvan::platform {

namespace {

using base::fill;

// Answers one script message at most once: the first json or error sends the reply and drops the
// references, leaving null, and later calls then do nothing. It is shared by pointer, so callbacks
// that run after the message handler has returned can hold it.
class Reply {
 public:
  Reply(WebKitScriptMessageReply* r, JSCContext* ctx)
      : reply_(webkit_script_message_reply_ref(r)), ctx_(JSC_CONTEXT(g_object_ref(ctx))) {}
  Reply(const Reply&) = delete;
  // When the last holder lets go without having answered, the page gets an error instead of a call
  // that stays pending.
  ~Reply() {
    if (reply_) webkit_script_message_reply_return_error_message(reply_, "оболочка не ответила");
    release();
  }

  void json(const std::string& text) {
    if (!reply_) return;
    JSCValue* v = jsc_value_new_from_json(ctx_, text.c_str());
    // Text that gives no value is answered as null, so the call still ends.
    if (!v) v = jsc_value_new_null(ctx_);
    webkit_script_message_reply_return_value(reply_, v);
    g_object_unref(v);
    release();
  }
  void error(const std::string& message) {
    if (!reply_) return;
    webkit_script_message_reply_return_error_message(reply_, message.c_str());
    release();
  }
  // null for success, else the failure's text.
  template <class T>
  void outcome(const std::expected<T, std::string>& r) {
    // The value itself isn't sent: for printing, true and false both reach the page as null.
    if (r)
      json("null");
    else
      error(r.error());
  }

 private:
  void release() {
    if (reply_) webkit_script_message_reply_unref(reply_);
    reply_ = nullptr;
    if (ctx_) g_object_unref(ctx_);
    ctx_ = nullptr;
  }
  WebKitScriptMessageReply* reply_;
  JSCContext* ctx_;
};

using ReplyPtr = std::shared_ptr<Reply>;

// Parts of the wrong type are skipped, so {"name": 5, "extensions": ["pdf", 1]} becomes a nameless
// filter with "pdf".
std::vector<FileFilter> filters_of(const nlohmann::json& args) {
  std::vector<FileFilter> out;
  auto it = args.find("filters");
  if (it == args.end() || !it->is_array()) return out;
  for (const auto& f : *it) {
    if (!f.is_object()) continue;
    FileFilter ff;
    if (auto n = f.find("name"); n != f.end() && n->is_string()) ff.name = n->get<std::string>();
    if (auto e = f.find("extensions"); e != f.end() && e->is_array())
      for (const auto& x : *e)
        if (x.is_string()) ff.extensions.push_back(x.get<std::string>());
    out.push_back(std::move(ff));
  }
  return out;
}

// A missing key and a value that isn't a string both read as empty, so callers can't tell them
// apart.
std::string string_arg(const nlohmann::json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Which permission each of the page's calls needs.
const char* permission_of(std::string_view op) {
  // A new call needs a row here and a branch in on_message.
  static constexpr std::pair<std::string_view, const char*> table[] = {
      {"version", "app:version"},           {"openDialog", "dialog:open"},
      {"saveDialog", "dialog:save"},        {"setTitle", "window:set_title"},
      {"destroyWindow", "window:destroy"},  {"listen", "event:listen"},
      {"unlisten", "event:unlisten"},       {"restart", "process:restart"},
      {"updateCheck", "updater:check"},     {"updateDownload", "updater:download"},
      {"updateInstall", "updater:install"}, {"printPdf", "print:pdf"},
      {"pageShown", "event:emit"},          {"pagePainted", "event:emit"},
  };
  for (const auto& [name, perm] : table)
    if (name == op) return perm;
  return nullptr;
}

gboolean destroy_later(gpointer data) {
  static_cast<Shell::Impl*>(data)->destroy_window();
  return G_SOURCE_REMOVE;
}

// On success this doesn't return: execv replaces the process, so the page gets no answer. The new
// process gets the program's path as its single argument; earlier arguments aren't passed on.
void restart(Shell::Impl& m, const ReplyPtr& reply) {
  if (m.options.executable.empty()) {
    reply->error("не удалось перезапустить программу: путь программы неизвестен");
    return;
  }
  // Has to come before execv, which runs no destructors and no exit handlers.
  m.save_window_state();
  std::string exe = m.options.executable.string();
  char* argv[] = {exe.data(), nullptr};
  // execv hands the current environment on, so the variable is set first; after a failure it is
  // removed to keep it from later child processes.
  g_setenv(kRestartedVar, "1", TRUE);
  ::execv(exe.c_str(), argv);
  g_unsetenv(kRestartedVar);
  reply->error(fill("не удалось перезапустить программу: {}", base::os_error_text(errno)));
}

// Check and download answer later from the updater's callbacks, which keep the reply alive;
// install answers before this returns.
void update_op(Shell::Impl& m, std::string_view op, const ReplyPtr& reply) {
  auto updater = m.options.updater;
  if (!updater) {
    reply->error("обновления в этой сборке отключены");
    return;
  }
  if (op == "updateCheck") {
    updater->check([reply](std::expected<std::optional<std::string>, std::string> r) {
      if (!r) return reply->error(r.error());
      // No newer version is a plain null, not an error; an offer of 1.3.0 becomes
      // {"version":"1.3.0"}.
      if (!*r) return reply->json("null");
      json::Writer w;
      w.begin_object();
      w.key("version");
      w.string(**r);
      w.end_object();
      reply->json(w.text());
    });
  } else if (op == "updateDownload") {
    // Progress goes out as events while the reply waits for the end. The shell is held by a bare
    // pointer, so it must outlive the download.
    Shell* shell = m.owner;
    updater->download(
        [shell](const DownloadEvent& e) {
          json::Writer w;
          w.begin_object();
          w.key("event");
          switch (e.kind) {
            case DownloadEvent::Kind::Started:
              w.string("Started");
              w.key("contentLength");
              if (e.content_length)
                w.unsigned_integer(*e.content_length);
              else
                w.null();
              break;
            case DownloadEvent::Kind::Progress:
              w.string("Progress");
              w.key("chunkLength");
              w.unsigned_integer(e.chunk_length);
              break;
            case DownloadEvent::Kind::Finished:
              w.string("Finished");
              break;
          }
          w.end_object();
          shell->deliver_event("update-progress", w.text());
        },
        [reply](std::expected<void, std::string> r) { reply->outcome(r); });
  } else {
    reply->outcome(updater->install());
  }
}

// A frame inside the page may reach the handler too, but only the shell's script in the main frame has the token.
bool sent_token_matches(JSCValue* message, const std::string& token) {
  // An absent property comes back as undefined, not a string, so the token check gets null and
  // fails.
  JSCValue* value = jsc_value_object_get_property(message, "token");
  gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  bool ok = token_matches(text, token);
  g_free(text);
  g_object_unref(value);
  return ok;
}

// Checks the sender, then the permission, then whether the call is known, and only then reads the
// arguments and acts. Returning TRUE, also after a refusal, tells WebKit the message is handled
// even when the answer comes later.
gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* raw_reply, gpointer data) {
  auto& m = *static_cast<Shell::Impl*>(data);
  auto reply = std::make_shared<Reply>(raw_reply, jsc_value_get_context(message));
  // The order matters: the view is tested before its address is read, and the message must be an
  // object before its token is looked up.
  if (!m.view || !m.is_app_page(webkit_web_view_get_uri(m.view)) || !jsc_value_is_object(message) ||
      !sent_token_matches(message, m.command_token)) {
    reply->error("вызов не от страницы приложения");
    return TRUE;
  }
  JSCValue* op_value = jsc_value_object_get_property(message, "op");
  gchar* op_text = jsc_value_is_string(op_value) ? jsc_value_to_string(op_value) : nullptr;
  std::string op = op_text ? op_text : "";
  g_free(op_text);
  g_object_unref(op_value);
  JSCValue* args_value = jsc_value_object_get_property(message, "args");

  const char* perm = permission_of(op);
  // An unknown call is checked under its own name, so it is refused as not allowed unless the
  // configuration permits that name; then the next check refuses it as unknown.
  std::string needed = perm ? perm : op;
  if (!m.options.config->permissions.allows(needed)) {
    g_object_unref(args_value);
    reply->error(fill("оболочка не разрешает вызов {}", op));
    return TRUE;
  }
  if (!perm) {
    g_object_unref(args_value);
    reply->error(fill("оболочка не умеет {}", op));
    return TRUE;
  }

  nlohmann::json args = nlohmann::json::object();
  {
    gchar* text = jsc_value_is_object(args_value) ? jsc_value_to_json(args_value, 0) : nullptr;
    if (text) {
      try {
        args = nlohmann::json::parse(text);
      } catch (const nlohmann::json::exception&) {
      }
      g_free(text);
    }
    // A JavaScript array counts as an object above, so [1] gets this far and is replaced by {};
    // the lookups below then find no keys.
    if (!args.is_object()) args = nlohmann::json::object();
  }
  g_object_unref(args_value);

  GtkWindow* parent = m.window ? GTK_WINDOW(m.window) : nullptr;
  if (op == "version") {
    reply->json(json::to_text(m.options.config->identity.version));
  } else if (op == "openDialog" || op == "saveDialog") {
    ChooserRequest req;
    auto flag = [&](const char* key) {
      auto it = args.find(key);
      return it != args.end() && it->is_boolean() && it->get<bool>();
    };
    bool multiple = flag("multiple");
    // Saving wins over "directory", and "multiple" counts for opening files alone.
    req.kind = op == "saveDialog"  ? ChooserKind::SaveFile
               : flag("directory") ? ChooserKind::OpenFolder
                                   : ChooserKind::OpenFiles;
    req.multiple = multiple;
    req.title = string_arg(args, "title");
    if (req.title.empty())
      req.title = req.kind == ChooserKind::SaveFile     ? "Сохранить"
                  : req.kind == ChooserKind::OpenFolder ? "Выбрать папку"
                                                        : "Открыть";
    req.filters = filters_of(args);
    req.default_path = string_arg(args, "defaultPath");
    // With "multiple" the answer is an array even for one file; otherwise it is a single string.
    bool list = req.kind == ChooserKind::OpenFiles && multiple;
    run_file_chooser(parent, std::move(req), [reply, list](std::vector<std::string> paths) {
      if (paths.empty()) return reply->json("null");
      reply->json(list ? json::to_text(paths) : json::to_text(paths.front()));
    });
  } else if (op == "setTitle") {
    if (parent) gtk_window_set_title(parent, string_arg(args, "title").c_str());
    reply->json("null");
  } else if (op == "destroyWindow") {
    if (!m.window) return reply->error("окна уже нет"), TRUE;
    // The answer goes out first, and the window is destroyed from an idle call after this handler
    // has returned. The shell must still exist by then.
    reply->json("null");
    g_idle_add(destroy_later, &m);
  } else if (op == "listen" || op == "unlisten") {
    int step = op == "listen" ? 1 : -1;
    std::string event = string_arg(args, "event");
    // The count stops at zero, so an unlisten without a listen changes nothing: max(0, 0 - 1) is
    // 0. Other event names are accepted but not counted.
    if (event == "close-requested") m.close_listeners = std::max(0, m.close_listeners + step);
    if (event == "drag-drop") m.drop_listeners = std::max(0, m.drop_listeners + step);
    reply->json("null");
  } else if (op == "restart") {
    restart(m, reply);
  } else if (op == "updateCheck" || op == "updateDownload" || op == "updateInstall") {
    update_op(m, op, reply);
  } else if (op == "pageShown") {
    launch_preview_page_shown(m, args.dump());
    reply->json("null");
  } else if (op == "pagePainted") {
    // "launch <ms> page whole <page> <width>": a paging bench's count of pages on screen.
    auto number = [&](const char* key) {
      // A missing or non-integer value is written as "-", which keeps both fields in place.
      auto it = args.find(key);
      return it != args.end() && it->is_number_integer() ? std::to_string(it->get<long long>()) : std::string("-");
    };
    launch_mark("page whole", number("page") + " " + number("width"));
    reply->json("null");
  } else if (op == "printPdf") {
    std::string title = string_arg(args, "title");
    print_pdf_file(parent, string_arg(args, "path"), title.empty() ? m.options.config->identity.product_name : title,
                   [reply](std::expected<bool, std::string> r) { reply->outcome(r); });
  }
  return TRUE;
}

}  // namespace

void page_services_attach(Shell::Impl& impl) {
  // The name must match the signal's detail below, or the handler won't see the messages. The
  // connection keeps a bare pointer to impl, which has to outlive it.
  webkit_user_content_manager_register_script_message_handler_with_reply(impl.content, "quorvanShell", nullptr);
  g_signal_connect(impl.content, "script-message-with-reply-received::quorvanShell", G_CALLBACK(on_message), &impl);
}

}  // namespace quorvan::platform
