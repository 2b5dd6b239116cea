// Start-up over injected folders and environment: the PDFium copy, the pictures folder, the
// resource fallback, the self-test start line and the pending files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "apps/desktop/host/app_dirs.h"
#include "apps/desktop/host/pdfium_provision.h"
#include "apps/desktop/host/pending_files.h"
#include "apps/desktop/host/startup.h"
#include "tests/kit/testkit.h"

namespace quorvan::host {
namespace {

namespace fs = std::filesystem;

using testkit::read_file;

// Runs setup_app inside a temporary folder, with a map in place of the process environment. A test
// seeds the map and the folders, calls run(), then looks at the map, the files and what the hooks
// recorded.
struct Fixture {
  testkit::TempDir temp;
  fs::path root = temp.path();
  std::map<std::string, std::string> env;
  // Its length, 1000, is also part of the name expected for the copy.
  std::vector<std::uint8_t> lib = std::vector<std::uint8_t>(1000, 0x7F);
  bool probe_started = false;
  // Stays empty until the hook is called, which tells "never handed over" from "handed over with
  // no files".
  std::optional<std::vector<std::string>> pending;

  Fixture() {
    fs::create_directories(root / "home");
    fs::create_directories(root / "tmp");
    fs::create_directories(root / "exe");
  }

  // The returned function reads the fixture's map at each call, so it sees later changes and must
  // not outlive the fixture. A variable set to an empty string is reported as present, unlike a
  // missing one.
  EnvReader reader() const {
    return [this](const char* name) -> std::optional<std::string> {
      auto it = env.find(name);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
  }
  AppDirs dirs() const { return AppDirs::from_env("app.quorvan.desktop", reader(), root / "exe"); }
  fs::path runtime() const { return root / "cache/app.quorvan.desktop/runtime"; }
  // The name joins the version and the library's length, so a library of another version or size
  // gets a file of its own.
  fs::path copy() const { return runtime() / "pdfium-0_1_56-1000.so"; }

  void run(std::vector<std::string> args = {"quorvan"}) {
    // emplace leaves an existing entry alone, so a value that a test set before run() wins over
    // these defaults.
    env.emplace("XDG_CACHE_HOME", (root / "cache").string());
    env.emplace("XDG_DATA_HOME", (root / "data").string());
    env.emplace("TMPDIR", (root / "tmp").string());
    // Writes go to the same map the reader uses, so a variable set during start-up is visible to
    // its later steps and to the test.
    SetupEnv e{reader(), [this](const char* name, const std::string& v) { env[name] = v; }};
    // dirs() reads the environment, so it has to come after the defaults above; before them there
    // would be no cache or data folder.
    SetupInputs in{dirs(), "0_1_56", lib, std::move(args)};
    SetupHooks hooks{[this] { probe_started = true; }, [this](std::vector<std::string> p) { pending = std::move(p); }};
    setup_app(in, e, hooks);
  }
};

TEST(Startup, FirstStartWritesTheCopyAndPointsTheVariableAtIt) {
  Fixture f;
  f.run();
  EXPECT_EQ(f.env.at(kPdfiumLibVar), f.copy().string());
  EXPECT_EQ(fs::file_size(f.copy()), 1000u);
  // The temporary name must be gone once the copy is complete.
  EXPECT_FALSE(fs::exists(f.runtime() / "pdfium-0_1_56-1000.so.partial"));
  EXPECT_FALSE(f.probe_started);
  ASSERT_TRUE(f.pending);
  EXPECT_TRUE(f.pending->empty());
}

TEST(Startup, GoodCopyStaysAndOtherCopiesGo) {
  Fixture f;
  fs::create_directories(f.runtime());
  std::ofstream(f.copy()) << std::string(1000, 'k');  // right length, other contents: trusted
  std::ofstream(f.runtime() / "pdfium-0_1_55-999.so") << "old";
  std::ofstream(f.runtime() / "pdfium-0_1_56-1000.so.partial") << "left over";
  std::ofstream(f.runtime() / "notes.txt") << "stays";
  f.run();
  EXPECT_EQ(read_file(f.copy()), std::string(1000, 'k'));
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(f.runtime())) left.push_back(e.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"notes.txt", "pdfium-0_1_56-1000.so"}));
}

TEST(Startup, CopyOfAnotherLengthIsRewritten) {
  Fixture f;
  fs::create_directories(f.runtime());
  // 5 bytes where 1000 are expected: the length is what gives a bad copy away.
  std::ofstream(f.copy()) << "short";
  f.run();
  EXPECT_EQ(fs::file_size(f.copy()), 1000u);
}

