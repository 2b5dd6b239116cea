/*
 * Apart from the name checks, runs the replacement on real entries in a temporary folder and
 * judges it by what is left on disk: the target's bytes, the bystanders' bytes and the exact names
 * in the folder. The names matter because new content goes through a hidden file beside the
 * target, which must not outlast a success, a refusal or an abandoned write. A lock on such a file
 * tells a save still running from the leftover of a killed one.
 */
#include "base/io/safe_replace.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/tests/temp_folder.h"

namespace quorvan::base {
namespace {
namespace fs = std::filesystem;

using Folder = test::TempFolder;

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
// The stream is a temporary, so the text is flushed and the file closed before put returns.
void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
// Borrows the string's bytes. In replace_file(target, bytes("new")) the temporary string lives
// until the call returns; a span kept longer would dangle.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

TEST(SafeReplace, TemporaryNames) {
  EXPECT_EQ(temporary_stem_for("/out/a.pdf").string(), "/out/.a.pdf.quorvan-tmp");
  // A temporary name is a leading dot, the stem and a dash with 16 lower-case hex digits; each
  // false case breaks one of these, such as 15 digits or upper case.
  struct Case {
    const char* name;
    bool temporary;
  } cases[] = {
      {".a.pdf.quorvan-tmp-0123456789abcdef", true},  {".a.pdf.quorvan-tmp", false},
      {".a.pdf.quorvan-tmp-0123456789ABCDEF", false}, {".a.pdf.quorvan-tmp-0123456789abcde", false},
      {"a.pdf.quorvan-tmp-0123456789abcdef", false},  {"a.pdf", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_temporary_name(c.name), c.temporary) << c.name;
}

// Whatever stands under a temporary name is neither written through, nor waited on, nor removed.
TEST(SafeReplace, PlantedEntriesAtTemporaryNames) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& at, const fs::path& victim)> plant;
  } cases[] = {
      {"hard link", [](const fs::path& at, const fs::path& victim) { fs::create_hard_link(victim, at); }},
      {"symbolic link", [](const fs::path& at, const fs::path& victim) { fs::create_symlink(victim, at); }},
      {"FIFO", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    // The empty suffix plants the entry at the bare stem, the other at a name of the full
    // temporary form.
    for (const char* suffix : {"", "-0123456789abcdef"}) {
      Folder dir;
      const fs::path victim = dir.path / "victim.txt";
      put(victim, "keep me");
      const fs::path target = dir.path / "out.pdf";
      put(target, "old");
      const fs::path planted = fs::path(temporary_stem_for(target).string() + suffix);
      c.plant(planted, victim);
      auto r = replace_file(target, bytes("new"));
      ASSERT_TRUE(r) << c.what << suffix << ": " << r.error();
      EXPECT_EQ(read(target), "new") << c.what << suffix;
      EXPECT_EQ(read(victim), "keep me") << c.what << suffix;
      // symlink_status looks at the planted entry itself, where a plain exists would follow the
      // symbolic link to the victim.
      EXPECT_TRUE(fs::exists(fs::symlink_status(planted))) << c.what << suffix << " was removed";
      // The three are the victim, the target and the planted entry; a fourth would be a temporary
      // left behind.
      EXPECT_EQ(names_in(dir.path).size(), 3u) << c.what << suffix;
    }
  }
}

TEST(SafeReplace, TargetsThatAreNoRegularFile) {
  Folder dir;
  // Opening a FIFO for writing blocks while it has no reader, so code that simply opened its
  // target would hang here.
  ASSERT_EQ(::mkfifo((dir.path / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir.path / "folder");
  fs::create_symlink("/dev/null", dir.path / "to-device");
  for (const fs::path& target :
       {dir.path / "fifo", dir.path / "folder", fs::path("/dev/null"), dir.path / "to-device"}) {
    auto r = replace_file(target, bytes("new"));
    ASSERT_FALSE(r) << target;
    EXPECT_EQ(r.error(), kNotRegularFileText) << target;
  }
  // The refusals leave the three entries made above and no temporary beside them.
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"fifo", "folder", "to-device"}));
  EXPECT_TRUE(fs::is_directory(dir.path / "folder"));
}

