/*
 * Builds the JavaScript that gives the app's page its `quorvanShell` object, by filling three
 * marks in a fixed template with JSON literals. In the page, calls go out as messages carrying the
 * token, while events come back through `__deliver`, which parses the payload and runs the
 * listeners registered for that name. The first listener for an event posts "listen" and the
 * removal of the last posts "unlisten", so the shell hears only of the changes between none and
 * some. A listener that throws does not stop the others, and only "close-requested" can be
 * answered with true, when a listener returned exactly true.
 */
#include "apps/desktop/platform/view/shell_script.h"

#include <glib.h>

#include "base/json/json_write.h"

namespace quorvan::platform {

namespace {

// Every call is one message {op, args, token} to the "quorvanShell" handler, whose reply settles the
// promise. Events come back through __deliver(name, payloadJson). The page sends `commandToken` with
// its command requests; frames inside the page get neither this script nor the token.
constexpr const char* kScript = R"JS((() => {
  "use strict";
  if (window.quorvanShell) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvanShell;
  if (!handler) return;
  const token = COMMAND_TOKEN;
  const post = (op, args) => handler.postMessage({ op, args: args === undefined ? {} : args, token });
  const listeners = new Map();
  const on = (event, fn) => {
    if (typeof fn !== "function") throw new TypeError("listener must be a function");
    let set = listeners.get(event);
    if (!set) { set = new Set(); listeners.set(event, set); }
    const entry = { fn };
    set.add(entry);
    if (set.size === 1) post("listen", { event }).catch(() => {});
    return () => {
      if (set.delete(entry) && set.size === 0) post("unlisten", { event }).catch(() => {});
    };
  };
  const rethrowLater = (e) => setTimeout(() => { throw e; }, 0);
  // Answers true only for a close-requested event that some handler held back.
  const deliver = (name, payloadJson) => {
    let payload = null;
    try { payload = JSON.parse(payloadJson); } catch (_) { return false; }
    const set = listeners.get(name);
    if (!set) return false;
    let held = false;
    for (const entry of [...set]) {
      try {
        const answer = entry.fn(payload);
        if (answer === true) held = true;
      } catch (e) { rethrowLater(e); }
    }
    return name === "close-requested" && held;
  };
  const update = (found) => found && {
    version: found.version,
    download: (onEvent) => {
      const off = on("update-progress", (e) => { if (onEvent) onEvent(e); });
      return post("updateDownload").finally(off);
    },
    install: () => post("updateInstall"),
  };
  const shell = {
    version: () => post("version"),
    systemLanguage: () => SYSTEM_LANGUAGE,
    openDialog: (options) => post("openDialog", options || {}),
    saveDialog: (options) => post("saveDialog", options || {}),
    setTitle: (title) => post("setTitle", { title: String(title) }).then(() => undefined),
    destroyWindow: () => post("destroyWindow").then(() => undefined),
    onCloseRequested: (fn) => on("close-requested", fn),
    onDragDrop: (fn) => on("drag-drop", fn),
    onFilesOpened: (fn) => on("files-opened", fn),
    checkUpdate: () => post("updateCheck").then(update),
    restart: () => post("restart").then(() => undefined),
    printPdf: (path, title) => post("printPdf", { path: String(path), title: String(title || "") }).then(() => undefined),
    pageShown: (report) => post("pageShown", report || {}),
    pagePainted: PAINT_TRACE ? (report) => post("pagePainted", report || {}) : undefined,
    call: (op, args) => post(String(op), args),
    commandToken: token,
  };
  // The page extension's render road, when the program installed it: pixels arrive as an ArrayBuffer.
  const nativeRender = typeof window.__quorvanNativeRender === "function" ? window.__quorvanNativeRender : null;
  if (nativeRender) {
    const parsed = (text) => { try { return JSON.parse(text); } catch (_) { return String(text); } };
    shell.renderInto = (command, args) => new Promise((resolve, reject) => {
      nativeRender(String(command), JSON.stringify(args === undefined ? {} : args), (kind, payload) => {
        if (kind === 0) resolve(payload);
        else if (kind === 1) resolve(parsed(payload));
        else if (kind === 2) reject(parsed(payload));
        else reject(String(payload));
      });
    });
    const spare = typeof window.__quorvanRenderSpare === "function" ? window.__quorvanRenderSpare : null;
    if (spare) shell.givePixelsBack = (buffer) => { if (buffer instanceof ArrayBuffer) spare(buffer); };
  }
  Object.defineProperty(shell, "__deliver", { value: deliver });
  Object.freeze(shell);
  Object.defineProperty(window, "quorvanShell", { value: shell, enumerable: true });
})();)JS";

}  // namespace

// Works on a fresh copy of the template at each call, so one window's token never stays behind in
// the shared constant.
std::string shell_script_source(std::string_view system_language, std::string_view command_token) {
  std::string script = kScript;
  // JSON literals, not page input: the process locale and the window's token, written once at start.
  auto put = [&](std::string_view mark, std::string_view value) {
    // The writer supplies the quotes, so the marks stand bare in the template: a language of
    // "de_DE.UTF-8" turns `() => SYSTEM_LANGUAGE` into `() => "de_DE.UTF-8"`.
    json::Writer w;
    // An empty value becomes null, which the page can tell from a real string and which counts as
    // false in a condition.
    if (value.empty())
      w.null();
    else
      w.string(value);
    // Only the first occurrence is replaced, so each mark may stand in the template once. A mark
    // missing from it makes `replace` throw std::out_of_range, since `find` then returns npos;
    // rename a mark in both places together.
    script.replace(script.find(mark), mark.size(), w.text());
  };
  put("SYSTEM_LANGUAGE", system_language);
  put("COMMAND_TOKEN", command_token);
  // The page reports each page it has drawn into the launch trace (paging benches) only when it is on.
  put("PAINT_TRACE", g_getenv("QUORVAN_LAUNCH_TRACE") != nullptr ? "1" : "");
  return script;
}

// The value is passed on raw, with its encoding suffix: LC_ALL set but empty and LANG=de_DE.UTF-8
// give "de_DE.UTF-8". With none of the three set the result is empty, and the script then reports
// null.
std::string system_language_from_env() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = g_getenv(var);
    if (v && *v) return v;
  }
  return {};
}

}  // namespace quorvan::platform
