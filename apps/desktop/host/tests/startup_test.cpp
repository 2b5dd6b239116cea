// The set-up hook: the PDFium copy, the pictures folder, the self-test start, the command-line files.

#include "apps/desktop/host/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "apps/desktop/host/pdfium_provision.h"
#include "apps/desktop/host/pending_files.h"
#include "tests/kit/testkit.h"

namespace quorvan::host {
namespace {

namespace fs = std::filesystem;
using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

// The process environment and the set-up's inputs, all inside a temporary folder.
struct StartRun {
  // Declared first, so the folder is there before the constructor body builds paths from it, and
  // it goes last.
  TempDir t;
  std::map<std::string, std::string> vars;
  SetupInputs in;
  int probes = 0;
  // Empty until the register hook runs, so comparing it with an empty list tells a call without
  // files from no call.
  std::optional<std::vector<std::string>> registered;
  // The length shows up in the copy's name, and the fill byte tells a freshly written copy from
  // one a test put there beforehand.
  const std::vector<std::uint8_t> library = std::vector<std::uint8_t>(1000, 0x7f);

  // The base folders are only named here, not created, so a test can tell from the disk what the
  // set-up itself made.
  StartRun() {
    in.dirs.identifier = "app.quorvan.desktop";
    in.dirs.local_data = t / "cache";
    in.dirs.roaming_data = t / "share";
    in.dirs.temp = t / "tmp";
    in.dirs.resource_dir = t / "exe";
    in.version_tag = "0_1_56";
    in.embedded_pdfium = library;
    in.args = {"quorvan"};
  }
  fs::path runtime() const { return t / "cache" / "app.quorvan.desktop" / "runtime"; }
  // The name joins the version tag and the library's length in bytes; a change to either input
  // above has to be made here as well.
  fs::path copy() const { return runtime() / "pdfium-0_1_56-1000.so"; }
  // An unset variable and one set to an empty string stay apart: nullopt against "". The set-up
  // treats the two differently.
  std::optional<std::string> var(const char* name) const {
    auto it = vars.find(name);
    return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  // The hooks read and write the map instead of the process environment. A test may run the set-up
  // twice: variables, files and the probe count carry over from the first run.
  void run() {
    SetupEnv env{[this](const char* name) { return var(name); },
                 [this](const char* name, const std::string& value) { vars[name] = value; }};
    SetupHooks hooks{[this] { ++probes; }, [this](std::vector<std::string> p) { registered = std::move(p); }};
    setup_app(in, env, hooks);
  }
};

// Writes a file, making its folder first.
void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  write_file(p, bytes);
}

// Looks at one level only and needs the folder to exist, since the iterator throws otherwise. A
// set makes the directory's own order irrelevant.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

TEST(Startup, CopyNamesAndWhenACopyIsWanted) {
  EXPECT_EQ(pdfium_copy_name("0_1_56", 7261184), "pdfium-0_1_56-7261184.so");
  EXPECT_EQ(version_tag_of("0.1.56"), "0_1_56");
  // A copy is wanted when the variable is unset or when its first path component is exactly
  // "runtime". "runtimes" shows that a plain text prefix is not enough, "./runtime" that the path
  // is not normalised first, and the empty value that set-but-empty is not the same as unset.
  struct Case {
    std::optional<std::string> var;
    bool wanted;
  } cases[] = {
      {std::nullopt, true},
      {"runtime", true},
      {"runtime/libpdfium.so", true},
      {"runtimes/libpdfium.so", false},
      {"./runtime/libpdfium.so", false},
      {"/runtime/libpdfium.so", false},
      {"/opt/libpdfium.so", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(pdfium_copy_wanted(c.var), c.wanted) << c.var.value_or("(unset)");
}

TEST(Startup, FirstStartWritesTheCopyAndPointsTheVariableAtIt) {
  StartRun s;
  s.run();
  ASSERT_TRUE(fs::is_regular_file(s.copy()));
  EXPECT_EQ(read_file(s.copy()), std::string(1000, '\x7f'));
  EXPECT_EQ(s.var(kPdfiumLibVar), s.copy().string());
  EXPECT_EQ(names_in(s.runtime()), std::set<std::string>{"pdfium-0_1_56-1000.so"}) << "no temporary file is left";
  // No self-test: no start line, no probe; the state is registered once.
  EXPECT_FALSE(fs::exists(s.t / "share"));
  EXPECT_EQ(s.probes, 0);
  // This also fails if the hook was not called, because an empty optional differs from an empty
  // list.
  EXPECT_EQ(s.registered, std::vector<std::string>{});
}

TEST(Startup, AGoodCopyStaysAndOlderCopiesGo) {
  StartRun s;
  fs::create_directories(s.runtime());
  put(s.copy(), std::string(1000, 'k'));  // right length: trusted, never read
  put(s.runtime() / "pdfium-0_1_55-990.so", "old");
  // The name a write in progress uses. No write is needed here, as the copy has the right length,
  // yet the leftover is still cleared.
  put(s.runtime() / "pdfium-0_1_56-1000.so.partial", "half");
  put(s.runtime() / "notes.txt", "mine");
  // The clean-up takes files only, so a folder stays even when its name starts like a copy's.
  fs::create_directory(s.runtime() / "pdfium-folder");
  s.run();
  EXPECT_EQ(read_file(s.copy()), std::string(1000, 'k'));
  EXPECT_EQ(names_in(s.runtime()), (std::set<std::string>{"pdfium-0_1_56-1000.so", "notes.txt", "pdfium-folder"}));
  EXPECT_EQ(s.var(kPdfiumLibVar), s.copy().string());

  StartRun wrong;
  fs::create_directories(wrong.runtime());
  // Five bytes where the name promises 1000, so the length check fails and the library is written
  // again.
  put(wrong.copy(), "short");
  wrong.run();
  EXPECT_EQ(read_file(wrong.copy()), std::string(1000, '\x7f')) << "a copy of another length is rewritten";
}

TEST(Startup, TheVariableDecidesWhetherACopyIsProvided) {
  StartRun relative;
  // A relative path into "runtime" does not count as a choice of library, so it is replaced by the
  // full path of the copy.
  relative.vars[kPdfiumLibVar] = "runtime/libpdfium.so";
  relative.run();
  EXPECT_EQ(relative.var(kPdfiumLibVar), relative.copy().string());

  for (const std::string& value : {std::string("/opt/pdfium/libpdfium.so"), std::string("runtimes/libpdfium.so")}) {
    StartRun s;
    s.vars[kPdfiumLibVar] = value;
    // With a resource library in place, an unchanged variable proves that the fallback was not
    // used either.
    put(s.t / "exe" / "resources" / kPdfiumResourceName, "lib");
    s.run();
    EXPECT_FALSE(fs::exists(s.runtime())) << value;
    EXPECT_EQ(s.var(kPdfiumLibVar), value) << "kept, and the resource library is not looked for";
  }
}

TEST(Startup, AFailedWriteDeletesNothingAndFallsBackToTheResourceLibrary) {
  StartRun s;
  // A folder occupying the temporary name makes the write fail whatever rights the test runs with,
  // which a read-only folder would not do for root.
  fs::create_directories(s.runtime() / "pdfium-0_1_56-1000.so.partial");  // the write cannot create it
  put(s.runtime() / "pdfium-0_1_55-990.so", "old");
  put(s.t / "exe" / "resources" / kPdfiumResourceName, "lib");
  s.run();
  // Older copies go only after the new one is in place; a failed write must leave them alone.
  EXPECT_TRUE(fs::exists(s.runtime() / "pdfium-0_1_55-990.so"));
  EXPECT_FALSE(fs::exists(s.copy()));
  EXPECT_EQ(s.var(kPdfiumLibVar), (s.t / "exe" / "resources" / kPdfiumResourceName).string());

  StartRun none;
  // With a regular file at this path, the runtime folder below it cannot be created.
  put(none.t / "cache" / "app.quorvan.desktop", "a file where the folder would be");
  none.run();
  EXPECT_FALSE(none.var(kPdfiumLibVar)) << "no copy and no resource library";

  StartRun no_local;
  // Without a local data folder there is no place for a copy, and no resource library was put in
  // place, so the variable stays unset.
  no_local.in.dirs.local_data.reset();
  no_local.run();
  EXPECT_FALSE(no_local.var(kPdfiumLibVar));
}

TEST(Startup, PicturesFolderIsEmptiedOfFilesButNeverCreated) {
  StartRun s;
  const fs::path pictures = s.in.dirs.pictures_dir();
  EXPECT_EQ(pictures, s.t / "cache" / "app.quorvan.desktop" / "картинки");
  fs::create_directories(pictures / "sub");
  put(pictures / "a-1.pdf", "a");
  put(pictures / "b-2.pdf", "b");
  // Only files directly in the folder are deleted; a subfolder keeps its contents.
  put(pictures / "sub" / "inner.pdf", "c");
  s.run();
  EXPECT_EQ(names_in(pictures), std::set<std::string>{"sub"});
  EXPECT_TRUE(fs::exists(pictures / "sub" / "inner.pdf"));

  StartRun missing;
  // Without local data the pictures folder moves to the temporary folder, with no identifier in
  // its path.
  missing.in.dirs.local_data.reset();
  EXPECT_EQ(missing.in.dirs.pictures_dir(), missing.t / "tmp" / "картинки");
  missing.run();
  EXPECT_FALSE(fs::exists(missing.t / "tmp" / "картинки"));
}

TEST(Startup, SelftestModeWritesTheStartLineAndStartsTheProbe) {
  StartRun s;
  // Being set is what counts: an empty value turns the self-test on as well.
  s.vars[kSelftestVar] = "";
  s.run();
  const fs::path log = s.t / "share" / "app.quorvan.desktop" / "diagnostic.log";
  EXPECT_EQ(read_file(log), "--- запуск приложения ---\n");
  // The size is in UTF-8 bytes: 16 Cyrillic letters take two each, which is 32, and the dashes,
  // spaces and line feed add 10.
  EXPECT_EQ(read_file(log).size(), 42u);
  EXPECT_EQ(s.probes, 1);
  s.run();
  EXPECT_EQ(read_file(log), "--- запуск приложения ---\n--- запуск приложения ---\n") << "appended";

  StartRun no_roaming;
  no_roaming.vars[kSelftestVar] = "1";
  // The log lives under roaming data, so without that folder there is nowhere to write the line.
  no_roaming.in.dirs.roaming_data.reset();
  no_roaming.run();
  EXPECT_EQ(no_roaming.probes, 1) << "the line is skipped, the probe still starts";
}

TEST(Startup, CommandLineFilesAreTheExistingFilesAsPassed) {
  StartRun s;
  const std::string file = (s.t / "a.pdf").string();
  put(file, "%PDF-");
  fs::create_directories(s.t / "folder");
  fs::create_symlink(file, s.t / "link.pdf");
  // Of these, only existing files come through. The order is kept, a file named twice is listed
  // twice, and a link keeps its own path instead of its target's.
  s.in.args = {"quorvan",
               "-flag",
               "",
               file,
               (s.t / "folder").string(),
               (s.t / "none.pdf").string(),
               file,
               (s.t / "link.pdf").string(),
               "--",
               std::string("bad\xff")};
  s.run();
  EXPECT_EQ(s.registered, (std::vector<std::string>{file, file, (s.t / "link.pdf").string()}));
  // A list without even a program name must give no files, so the first element cannot be taken
  // for granted.
  EXPECT_TRUE(pending_files_from_args(std::vector<std::string>{}).empty());
}

}  // namespace
}  // namespace quorvan::host