TEST(SafeReplace, ALinkIsFollowedAndTheFileKeepsItsMode) {
  Folder dir;
  fs::create_directory(dir.path / "real");
  fs::create_directory(dir.path / "links");
  const fs::path real = dir.path / "real" / "doc.pdf";
  put(real, "old");
  // chmod is not subject to the umask, so the mode to be kept is exactly 0640 whatever the
  // environment.
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  const fs::path link = dir.path / "links" / "doc.pdf";
  // A relative link resolves from the folder that holds it, here links/, not from the working
  // directory.
  fs::create_symlink("../real/doc.pdf", link);
  ASSERT_TRUE(replace_file(link, bytes("new")));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(real), "new");
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Both folders are checked, since a temporary could be left beside the file or beside the link.
  EXPECT_EQ(names_in(dir.path / "real"), std::set<std::string>{"doc.pdf"});
  EXPECT_EQ(names_in(dir.path / "links"), std::set<std::string>{"doc.pdf"});

  // A link to a file not made yet: the file is made where the link points.
  fs::create_symlink("../real/new.pdf", dir.path / "links" / "new.pdf");
  ASSERT_TRUE(replace_file(dir.path / "links" / "new.pdf", bytes("fresh")));
  EXPECT_EQ(read(dir.path / "real" / "new.pdf"), "fresh");
}

TEST(SafeReplace, LeftoversOfKilledSavesGoAndNothingElse) {
  Folder dir;
  const fs::path target = dir.path / "out.pdf";
  const std::string stem = temporary_stem_for(target).string();
  put(stem + "-00000000000000aa", "killed save");
  put(dir.path / "notes.txt", "mine");
  put(dir.path / ".out.pdf.quorvan-tmp", "not a temporary name");
  // A save in progress holds its lock: its file stays.
  const std::string live = stem + "-00000000000000bb";
  put(live, "live save");
  int fd = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // An flock belongs to the open file description, so it also conflicts with a separate open in
  // this same process, and the test can play the running save itself.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  ASSERT_TRUE(replace_file(target, bytes("new")));
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"out.pdf", "notes.txt", ".out.pdf.quorvan-tmp",
                                                       ".out.pdf.quorvan-tmp-00000000000000bb"}));
  ::close(fd);
  // Closing the descriptor released the lock, so the "bb" file is now stale. The count is 1
  // because the bare stem is no temporary name.
  EXPECT_EQ(remove_stale_temporaries(dir.path), 1u);
}

TEST(SafeReplace, AnAbandonedReplacementLeavesTheTargetAndNoFile) {
  Folder dir;
  const fs::path target = dir.path / "out.pdf";
  put(target, "old");
  {
    // The replacement goes out of scope at the closing brace, so its cleanup has run before the
    // folder is looked at.
    auto r = SafeReplace::begin(target);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->write(std::string_view("half")));
  }
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(names_in(dir.path), std::set<std::string>{"out.pdf"});
}

// Two writers of one path: each writes its own file, and the target is always one of them whole.
TEST(SafeReplace, ConcurrentSavesToOnePath) {
  Folder dir;
  const fs::path target = dir.path / "out.pdf";
  // Both texts have the same length, so only their content can show a mix of the two.
  const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
  auto writer = [&](const std::string& text) {
    for (int i = 0; i < 20; ++i) {
      auto r = replace_file(target, bytes(text));
      // A failed ASSERT returns from this lambda only: that writer stops while the other runs on
      // and both are still joined.
      ASSERT_TRUE(r) << r.error();
      const std::string now = read(target);
      ASSERT_TRUE(now == a || now == b) << "a mixed file of " << now.size() << " bytes";
    }
  };
  // std::thread copies its arguments unless they are wrapped in cref; the strings outlive both
  // threads because of the joins below.
  std::thread first(writer, std::cref(a)), second(writer, std::cref(b));
  first.join();
  second.join();
  EXPECT_EQ(names_in(dir.path), std::set<std::string>{"out.pdf"});
}

}  // namespace
}  // namespace quorvan::base
