// The shell in a real window with a probe page and a probe dispatcher: checks the four kinds of
// answer on the wire, the policy, the permissions, links leaving the page, the screenshot, and
// that a page which holds the close back and then hangs cannot keep the window open.

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/desktop/host/dispatcher.h"
#include "apps/desktop/platform/embedded_pdfium.h"
#include "apps/desktop/platform/embedded_view_module.h"
#include "apps/desktop/platform/launch/run_app.h"
#include "apps/desktop/platform/window/shell_gl_driver.h"
#include "base/text/text_format.h"

namespace {

using nlohmann::json;
using quorvan::host::Answer;

// Borrowed, not owned: set in on_window, and used after that by the checks, the close timers and
// the destroy handler.
quorvan::platform::Shell* g_shell = nullptr;
const auto g_start = std::chrono::steady_clock::now();
int g_bench_runs = 0;  // QUORVAN_PROBE_BENCH: measure the render roads instead of checking
// QUORVAN_PROBE_RENDER_PDF: render that file's first pages through the real commands on the window's road, and
// print the CPU the program and its web processes spent on it.
std::string g_render_pdf;
// Kept from make_dispatcher so that dispatch() can pass the real document commands on to the
// host's own dispatcher when a PDF is being measured.
std::shared_ptr<quorvan::host::AppState> g_state;
// Zero means that no first paint was reported yet; the first report fills it and later ones leave
// it alone.
double g_first_paint_ms = 0;
// Failed checks add up here, and the destroy handler turns the sum into the exit code.
int g_failures = 0;
// Counts the page's close_seen commands, which shows that a close request really reached the
// page's script.
int g_close_seen = 0;
bool g_window_gone = false;
bool g_frame_called = false;  // a frame's request reached the dispatcher
// Addresses that would have gone to the desktop. The open_external override in main() collects
// them here, so the probe opens nothing on the machine it runs on.
std::vector<std::string> g_external;
std::vector<std::string> g_diagnostics;

void check(bool ok, const std::string& what) {
  std::fprintf(stderr, "%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  if (!ok) ++g_failures;
}

// Page `index`'s answer: 4 x (2 + index) pixels, its bytes its own.
std::string raw_bitmap(int index = 0) {
  // The header is two little-endian 32-bit numbers, width 4 and height 2 + index, but just the low
  // byte of the height is written. The largest index used here is 200, giving 202 rows, which
  // still fits in that byte.
  std::string b = {4, 0, 0, 0, static_cast<char>(2 + index), 0, 0, 0};
  // Four bytes for each pixel, so index 0 has 4 x 2 x 4 = 32 bytes, starting 11, 48, 85. The index
  // shifts the whole pattern: page 40 starts at (11 + 40 x 53) & 0xFF = 83, so an answer swapped
  // with another page's shows up in its content as well as its length.
  for (int i = 0; i < 4 * (2 + index) * 4; ++i) b.push_back(static_cast<char>((i * 37 + 11 + index * 53) & 0xFF));
  return b;
}

// Answers the number of colours seen (capped at 64), or -1 without a screenshot.
int screenshot_colours(bool save) {
  // The window may already be gone, and each later step falls back to null or 0 in that case, so
  // the function ends at the -1 below instead of touching a missing window.
  GtkWidget* w = static_cast<GtkWidget*>(g_shell->gtk_window());
  GdkWindow* gw = w ? gtk_widget_get_window(w) : nullptr;
  int width = gw ? gdk_window_get_width(gw) : 0, height = gw ? gdk_window_get_height(gw) : 0;
  GdkPixbuf* shot = gw ? gdk_pixbuf_get_from_window(gw, 0, 0, width, height) : nullptr;
  if (!shot) return -1;
  const guint8* px = gdk_pixbuf_read_pixels(shot);
  int stride = gdk_pixbuf_get_rowstride(shot), n = gdk_pixbuf_get_n_channels(shot);
  std::vector<unsigned> seen;
  // One pixel in 49 is enough to tell a drawn page from a blank one, and it keeps the linear
  // search through the seen colours cheap.
  for (int y = 0; y < height; y += 7)
    for (int x = 0; x < width; x += 7) {
      // Rows are stepped by the stride and not by width x channels, because a pixbuf may pad its
      // rows.
      const guint8* p = px + y * stride + x * n;
      unsigned c = (p[0] << 16) | (p[1] << 8) | p[2];
      if (std::find(seen.begin(), seen.end(), c) == seen.end() && seen.size() < 64) seen.push_back(c);
    }
  const char* out = g_getenv("QUORVAN_PROBE_OUT");
  if (save && out) gdk_pixbuf_save(shot, (std::string(out) + "/screenshot.png").c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
  return static_cast<int>(seen.size());
}

// A busy machine may paint late: look again for up to three seconds before calling it blank.
void check_screenshot() {
  int colours = screenshot_colours(false);
  // A missing screenshot (-1) ends the wait at once, since trying again is meant for a window that
  // is there but shows fewer than 4 colours. Thirty tries of 100 ms make up the three seconds.
  for (int tries = 0; colours >= 0 && colours < 4 && tries < 30; ++tries) {
    // The sleep blocks the main loop, so pending events are run by hand afterwards; without that
    // the late paint being waited for could not arrive.
    g_usleep(100 * 1000);
    while (gtk_events_pending()) gtk_main_iteration();
    colours = screenshot_colours(false);
  }
  check(colours >= 0, "screenshot taken");
  check(colours >= 4, quorvan::base::fill("screenshot is not blank ({} colours)", colours));
  // Saved last, so that the picture on disk shows the window as it was judged, after any waiting.
  screenshot_colours(true);
  if (quorvan::platform::shell_goes_without_gl_driver()) {
    // The page drawn and shown, and still no GL driver in this process: Mesa's would bring LLVM along.
    std::ifstream maps("/proc/self/maps");
    std::string line, driver;
    // The first mapped file that matches stops the search, and its whole line goes into the
    // check's text, so a failure tells which library was loaded.
    while (driver.empty() && std::getline(maps, line))
      if (line.find("_dri.so") != std::string::npos || line.find("libLLVM") != std::string::npos) driver = line;
    check(driver.empty(), "the window's process loads no GL driver without the GPU " + driver);
  }
}

// Judges the JSON the page sends with its report command. Sections such as json, error or raw are
// checked when the page sent them, while values such as emptyBody or hasRenderInto are read with a
// default that fails the check, so a page that leaves them out does not pass by silence.
void check_report(const json& r) {
  auto has = [&](const char* k) { return r.contains(k); };
  check(!has("failure"), "page ran without failure " + (has("failure") ? r["failure"].dump() : ""));
  check(r.value("location", "") == "quorvan://app/index.html", "page served from quorvan://app/index.html");
  if (has("json")) {
    const auto& a = r["json"];
    check(a["status"] == 200 && a["answer"] == "ok" && a["type"] == "application/json", "JSON answer: 200, ok");
    // Both sides are parsed before they are compared, so key order and spacing in the body do not
    // matter.
    check(json::parse(a["body"].get<std::string>()) == json::parse(R"({"echo":{"text":"привет","n":3}})"),
          "JSON answer body round-trips the arguments");
  }
  if (has("error")) {
    const auto& a = r["error"];
    check(a["status"] == 400 && a["answer"] == "error", "CommandError: 400, error");
    check(json::parse(a["body"].get<std::string>()) == json::parse(R"({"code":"io","message":"нет такого файла"})"),
          "CommandError body");
  }
  if (has("refusal")) {
    const auto& a = r["refusal"];
    check(a["status"] == 422 && a["answer"] == "refusal" && a["type"].get<std::string>().starts_with("text/plain") &&
              a["body"] == "invalid args `docId` for command `bad_args`: invalid type: string \"x\", expected u32",
          "plain refusal: 422, refusal, text");
  }
  if (has("unknown"))
    check(r["unknown"]["status"] == 422 && r["unknown"]["body"] == "Command no_such_command not found",
          "unknown command refused with its name");
  if (has("raw")) {
    const auto& a = r["raw"];
    std::vector<int> want;
    // Going through unsigned char keeps bytes from 128 up positive, as the page reports them; a
    // signed char would turn 200 into -56 and break the comparison.
    for (unsigned char c : raw_bitmap()) want.push_back(c);
    check(a["status"] == 200 && a["answer"] == "raw" && a["type"] == "application/octet-stream", "raw: 200, raw");
    check(a["bytes"].get<std::vector<int>>() == want, "raw answer carries the exact bytes");
  }
  check(r.value("hasRenderInto", false), "the page extension offers renderInto");
  if (has("fastRaw")) {
    std::vector<int> want;
    for (unsigned char c : raw_bitmap()) want.push_back(c);
    check(r["fastRaw"]["ok"] == true && r["fastRaw"]["bytes"].get<std::vector<int>>() == want,
          "renderInto answers the exact bytes as an ArrayBuffer");
    check(r["fastError"]["ok"] == false &&
              r["fastError"]["rejected"] == json::parse(R"({"code":"no_such_page","message":"нет страницы"})"),
          "renderInto rejects with the CommandError object");
    // dispatch() does answer echo, so a "not found" for it cannot have come from there: the
    // refusal was made before the command reached the dispatcher.
    check(r["fastOther"]["kind"] == 3 && r["fastOther"]["payload"] == "Command echo not found",
          "the render road refuses other commands");
    // Renders asked all at once, each larger than the one before, then smaller again: the shared memory they
    // travel in is reused and grown, and no answer carries another's bytes.
    bool each_own = r["fastMany"].size() == 12;
    for (std::size_t i = 0; each_own && i < r["fastMany"].size(); ++i) {
      std::vector<int> want;
      // The sizes rise and fall again: i = 0 to 5 asks for index 0, 40, 80, 120, 160, 200, and i =
      // 6 to 11 for 200 back down to 0. That is 2 to 202 rows, each size used twice.
      for (unsigned char c : raw_bitmap(static_cast<int>(i < 6 ? i : 11 - i) * 40)) want.push_back(c);
      each_own = r["fastMany"][i]["ok"] == true && r["fastMany"][i]["bytes"].get<std::vector<int>>() == want;
    }
    check(each_own, "renders in flight together each answer their own bytes");
    std::vector<int> spare_want;
    for (unsigned char c : raw_bitmap(40)) spare_want.push_back(c);
    const json spare = r.value("spare", json::object());
    // The defaults count against the page: a report without spare reads as not reused and as
    // other, so it fails.
    check(spare.value("reused", false) && !spare.value("other", true) &&
              spare.value("bytes", json::array()).get<std::vector<int>>() == spare_want,
          "a buffer handed back carries the next answer of its size, with that answer's bytes");
  }
  // The echo command puts its arguments into the answer unchanged, so the inner {} is exactly what
  // the dispatcher was handed for the empty body.
  check(r.value("emptyBody", "") == "{\"echo\":{}}", "an empty body reaches the command as {}");
  for (const char* k : {"noToken", "wrongToken"})
    check(r.contains(k) && r[k]["status"] == 403 && r[k]["body"] == "запрос не от страницы приложения",
          quorvan::base::fill("a command request without the window's token is refused ({})", k));
  check(r.value("serviceNoToken", "") == "вызов не от страницы приложения",
        "a service message without the token is refused");
  const json frames = r.value("frames", json::object());
  const json app = frames.value("app", json::object());
  check(app.value("hasShell", true) == false, "a frame inside the page gets no quorvanShell");
  // Two sides have to agree: the frame saw 403, and frame_call did not arrive in dispatch(). A
  // status alone would not show that the command was not run as well.
  check(app.value("status", 0) == 403 && !g_frame_called, "a frame's command request is refused");
  check(app.value("service", "") != "answered", "a frame's service message is not answered");
  check(frames.value("blobShown", true) == false, "a blob: frame does not load");
  check(frames.value("srcdocShown", true) == false, "an about:srcdoc frame does not load");
  check(r.value("evalBlocked", false), "policy blocks eval");
  check(!r.value("inlineRan", true), "policy blocks inline script");
  check(r.value("hasShell", false) && r.value("version", "") == "0.1.56", "quorvanShell.version() answers 0.1.56");
  check(r.value("language", "") == "C.UTF-8", "systemLanguage from LANG");
  // Two conditions again: the page did not get through, and the refusal it received names
  // process:exit, so an unrelated error does not count as the refusal.
  check(!has("exitAllowed") && r.value("exitRefused", "").find("process:exit") != std::string::npos,
        "ending the process is refused");
  check(!has("resizeAllowed"), "changing the window size is refused");
  GtkWindow* win = GTK_WINDOW(g_shell->gtk_window());
  check(std::string(gtk_window_get_title(win)) == "Проба — QuorvanPDF", "setTitle changed the window title");
  auto* view = static_cast<WebKitWebView*>(g_shell->gtk_web_view());
  check(std::string(webkit_web_view_get_uri(view)) == "quorvan://app/index.html", "a link click did not navigate");
  check(std::find(g_external.begin(), g_external.end(), "https://example.invalid/away") != g_external.end(),
        "the link went to the desktop");
  // The list rightly holds the address of the clicked link, so it is searched for the popup's
  // address instead of being expected empty.
  check(std::none_of(g_external.begin(), g_external.end(),
                     [](const std::string& u) { return u.find("popup") != std::string::npos; }),
        "a script's window.open without a user's click opens nothing");
}

// User + system seconds of this process and every process below it (the web processes, their sandbox), the
// page faults of this process alone (where the renders are drawn and lent), and how many processes there are.
struct TreeCpu {
  double seconds = 0;
  double own_faults = 0;
  std::size_t processes = 0;
};
// Reads the processes under /proc into a list first, then walks that list from this process down
// through the parent ids. Just the processes alive at that moment are counted: the time of one
// that has ended is not in the sum, so differences between two marks suit processes that live
// through both.
TreeCpu tree_cpu() {
  namespace fs = std::filesystem;
  struct Proc {
    int ppid = 0;
    double cpu = 0;
    double faults = 0;
  };
  std::vector<std::pair<int, Proc>> procs;
  // The kernel gives CPU time in clock ticks; at 100 ticks a second, 250 ticks become 2.5 s.
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Process folders have purely numeric names; others, such as /proc/meminfo or /proc/self, are
    // passed over.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The program name stands in parentheses and may itself hold blanks or a closing parenthesis,
    // so fields are counted from the last one. A process that ended since the listing gives an
    // empty text, has no parenthesis and is skipped.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // Two characters on, past the parenthesis and a blank, starts the state, which is field 3; the
    // loop below therefore starts counting at 3.
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    Proc p;
    // After the name: state, ppid, ...; minflt is the 10th field of the whole line, utime the 14th, stime the 15th.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 4) p.ppid = std::atoi(field.c_str());
      if (i == 10) p.faults = std::atof(field.c_str());
      if (i == 14 || i == 15) p.cpu += std::atof(field.c_str()) / tick;
    }
    procs.emplace_back(std::atoi(name.c_str()), p);
  }
  // The list grows while it is walked: children found for one entry are appended and visited in
  // their turn, which brings in grandchildren too. It is walked by index because push_back may
  // move the elements.
  std::vector<int> tree = {static_cast<int>(getpid())};
  TreeCpu total;
  for (std::size_t i = 0; i < tree.size(); ++i)
    for (const auto& [pid, p] : procs) {
      if (pid == tree[i]) total.seconds += p.cpu;
      if (pid == tree[i] && i == 0) total.own_faults = p.faults;
      if (p.ppid == tree[i]) tree.push_back(pid);
    }
  total.processes = tree.size();
  return total;
}

// Two marks are expected by the final report: the first taken before the document is opened, the
// second before the renders start.
std::vector<TreeCpu> g_cpu_marks;

// Set once the page's report was checked; together with g_diagnostics it decides when the close
// checks may begin.
bool g_reported = false;
bool g_close_started = false;

// Let the page paint, look at it, then close twice: once held by the page, once while it hangs.
void start_close_checks() {
  // Both the report and a later diagnostic line can lead here, and a second chain of timers would
  // spoil the count of close requests.
  if (g_close_started) return;
  g_close_started = true;
  // The steps run from timers because this function is called inside a command: the command's
  // answer has to go out and the main loop has to turn between steps. Each timer starts the next
  // one and removes itself, so the steps fall about 300, 1000 and 1300 ms after the start, plus
  // the time the screenshot takes.
  g_timeout_add(
      300,
      [](gpointer) -> gboolean {
        check_screenshot();
        g_shell->request_close();  // the page holds this one back
        g_timeout_add(
            700,
            [](gpointer) -> gboolean {
              // Exactly one: the page was asked by the first request, and nothing else has asked
              // it since.
              check(g_close_seen == 1 && g_shell->gtk_window() != nullptr, "a held close keeps the window open");
              // The hang starts from a timer inside the page, so this script itself can finish
              // before the page stops responding.
              g_shell->evaluate_script("setTimeout(() => window.__hang(), 0);");
              g_timeout_add(
                  300,
                  [](gpointer) -> gboolean {
                    g_shell->request_close();  // the page hangs now: the window must close anyway
                    return G_SOURCE_REMOVE;
                  },
                  nullptr);
              return G_SOURCE_REMOVE;
            },
            nullptr);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

Answer dispatch(std::string_view command, std::string_view args) {
  if (!g_render_pdf.empty()) {
    // The path goes through json() to be quoted and escaped, so a file name with a quote or
    // backslash still makes a valid answer. Without a PDF the same command answers null further
    // down.
    if (command == "render_bench") return Answer::json(json(g_render_pdf).dump());
    if (command == "open_document" || command == "render_page") return quorvan::host::dispatch(*g_state, command, args);
    if (command == "cpu_mark") {
      g_cpu_marks.push_back(tree_cpu());
      return Answer::json("null");
    }
    if (command == "render_bench_report") {
      json r = json::parse(args);
      const TreeCpu now = tree_cpu();
      // The differences below index both marks, so a run with any other number of them ends as
      // failed instead of printing meaningless figures.
      if (g_cpu_marks.size() != 2) std::_Exit(1);
      // Each figure is the present total minus a mark: with marks at 1.0 s and 1.5 s and a total
      // of 4.0 s now, it prints 3.0 s for open and renders, and 2.5 s for the renders alone.
      std::printf(
          "window road: %d pages of %s, %d px wide, CPU of %zu processes: open + renders %.3f s, renders "
          "%.3f s, %.0f ms; the program's page faults while rendering %.0f\n",
          r["pages"].get<int>(), g_render_pdf.c_str(), r["width"].get<int>(), now.processes,
          now.seconds - g_cpu_marks[0].seconds, now.seconds - g_cpu_marks[1].seconds, r["ms"].get<double>(),
          now.own_faults - g_cpu_marks[1].own_faults);
      // Needed before _Exit, which ends the process without flushing stdio and would lose the line
      // when the output is a pipe.
      std::fflush(stdout);
      std::_Exit(0);
    }
  }
  if (command == "render_bench") return Answer::json("null");
  if (command == "frame_call") g_frame_called = true;
  // The arguments are pasted in as they are, so the answer is valid JSON just when they are.
  if (command == "echo") return Answer::json("{\"echo\":" + std::string(args) + "}");
  if (command == "fail") return Answer::error(R"({"code":"io","message":"нет такого файла"})");
  if (command == "bad_args")
    return Answer::refusal("invalid args `docId` for command `bad_args`: invalid type: string \"x\", expected u32");
  if (command == "render_page") {
    // The benchmark answers a page of realistic size, 8 header bytes and 1240 x 1754 x 4 pixel
    // bytes, 8,699,848 in total. Its content is a constant filler, header included, as the time is
    // what counts here.
    if (g_bench_runs) return Answer::raw(std::string(8 + 1240 * 1754 * 4, '\x7f'));
    return Answer::raw(raw_bitmap(json::parse(args).value("index", 0)));
  }
  // The page's fastError section is expected to be rejected with this same object.
  if (command == "render_region") return Answer::error(R"({"code":"no_such_page","message":"нет страницы"})");
  // Zero tells the page that no benchmark was asked for; otherwise the number is how many runs to
  // take.
  if (command == "bench_mode") return Answer::json(std::to_string(g_bench_runs));
  if (command == "first_paint") {
    if (!g_first_paint_ms)
      g_first_paint_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_start).count();
    return Answer::json("null");
  }
  if (command == "bench_report") {
    json r = json::parse(args);
    std::printf("raw render answer, 1240 x 1754 px (%.1f MB), median of %d:\n", (8 + 1240.0 * 1754 * 4) / 1e6,
                g_bench_runs);
    // The page leaves out fastMs when it has no figure for the extension, which is printed as not
    // installed.
    if (r.contains("fastMs"))
      std::printf("  page extension (memfd)   %8.1f ms\n", r["fastMs"].get<double>());
    else
      std::printf("  page extension (memfd)   not installed\n");
    std::printf("  custom-scheme fetch      %8.1f ms\n", r["schemeMs"].get<double>());
    std::printf("start to the page's first paint: %.0f ms\n", g_first_paint_ms);
    std::fflush(stdout);
    std::_Exit(0);
  }
  if (command == "write_diagnostic") {
    g_diagnostics.push_back(json::parse(args).value("line", ""));
    // The report and the first diagnostic line can arrive in either order. Both places test for
    // the other one, so the close checks start with whichever comes second.
    if (g_reported) start_close_checks();
    return Answer::json("\"diagnostic.log\"");
  }
  if (command == "close_seen") {
    ++g_close_seen;
    return Answer::json("null");
  }
  if (command == "report") {
    check_report(json::parse(args));
    g_reported = true;
    // The self-test probe's line comes three seconds after start; the close checks hang the page.
    if (!g_diagnostics.empty()) start_close_checks();
    return Answer::json("null");
  }
  return Answer::refusal(quorvan::base::fill("Command {} not found", command));
}

}  // namespace

int main(int argc, char** argv) {
  // Setting the variable is enough to choose the benchmark: text that is no number gives 0 from
  // atoi and is raised to 1 run.
  if (const char* runs = std::getenv("QUORVAN_PROBE_BENCH")) g_bench_runs = std::max(1, std::atoi(runs));
  if (const char* pdf = std::getenv("QUORVAN_PROBE_RENDER_PDF")) g_render_pdf = pdf;
  quorvan::platform::RunInputs in;
  in.assets = quorvan::config::embedded_assets();
  in.embedded_pdfium = quorvan::platform::embedded_pdfium();
  in.view_module = quorvan::platform::embedded_view_module();
  // Runs before any command can be dispatched, so g_state is filled by the time dispatch() reads
  // it.
  in.make_dispatcher = [](std::shared_ptr<quorvan::host::AppState> state) {
    g_state = std::move(state);
    return quorvan::platform::Dispatcher(dispatch);
  };
  in.adjust_options = [](quorvan::platform::ShellOptions& o) {
    o.open_external = [](const std::string& uri) { g_external.push_back(uri); };
    // A hanging page cannot answer the second close request, so the test relies on this limit of
    // one second to get the window closed.
    o.close_answer_timeout_ms = 1000;
  };
  in.on_window = [](quorvan::platform::Shell& shell) {
    g_shell = &shell;
    // The web process starts at the view's first load: asked for before the window shows, not after.
    auto* view = static_cast<WebKitWebView*>(shell.gtk_web_view());
    check(view != nullptr && webkit_web_view_get_uri(view) != nullptr &&
              gtk_widget_get_visible(GTK_WIDGET(shell.gtk_window())),
          "the page's load is asked for by the time the window is shown");
    if (g_getenv("QUORVAN_GPU") == nullptr) {
      // Without the GPU the window opens no GL, and the switch that says so is not passed on.
      GError* error = nullptr;
      GdkGLContext* gl = gdk_window_create_gl_context(gtk_widget_get_window(GTK_WIDGET(shell.gtk_window())), &error);
      check(gl == nullptr, "GDK makes no GL context without the GPU");
      if (gl) g_object_unref(gl);
      g_clear_error(&error);
      check(g_getenv("GDK_GL") == nullptr, "GDK_GL is not left for the page's processes");
      check(g_getenv("__EGL_VENDOR_LIBRARY_FILENAMES") == nullptr,
            "the empty EGL vendor list is not left for the page's processes");
    }
    // The plus sign turns the lambda into a plain function pointer, which the G_CALLBACK cast
    // needs. This handler is the end of a normal run, where the last checks are made.
    g_signal_connect(shell.gtk_window(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                       g_window_gone = true;
                       // At least one and not exactly two, because the second request meets a
                       // hanging page that may not get to report it.
                       check(g_close_seen >= 1, "the page was asked before the window closed");
                       // The self-test probe writes its line three seconds after start.
                       bool probe = !g_diagnostics.empty() &&
                                    g_diagnostics.front().starts_with(
                                        "из webview: документ complete, в корне 3 элементов, ошибок 0");
                       check(probe, "self-test probe line: " +
                                        (g_diagnostics.empty() ? std::string("none") : g_diagnostics.front()));
                       // Has to come after the two checks above, or their failures would not reach
                       // the exit code.
                       g_shell->set_exit_code(g_failures == 0 ? 0 : 1);
                     }),
                     nullptr);
    // A hang guard only: a loaded two-core machine may need minutes.
    g_timeout_add_seconds(
        240,
        [](gpointer) -> gboolean {
          check(false, "the probe finished in time");
          std::_Exit(1);
        },
        nullptr);
  };
  quorvan::platform::run_app(argc, argv, std::move(in));
}
