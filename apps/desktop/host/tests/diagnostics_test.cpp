/*
 * Checks the desktop host's diagnostic log, self-test PDF, webview probe and external link opening
 * through their visible results. File tests work on a real directory tree created afresh per test
 * or case, while the environment, the delay, script evaluation and the link launcher are passed in
 * as callables, so nothing really waits or opens a link. The probe script is the exception: it is
 * run under node against a small fake page, and the request it would send is compared as text.
 */
#include "apps/desktop/host/diagnostics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "apps/desktop/host/external_links.h"
#include "apps/desktop/host/file_store.h"
#include "tests/kit/testkit.h"

namespace quorvan::host {
namespace {

namespace fs = std::filesystem;
using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

// Only the temp folder is created here. The data folder is left absent, so the first successful
// log write also shows that write_diagnostic creates it; a test that plants something there must
// create the folder itself.
ServiceFolders folders_in(const TempDir& t) {
  ServiceFolders f;
  f.roaming_app_dir = t.path() / "data" / "app.quorvan.desktop";
  f.temp_dir = t.path() / "tmp";
  f.pictures_dir = t.path() / "pictures";
  fs::create_directories(f.temp_dir);
  return f;
}

// The lambda keeps its own copy of the map, so the reader stays valid after the argument is gone.
// An unset name gives nullopt, which stays distinct from a variable set to an empty string.
EnvReader env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Diagnostics, SelftestSwitch) {
  // Presence alone turns the switch on: an empty value and "0" both count. A longer name that
  // merely starts the same way does not.
  EXPECT_TRUE(selftest_enabled(env_of({{"QUORVAN_SELFTEST", ""}})));
  EXPECT_TRUE(selftest_enabled(env_of({{"QUORVAN_SELFTEST", "0"}})));
  EXPECT_FALSE(selftest_enabled(env_of({{"QUORVAN_SELFTESTX", "1"}})));
  EXPECT_FALSE(selftest_enabled(env_of({})));
}

TEST(Diagnostics, LogAppendsOneEntryPerLine) {
  TempDir t;
  auto f = folders_in(t);
  auto path = write_diagnostic(f, "версия: 0.1.0");
  ASSERT_TRUE(path) << path.error().text;
  fs::path log = *f.roaming_app_dir / "diagnostic.log";
  EXPECT_EQ(*path, log.string());
  // An empty line is still an entry and shows up below as a bare newline.
  ASSERT_TRUE(write_diagnostic(f, ""));
  // A line break inside a line cannot forge an entry of its own.
  ASSERT_TRUE(write_diagnostic(f, "a\n--- запуск приложения ---\r\n\tb\x7f"));
  // Three calls leave exactly three real newlines. LF, CR and DEL inside the text become the
  // visible four-character forms \x0a, \x0d and \x7f, while the tab and the Cyrillic letters pass
  // through unchanged.
  EXPECT_EQ(read_file(log), "версия: 0.1.0\n\na\\x0a--- запуск приложения ---\\x0d\\x0a\tb\\x7f\n");
}

TEST(Diagnostics, LogFailures) {
  TempDir t;
  ServiceFolders missing;
  missing.roaming_missing_text = "нет HOME";
  // With no data folder set, the reason stored in roaming_missing_text ends up in the error
  // message.
  EXPECT_EQ(write_diagnostic(missing, "x").error(), core::CoreError::malformed("не найден каталог данных: нет HOME"));

  auto f = folders_in(t);
  // A directory sitting at the log's own path makes opening it for writing fail whatever the
  // user's permissions, root included.
  fs::create_directories(*f.roaming_app_dir / "diagnostic.log");
  auto r = write_diagnostic(f, "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, core::ErrorKind::Io);
  EXPECT_TRUE(core::to_command_error(r.error()).message.starts_with("не удалось открыть файл: "));
}

// A plain open of a FIFO for writing blocks until a reader appears, so a regression in that case
// would hang the test rather than fail it.
TEST(Diagnostics, LogPlantedAsFifoOrLinkIsRefusedAtOnce) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& log, const fs::path& dir)> plant;
  } cases[] = {
      {"fifo", [](const fs::path& log, const fs::path&) { ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0); }},
      {"link to a file",
       [](const fs::path& log, const fs::path& dir) {
         std::ofstream(dir / "victim") << "untouched";
         fs::create_symlink(dir / "victim", log);
       }},
      {"dangling link", [](const fs::path& log, const fs::path& dir) { fs::create_symlink(dir / "new", log); }},
  };
  for (const auto& c : cases) {
    TempDir t;
    auto f = folders_in(t);
    fs::create_directories(*f.roaming_app_dir);
    const fs::path log = *f.roaming_app_dir / "diagnostic.log";
    c.plant(log, t.path());
    auto r = write_diagnostic(f, "x");
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, core::ErrorKind::Io) << c.name;
    // Only the "link to a file" case creates the victim, so the other cases skip this check.
    if (fs::exists(t.path() / "victim")) {
      EXPECT_EQ(read_file(t.path() / "victim"), "untouched") << c.name;
    }
    // Opening a dangling link with creation allowed would make its target, so the target's absence
    // shows the link was not followed.
    EXPECT_FALSE(fs::exists(t.path() / "new")) << c.name;
  }
}

