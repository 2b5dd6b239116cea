/*
 * Checks that a mapped file which shrinks under its reader gives an empty result instead of ending
 * the process, and that an empty file is refused.
 */
#include "pdf-core/document/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {

TEST(MappedFile, FileCutShortWhileReadIsCaught) {
  testkit::TempDir dir;
  auto path = dir / "shrinks.pdf";
  testkit::write_file(path, std::string(1 << 20, 'x'));
  int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  auto mapped = MappedFile::map(fd);
  ASSERT_TRUE(mapped);
  std::string_view bytes = mapped->bytes();
  EXPECT_EQ(read_mapped_guarded([&] { return bytes.back() == 'x'; }), true);
  // The mapping keeps its length but loses the file behind it, so touching its bytes now raises
  // SIGBUS.
  ASSERT_EQ(::ftruncate(fd, 0), 0);
  // Volatile keeps the compiler from dropping the read.
  volatile char sink = 0;
  EXPECT_EQ(read_mapped_guarded([&] {
              sink = bytes[bytes.size() - 1];
              return true;
            }),
            std::nullopt);
  ::close(fd);
}

TEST(MappedFile, EmptyFilesAreNotMapped) {
  testkit::TempDir dir;
  testkit::write_file(dir / "empty", "");
  int fd = ::open((dir / "empty").c_str(), O_RDONLY);
  EXPECT_FALSE(MappedFile::map(fd));
  ::close(fd);
}

}  // namespace
}  // namespace quorvan::core
