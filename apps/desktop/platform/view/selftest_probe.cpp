#include "apps/desktop/platform/view/selftest_probe.h"

#include <glib.h>
#include <webkit2/webkit2.h>

#include "apps/desktop/platform/window/shell.h"

namespace quorvan::platform {

// Answers true once armed in the app's page; the line is written when that page has loaded.
const char* selftest_probe_script() {
  return R"JS((() => {
  if (typeof window.fetch !== "function" || location.protocol !== "quorvan:") return false;
  if (window.__selftestProbe) return true;
  window.__selftestProbe = true;
  const write = () => {
    const root = document.querySelector("#root");
    const errors = Array.isArray(window.__errors) ? window.__errors : [];
    let line = "из webview: документ " + document.readyState + ", в корне " +
      (root ? root.childElementCount : -1) + " элементов, ошибок " + errors.length;
    if (errors.length) line += ": " + errors.map(String).join(" | ");
    const token = window.quorvanShell ? String(window.quorvanShell.commandToken) : "";
    fetch("ipc/write_diagnostic", { method: "POST", headers: { "X-Quorvan-Token": token }, body: JSON.stringify({ line }) })
      .catch(() => {});
  };
  if (document.readyState === "complete") write();
  else window.addEventListener("load", () => setTimeout(write, 0), { once: true });
  return true;
})())JS";
}

namespace {

// A slow machine may not have committed the app's page when the delay ends (the view's address
// changes before its document does): the script is tried again until a page of the app takes it.
constexpr int kRetryMs = 250;
constexpr int kMaxTries = 4 * 300;

struct ProbeTry {
  Shell* shell;
  int tries = 0;
};

gboolean try_probe(gpointer data);

void probe_answered(GObject* source, GAsyncResult* result, gpointer data) {
  auto* attempt = static_cast<ProbeTry*>(data);
  bool armed = false;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
    armed = jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
    g_object_unref(value);
  }
  if (armed || ++attempt->tries >= kMaxTries) {
    delete attempt;
    return;
  }
  g_timeout_add(kRetryMs, try_probe, attempt);
}

gboolean try_probe(gpointer data) {
  auto* attempt = static_cast<ProbeTry*>(data);
  auto* view = static_cast<WebKitWebView*>(attempt->shell->gtk_web_view());
  // The web view is made once the launch preview is up: wait for it as for its page.
  if (!view) {
    if (++attempt->tries >= kMaxTries)
      delete attempt;
    else
      g_timeout_add(kRetryMs, try_probe, attempt);
    return G_SOURCE_REMOVE;
  }
  const char* script = selftest_probe_script();
  webkit_web_view_evaluate_javascript(view, script, -1, nullptr, nullptr, nullptr, probe_answered, attempt);
  return G_SOURCE_REMOVE;
}

}  // namespace

void start_selftest_probe(Shell& shell, unsigned delay_seconds) {
  g_timeout_add_seconds(delay_seconds, try_probe, new ProbeTry{&shell});
}

}  // namespace quorvan::platform