TEST(Diagnostics, TempFolderMustBeThisUsersOwn) {
  TempDir t;
  auto f = folders_in(t);
  // A folder left open to others is narrowed; a link planted at the folder's name is refused.
  ::chmod(f.temp_dir.c_str(), 0777);
  ASSERT_TRUE(write_temp_pdf(f, std::vector<std::uint8_t>{'1'}));
  struct stat st {};
  ASSERT_EQ(::lstat(f.temp_dir.c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: 0777 before the write, 0700 after
  // it.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  fs::create_directory(t / "elsewhere");
  // The earlier write left a PDF in the folder, and the link can't be created until that name is
  // free.
  fs::remove_all(f.temp_dir);
  fs::create_directory_symlink(t / "elsewhere", f.temp_dir);
  auto r = write_temp_pdf(f, std::vector<std::uint8_t>{'2'});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, core::ErrorKind::Io);
  // The refusal has to come before any file is created through the link.
  EXPECT_TRUE(fs::is_empty(t / "elsewhere"));
}

TEST(Diagnostics, TempPdfIsReplacedAndNeverFollowsALink) {
  TempDir t;
  auto f = folders_in(t);
  std::vector<std::uint8_t> first{'%', 'P', 'D', 'F', '1'}, second{'2'};
  auto a = write_temp_pdf(f, first);
  auto b = write_temp_pdf(f, second);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(*a, (f.temp_dir / "quorvan-selftest.pdf").string());
  // The second content is shorter on purpose: overwriting "%PDF1" in place without truncation
  // would leave "2PDF1".
  EXPECT_EQ(read_file(*a), "2");

  // A link planted under the fixed name is replaced by the file, its target left alone.
  write_file(t / "victim", "keep");
  fs::remove(*a);
  fs::create_symlink(t / "victim", *a);
  ASSERT_TRUE(write_temp_pdf(f, first));
  EXPECT_FALSE(fs::is_symlink(*a));
  EXPECT_EQ(read_file(*a), "%PDF1");
  EXPECT_EQ(read_file(t / "victim"), "keep");
  // One entry means that neither the repeated writes nor the link replacement left a stray file
  // beside the PDF.
  EXPECT_EQ(std::distance(fs::directory_iterator(f.temp_dir), fs::directory_iterator()), 1);

  ServiceFolders nowhere;
  // The parent here is a regular file, so no folder can be made beneath it.
  nowhere.temp_dir = t / "victim" / "sub";
  EXPECT_EQ(write_temp_pdf(nowhere, first).error().kind, core::ErrorKind::Io);
}

// The probe's script run against a stand-in page: what it would send to write_diagnostic.
std::string run_probe(const std::string& page_setup) {
  TempDir t;
  // The page setup runs after the stubs and before the probe, so it can override any of them. The
  // output is written straight after the script, so the probe must call fetch synchronously to be
  // seen; otherwise "nothing" is printed.
  write_file(t / "probe.js",
             "let sent = 'nothing';\n"
             "globalThis.window = globalThis;\n"
             "globalThis.document = {readyState: 'complete', querySelector: (s) => (s === '#root' ? "
             "globalThis.rootElement : null)};\n"
             "globalThis.fetch = (url, init) => { sent = url + ' ' + init.body; return Promise.resolve(); };\n" +
                 page_setup + "\n" + webview_probe_script() + "\nprocess.stdout.write(sent);\n");
  auto r = testkit::run_tool("node " + testkit::quote(t / "probe.js"));
  EXPECT_EQ(r.exit_code, 0);
  return r.out;
}

TEST(Diagnostics, ProbeScriptReportsThePage) {
  if (!testkit::tool_available("node")) GTEST_SKIP() << "node is not installed";
  EXPECT_EQ(run_probe("globalThis.rootElement = {childElementCount: 1};"),
            "ipc/write_diagnostic {\"line\":\"из webview: документ complete, в корне 1 элементов, ошибок 0\"}");
  // No root element is set in this run, which the probe reports as -1, distinct from an empty
  // root's 0. The collected errors are counted and joined with " | ".
  EXPECT_EQ(run_probe("globalThis.__errors = ['TypeError: x', 'b'];"),
            "ipc/write_diagnostic {\"line\":\"из webview: документ complete, в корне -1 элементов, ошибок 2: "
            "TypeError: x | b\"}");
  // Without fetch the script must stay silent and not throw: an uncaught exception would give a
  // nonzero exit code and fail the check in run_probe.
  EXPECT_EQ(run_probe("globalThis.fetch = undefined;"), "nothing");
}

TEST(Diagnostics, ProbeWaitsThenEvaluatesOnce) {
  std::vector<std::string> calls;
  // Both callbacks append to one list, so the checks below cover their order as well as their
  // number: the 3000 ms wait, then a single evaluation.
  probe_webview_diagnostics([&](const std::string& s) { calls.push_back(s); },
                            [&](std::chrono::milliseconds d) { calls.push_back(std::to_string(d.count())); });
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "3000");
  EXPECT_EQ(calls[1], webview_probe_script());
}