TEST(Startup, VariableDecidesWhetherTheCopyIsProvided) {
  struct Case {
    const char* value;
    bool copy;
  };
  // The copy is provided only when the value's first path component is exactly "runtime".
  // "runtimes" and "./runtime" do not qualify, and an empty value counts as present, so it is left
  // as it is.
  const Case cases[] = {
      {"runtime/pdfium.so", true},         {"runtime", true},
      {"/opt/pdfium/libpdfium.so", false}, {"runtimes/pdfium.so", false},
      {"./runtime/pdfium.so", false},      {"", false},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.env[kPdfiumLibVar] = c.value;
    fs::create_directories(f.root / "exe/resources");
    // The resource library is there in every case, so a fallback that ran would show in the
    // variable.
    std::ofstream(f.root / "exe/resources/libpdfium.so") << "lib";
    f.run();
    EXPECT_EQ(fs::exists(f.copy()), c.copy) << c.value;
    // The resource fallback never runs while the variable is present.
    EXPECT_EQ(f.env.at(kPdfiumLibVar), c.copy ? f.copy().string() : std::string(c.value)) << c.value;
  }
}

TEST(Startup, FailedWriteFallsBackToTheResourceLibrary) {
  for (bool resource : {true, false}) {
    Fixture f;
    fs::create_directories(f.root / "cache");
    // A plain file in the folder's place makes creating the runtime folder fail even for root,
    // whom permissions would not stop.
    std::ofstream(f.root / "cache/app.quorvan.desktop") << "a file where the folder should be";
    if (resource) {
      fs::create_directories(f.root / "exe/resources");
      std::ofstream(f.root / "exe/resources/libpdfium.so") << "lib";
    }
    f.run();
    if (resource)
      EXPECT_EQ(f.env.at(kPdfiumLibVar), (f.root / "exe/resources/libpdfium.so").string());
    else
      EXPECT_FALSE(f.env.contains(kPdfiumLibVar));
  }
}

TEST(Startup, NoLocalFolderMeansNoCopy) {
  Fixture f;
  // Set before run(), so the default does not replace it. A relative path is ignored, and nothing
  // is created under it either.
  f.env["XDG_CACHE_HOME"] = "relative/ignored";  // no HOME either
  f.run();
  EXPECT_FALSE(f.env.contains(kPdfiumLibVar));
  EXPECT_FALSE(fs::exists(f.root / "relative"));
}

TEST(Startup, PicturesFolderIsEmptiedOfFilesOnly) {
  Fixture f;
  fs::path pics = f.root / "cache/app.quorvan.desktop/картинки";
  // The subfolder and the file in it must both survive: emptying removes the files directly inside
  // and does not descend.
  fs::create_directories(pics / "sub");
  std::ofstream(pics / "a-1.pdf") << "a";
  std::ofstream(pics / "b-2.pdf") << "b";
  std::ofstream(pics / "sub/keep.pdf") << "k";
  f.run();
  std::vector<std::string> left;
  for (auto& e : fs::recursive_directory_iterator(pics)) left.push_back(fs::relative(e.path(), pics).string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"sub", "sub/keep.pdf"}));
}

TEST(Startup, MissingPicturesFolderIsNotCreated) {
  Fixture f;
  f.run();
  EXPECT_FALSE(fs::exists(f.root / "cache/app.quorvan.desktop/картинки"));
}

TEST(Startup, SharedTemporaryPicturesFolderThatIsALinkIsLeftAlone) {
  Fixture f;
  f.env["XDG_CACHE_HOME"] = "";  // no local folder: the temporary folder's "картинки" is used
  fs::create_directories(f.root / "victim");
  std::ofstream(f.root / "victim/precious.txt") << "not ours";
  // Emptying the folder through this link would delete the files of the folder it points to.
  fs::create_directory_symlink(f.root / "victim", f.root / "tmp/картинки");
  f.run();
  EXPECT_TRUE(fs::exists(f.root / "victim/precious.txt"));
}

TEST(Startup, TemporaryPicturesFolderOfOurOwnIsEmptied) {
  Fixture f;
  f.env["XDG_CACHE_HOME"] = "";
  // The counterpart of the link case: a real folder owned by the user running the test is emptied,
  // even in the shared temporary folder.
  fs::create_directories(f.root / "tmp/картинки");
  std::ofstream(f.root / "tmp/картинки/x.pdf") << "x";
  f.run();
  EXPECT_TRUE(fs::is_empty(f.root / "tmp/картинки"));
}

