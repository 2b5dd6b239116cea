// The program built with the test update key and a version of its own, driven by a script in its
// real window: run.sh installs one such build over another through a loopback update feed.
//
// QUORVAN_CYCLE names the run: "install" (found at start without a download, downloaded by hand with
// the bar showing, installed after the unsaved-work guard, restarted) or "refuse" (found at start, the
// download asked for by hand must fail). Every step the script sees goes to QUORVAN_CYCLE_OUT, one line each.

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "apps/desktop/config/asset_table.h"
#include "apps/desktop/host/app_state.h"
#include "apps/desktop/host/dispatcher.h"
#include "apps/desktop/platform/embedded_pdfium.h"
#include "apps/desktop/platform/embedded_view_module.h"
#include "apps/desktop/platform/launch/run_app.h"
#include "base/json/json_write.h"

// The two symbols mark the first byte of the key and the one past its last, so the length is their
// difference.
extern "C" const std::uint8_t quorvan_test_update_key[];
extern "C" const std::uint8_t quorvan_test_update_key_end[];

namespace {

// Set in on_window before the timers that use it are added.
quorvan::platform::Shell* g_shell = nullptr;
// Seen in the page's diagnostic lines.
int g_found = 0;
// The counters only grow. The driver can poll for a value above zero and not miss an event that
// fell between two polls.
int g_downloads = 0;
int g_download_failures = 0;

// The file is opened for appending and closed again for each line. The build before the restart
// and the one after it can so write to the same file, and a line is on its way to the system
// before any std::_Exit. The version in front tells which build wrote it. Without the variable
// nothing is written.
void note(const std::string& line) {
  const char* out = std::getenv("QUORVAN_CYCLE_OUT");
  if (!out) return;
  if (std::FILE* f = std::fopen(out, "a")) {
    std::fprintf(f, "%s %s\n", QUORVAN_CYCLE_VERSION, line.c_str());
    std::fclose(f);
  }
}

// Installed once per page load; the page asks for its run and reports through the two commands.
constexpr const char* kDriver = R"JS(
(() => {
  if (window.__cycle || !document.querySelector(".app, .start, .workspace")) return;
  window.__cycle = true;
  const post = (command, body) =>
    fetch("ipc/" + command, {
      method: "POST",
      headers: { "X-Quorvan-Token": String(window.quorvanShell && window.quorvanShell.commandToken) },
      body: JSON.stringify(body),
    }).then((r) => r.json());
  const note = (line) => post("cycle_note", { line });
  const until = (probe) =>
    new Promise((resolve) => {
      const tick = () => {
        const value = probe();
        if (value) resolve(value);
        else setTimeout(tick, 50);
      };
      tick();
    });
  const button = (scope, text) =>
    [...document.querySelectorAll(scope + " button")].find((b) => b.textContent.trim() === text);
  const press = (key, code, mods) =>
    document.body.dispatchEvent(new KeyboardEvent("keydown", { key, code, bubbles: true, cancelable: true, ...mods }));
  const bar = () => document.querySelector(".update-bar");
  const state = () => post("cycle_state", {});
  // The automatic check at start only tells: the download waits until it is asked for.
  const foundAtStart = async () => {
    for (;;) {
      const s = await state();
      if (s.found > 0) return s;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  };
  const askByHand = async () => {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    await note("downloads before asking: " + (await state()).downloads);
    press("U", "KeyU", { ctrlKey: true, shiftKey: true });
  };
  const seen = new Set();
  const watch = () => {
    for (const strip of document.querySelectorAll(".update-bar, .version-notice")) {
      const meter = strip.querySelector(".update-meter > span");
      const width = meter ? " [" + (meter.style.width || "idle") + "]" : "";
      const line = "strip " + strip.className + ": " + strip.textContent.replace("×", "").trim() + width;
      if (!seen.has(line)) {
        seen.add(line);
        void note(line);
      }
    }
    const guard = document.querySelector(".guard-dialog");
    if (guard && !seen.has("guard")) {
      seen.add("guard");
      void note("guard: " + guard.querySelector("p").textContent);
    }
  };
  new MutationObserver(watch).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  (async () => {
    const run = await post("cycle_run", {});
    if (run.restarted) {
      await until(() => document.querySelector(".version-notice"));
      watch();
      await note("done");
      return;
    }
    if (run.mode === "refuse") {
      // The check at start finds the offer; downloaded by hand, it must be refused.
      await foundAtStart();
      await askByHand();
      for (;;) {
        if ((await state()).downloadFailures > 0) break;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      await until(() => bar() && bar().classList.contains("failure"));
      watch();
      await note("done");
      return;
    }
    // Unsaved work: the opened document loses its first page.
    await until(() => /^.+: \d+ стр\./.test(document.querySelector(".statusbar .status-note")?.textContent ?? ""));
    press("Delete", "Delete", {});
    await until(() => document.querySelector(".statusbar .status-note")?.textContent === "Страница удалена");
    await note("unsaved work made");
    await foundAtStart();
    await note("found by the automatic check");
    // By hand the download shows in the bar.
    await askByHand();
    await until(() => bar() && bar().querySelector(".update-meter"));
    await until(() => button(".update-bar", "Перезапустить"));
    button(".update-bar", "Перезапустить").click();
    await until(() => document.querySelector(".guard-dialog"));
    watch();
    button(".guard-dialog", "Не сохранять").click();
  })().catch((error) => note("driver failed: " + String(error)));
})();
)JS";

// The config holds the key as base64 text, while the linked symbols give raw bytes. GLib allocates
// the text, so it is copied into a string and released here.
std::string key_base64() {
  gchar* text = g_base64_encode(quorvan_test_update_key,
                                static_cast<gsize>(quorvan_test_update_key_end - quorvan_test_update_key));
  std::string out = text;
  g_free(text);
  return out;
}

// Wraps the host's own dispatcher. The three cycle commands are answered here and do not reach the
// host, while write_diagnostic is counted on its way through and then handled by the host as
// usual. The closure holds a share of the state, so the state lives as long as the dispatcher.
quorvan::platform::Dispatcher make_dispatcher(std::shared_ptr<quorvan::host::AppState> state) {
  return [state = std::move(state)](std::string_view command, std::string_view args) {
    using quorvan::host::Answer;
    if (command == "cycle_run") {
      const char* mode = std::getenv("QUORVAN_CYCLE");
      // A restart keeps the environment: the newer build knows it came by the update.
      bool restarted = std::string(QUORVAN_CYCLE_VERSION) != "0.1.56";
      // A missing variable gives an empty mode, which the driver treats like "install", since it
      // compares with "refuse" alone.
      nlohmann::json r = {{"mode", mode ? mode : ""}, {"restarted", restarted}};
      return Answer::json(r.dump());
    }
    // The page cannot see these counters itself, so the driver polls this command every 100 ms
    // while it waits for the offer or for the failed download.
    if (command == "cycle_state")
      return Answer::json(
          nlohmann::json{{"found", g_found}, {"downloads", g_downloads}, {"downloadFailures", g_download_failures}}
              .dump());
    if (command == "write_diagnostic") {
      std::string line = nlohmann::json::parse(args, nullptr, false).value("line", "");
      auto has = [&](const char* what) { return line.find(what) != std::string::npos; };
      // The texts are matched as parts of the page's diagnostic lines. If the wording changes
      // there, the counters stay at zero and the driver waits until the hang guard ends the run.
      if (has("обновление: доступна")) ++g_found;
      if (has("обновление: загрузка началась")) ++g_downloads;
      if (has("обновление: загрузка не удалась")) ++g_download_failures;
    }
    if (command == "cycle_note") {
      std::string line = nlohmann::json::parse(args, nullptr, false).value("line", "");
      note(line);
      // "done" ends the run with success. In an install run it comes from the restarted build, in
      // a refuse run from the only build there is.
      if (line == "done") {
        g_shell->set_exit_code(0);
        // The exit waits for an idle callback so that this command can return its answer first.
        // std::_Exit skips destructors and exit handlers and need not flush open streams, hence
        // the explicit flush before it.
        g_idle_add(
            [](gpointer) -> gboolean {
              note("closing");
              std::fflush(nullptr);
              std::_Exit(0);
            },
            nullptr);
      }
      // The driver parses each answer as JSON, so even an empty one has to be valid JSON.
      return Answer::json("null");
    }
    return quorvan::host::dispatch(*state, command, args);
  };
}

}  // namespace

int main(int argc, char** argv) {
  // Each process writes this before anything else, so an install run shows one such line from each
  // version.
  note("started");
  quorvan::platform::RunInputs in;
  in.assets = quorvan::config::embedded_assets();
  in.embedded_pdfium = quorvan::platform::embedded_pdfium();
  in.view_module = quorvan::platform::embedded_view_module();
  in.make_dispatcher = make_dispatcher;
  // Puts this build's version and the test key in place of the configured ones. Offers are then
  // judged against the test version, and packages signed with the test key can be verified.
  in.adjust_config = [](quorvan::config::AppConfig& cfg) {
    cfg.identity.version = QUORVAN_CYCLE_VERSION;
    cfg.updater.public_key_base64 = key_base64();
  };
  in.on_window = [](quorvan::platform::Shell& shell) {
    g_shell = &shell;
    // The page may load late on a busy machine; the driver installs itself once it is there.
    g_timeout_add(
        300,
        [](gpointer) -> gboolean {
          // Evaluated again every 300 ms for the whole run. The script returns at once until the
          // page has one of its main elements, and after that window.__cycle keeps a second copy
          // from starting. A reloaded page has lost the mark and gets a new driver.
          g_shell->evaluate_script(kDriver);
          return G_SOURCE_CONTINUE;
        },
        nullptr);
    // A hang guard only.
    g_timeout_add_seconds(
        400,
        [](gpointer) -> gboolean {
          // Exit code 1 marks a run that got stuck, for example in one of the driver's endless
          // waits. No flush is needed for the log, as note() has closed its file by then.
          note("timed out");
          std::_Exit(1);
        },
        nullptr);
  };
  // The inputs are moved away here, so every hook has to be set before this call.
  quorvan::platform::run_app(argc, argv, std::move(in));
}