// Trimming comes before the control character check, so a trailing newline is accepted but one
// inside the link is refused. Attachment parameters are matched by their whole decoded name,
// ignoring case: "%61ttach" is dropped, "attachments" stays, and the "?" goes when no parameter is
// left. This applies to mailto only; an https query keeps its "attach".
TEST(ExternalLinks, PrefixTrimAndRefusals) {
  struct Case {
    std::string url;
    std::optional<std::string> launched;  // what reaches the launcher; none when refused
    // Compared only for refused links; accepted rows leave it empty.
    std::string message;
  } cases[] = {
      {"  HTTPS://Example.COM/Path?q=1 \u3000", "HTTPS://Example.COM/Path?q=1", ""},
      {"http://a", "http://a", ""},
      {"MailTo:someone@example.org", "MailTo:someone@example.org", ""},
      {"\thttp://x.org\n", "http://x.org", ""},
      // Mail programs may attach the files such parameters name: they never reach the launcher.
      {"mailto:a@b.org?subject=Hi&attach=/etc/passwd&body=x", "mailto:a@b.org?subject=Hi&body=x", ""},
      {"mailto:a@b.org?ATTACHMENT=%2Fhome&%61ttach=~/.ssh/id_rsa", "mailto:a@b.org", ""},
      {"mailto:a@b.org?attachments=x&cc=c@d.org", "mailto:a@b.org?attachments=x&cc=c@d.org", ""},
      {"https://a.org/?attach=x", "https://a.org/?attach=x", ""},
      {"javascript:alert(1)", std::nullopt, "такие ссылки не открываются: javascript:alert(1)"},
      {"http://", std::nullopt, "такие ссылки не открываются: http://"},
      {"  mailto: ", std::nullopt, "такие ссылки не открываются: mailto:"},
      {"/home/user/file.pdf", std::nullopt, "такие ссылки не открываются: /home/user/file.pdf"},
      {"file:///etc/passwd", std::nullopt, "такие ссылки не открываются: file:///etc/passwd"},
      {"httpѕ://x", std::nullopt, "такие ссылки не открываются: httpѕ://x"},
      {"", std::nullopt, "такие ссылки не открываются: "},
      {"http://a.org/\n--flag", std::nullopt, "в ссылке есть управляющие знаки, такие ссылки не открываются"},
      {"https://a.org/\x01x", std::nullopt, "в ссылке есть управляющие знаки, такие ссылки не открываются"},
      {"https://a.org/\u0085x", std::nullopt, "в ссылке есть управляющие знаки, такие ссылки не открываются"},
      {"https://a.org/\x7f", std::nullopt, "в ссылке есть управляющие знаки, такие ссылки не открываются"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> launched;
    auto r = open_external(c.url, [&](const std::string& uri) {
      launched.push_back(uri);
      return true;
    });
    if (c.launched) {
      EXPECT_TRUE(r) << c.url;
      // Comparing the whole list also catches a link launched twice.
      EXPECT_EQ(launched, std::vector<std::string>{*c.launched}) << c.url;
    } else {
      ASSERT_FALSE(r) << c.url;
      EXPECT_TRUE(launched.empty()) << c.url;
      EXPECT_EQ(r.error().kind, 8) << c.url;
      EXPECT_EQ(r.error().message, c.message) << c.url;
    }
  }
}

TEST(ExternalLinks, LauncherFailure) {
  auto r = open_external("https://example.org", [](const std::string&) { return false; });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, 8);
  EXPECT_EQ(r.error().message, "не удалось открыть ссылку");
  // A default-constructed launcher must also produce an error result, even for an acceptable link.
  EXPECT_FALSE(open_external("https://example.org", LinkLauncher{}));
}

}  // namespace
}  // namespace quorvan::host