TEST(Startup, PicturesFolderOfAnotherUserIsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
  Fixture f;
  fs::path pics = f.root / "cache/app.quorvan.desktop/картинки";
  fs::create_directories(pics);
  std::ofstream(pics / "theirs.pdf") << "t";
  // Root could delete the file whoever owns the folder, so its survival shows that the owner is
  // checked, not that a deletion was refused.
  ASSERT_EQ(::chown(pics.c_str(), 12345, 12345), 0);
  f.run();
  EXPECT_TRUE(fs::exists(pics / "theirs.pdf"));
}

TEST(Startup, SelftestWritesTheStartLineAndStartsTheProbe) {
  for (bool on : {true, false}) {
    Fixture f;
    // The variable's presence is what counts; its empty value still turns the self-test on.
    if (on) f.env[kSelftestVar] = "";
    f.run();
    fs::path log = f.root / "data/app.quorvan.desktop/diagnostic.log";
    EXPECT_EQ(f.probe_started, on);
    if (on) {
      EXPECT_EQ(read_file(log), "--- запуск приложения ---\n");
      // Counts UTF-8 bytes: 16 Cyrillic letters of 2 bytes make 32, and the dashes, blanks and
      // newline add 10.
      EXPECT_EQ(read_file(log).size(), 42u);
      // A second start appends its line and keeps the log's earlier contents.
      f.run();
      EXPECT_EQ(read_file(log), "--- запуск приложения ---\n--- запуск приложения ---\n");
    } else {
      EXPECT_FALSE(fs::exists(log));
    }
  }
}

TEST(Startup, PendingFilesKeepExistingFilesInOrder) {
  Fixture f;
  fs::path file = f.root / "a.pdf";
  std::ofstream(file) << "%PDF-";
  fs::create_symlink(file, f.root / "link.pdf");
  // Options, the empty argument, a folder, a missing file and bytes that are not valid UTF-8 are
  // dropped. A file named twice stays twice, and a link keeps its own path instead of its
  // target's.
  std::vector<std::string> args = {"quorvan",
                                   "--flag",
                                   "",
                                   file.string(),
                                   (f.root / "exe").string(),
                                   (f.root / "missing.pdf").string(),
                                   file.string(),
                                   (f.root / "link.pdf").string(),
                                   "-" + file.string(),
                                   std::string("\xFF\xFE")};
  f.run(args);
  ASSERT_TRUE(f.pending);
  EXPECT_EQ(*f.pending, (std::vector<std::string>{file.string(), file.string(), (f.root / "link.pdf").string()}));
}

TEST(AppDirs, FoldersFromTheEnvironment) {
  std::map<std::string, std::string> env{{"HOME", "/home/u"}};
  // Captures the map by reference, so each new set of variables below is seen through the same
  // reader.
  EnvReader reader = [&](const char* n) -> std::optional<std::string> {
    auto it = env.find(n);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  auto d = AppDirs::from_env("app.quorvan.desktop", reader, "/opt/q");
  EXPECT_EQ(d.runtime_dir(), fs::path("/home/u/.cache/app.quorvan.desktop/runtime"));
  EXPECT_EQ(d.pictures_dir(), fs::path("/home/u/.cache/app.quorvan.desktop/картинки"));
  EXPECT_EQ(d.signatures_dir(), fs::path("/home/u/.local/share/app.quorvan.desktop/signatures"));
  EXPECT_EQ(d.window_state_file(), fs::path("/home/u/.local/share/app.quorvan.desktop/.window-state.json"));
  EXPECT_EQ(d.temp, fs::path("/tmp"));
  // Without HOME the two XDG folders are enough, and each is used directly as the parent of the
  // application's folder.
  env = {{"XDG_CACHE_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}, {"TMPDIR", "/t"}};
  d = AppDirs::from_env("app.quorvan.desktop", reader, "/opt/q");
  EXPECT_EQ(d.diagnostic_log(), fs::path("/d/app.quorvan.desktop/diagnostic.log"));
  EXPECT_EQ(d.local_app_dir(), fs::path("/c/app.quorvan.desktop"));
  // With no variables at all there is neither a local nor a roaming folder, and the pictures move
  // to the default temporary folder, without the application's name in the path.
  env.clear();
  d = AppDirs::from_env("app.quorvan.desktop", reader, "/opt/q");
  EXPECT_FALSE(d.local_app_dir());
  EXPECT_FALSE(d.roaming_app_dir());
  EXPECT_EQ(d.pictures_dir(), fs::path("/tmp/картинки"));
}

}  // namespace
}  // namespace quorvan::host
