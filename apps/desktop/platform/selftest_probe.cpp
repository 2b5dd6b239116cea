/*
 * Has the page report on itself: a one-shot timer runs a script in the web view, and the script
 * posts a line with the document state, the child count of `#root` and the collected errors to the
 * `write_diagnostic` command.
 */
#include "apps/desktop/platform/selftest_probe.h"

#include <glib.h>

#include "apps/desktop/platform/shell.h"

namespace quorvan::platform {

// A page without `#root` reports -1 elements, which tells it apart from an empty root, reported as
// 0.
const char* selftest_probe_script() {
  return R"JS((() => {
  if (typeof window.fetch !== "function" || location.protocol !== "quorvan:") return;
  const root = document.querySelector("#root");
  const errors = Array.isArray(window.__errors) ? window.__errors : [];
  let line = "из webview: документ " + document.readyState + ", в корне " +
    (root ? root.childElementCount : -1) + " элементов, ошибок " + errors.length;
  if (errors.length) line += ": " + errors.map(String).join(" | ");
  const token = window.quorvanShell ? String(window.quorvanShell.commandToken) : "";
  fetch("ipc/write_diagnostic", { method: "POST", headers: { "X-Quorvan-Token": token }, body: JSON.stringify({ line }) })
    .catch(() => {});
})();)JS";
}

// The timer holds a bare pointer, so the shell must still exist when the delay ends.
void start_selftest_probe(Shell& shell, unsigned delay_seconds) {
  g_timeout_add_seconds(
      delay_seconds,
      [](gpointer data) -> gboolean {
        static_cast<Shell*>(data)->evaluate_script(selftest_probe_script());
        return G_SOURCE_REMOVE;
      },
      &shell);
}

}  // namespace quorvan::platform
