/*
 * Tests read_whole_file from both sides: contents that must come back byte for byte, and paths it
 * must turn down with an exact error text. Each test works in its own temporary folder, so the
 * fixed file names inside cannot clash.
 */
#include "base/io/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "base/io/os_error.h"
#include "base/tests/temp_folder.h"

namespace quorvan::base {
namespace {
namespace fs = std::filesystem;

using Folder = test::TempFolder;

TEST(WholeFile, ReadsEveryByteOfARegularFile) {
  Folder dir;
  // The explicit length 9 keeps the bytes from the NUL on; without it the string would end after
  // five.
  const std::string cases[] = {std::string(), std::string("%PDF-\0\xff\r\n", 9), std::string(200000, 'x') + "end"};
  for (const std::string& bytes : cases) {
    const fs::path file = dir.path / "a.bin";
    // The temporary stream closes at the semicolon, so the bytes are in the file before the read
    // below.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    auto read = read_whole_file(file);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, bytes);
  }
}

TEST(WholeFile, RefusesWhatIsNoRegularFileWithoutBlocking) {
  Folder dir;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string error;
  } cases[] = {
      {"missing", [](const fs::path&) {}, os_error_text(ENOENT)},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, os_error_text(EISDIR)},
      // A FIFO with no writer would hold a plain open forever.
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, kNotRegularFileText},
  };
  for (const auto& c : cases) {
    const fs::path p = dir.path / c.name;
    c.make(p);
    auto read = read_whole_file(p);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace quorvan::base
