// The open file read whole into either target (the save's string, the open's own room): the same bytes, and
// the same refusal of a file that reads short or a descriptor that cannot be read.

#include "pdf-core/document/page_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {

TEST(PageScan, BothTargetsReadTheOpenFileWholeOrNotAtAll) {
  testkit::TempDir dir;
  const auto path = dir / "a.bin";
  // More than a short string holds and less than twice that, where the string's room grows past the length.
  const std::string bytes = "%PDF-1.7\nsome bytes\n%%EOF\n";
  testkit::write_file(path, bytes);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const int closed = ::dup(fd);
  ::close(closed);
  struct Case {
    const char* what;
    int fd;
    std::uint64_t len;
    bool whole;
    const char* error;  // the string target's text; null for the system's own
  } cases[] = {
      {"the whole file", fd, bytes.size(), true, nullptr},
      {"its start", fd, 9, true, nullptr},
      {"nothing", fd, 0, true, nullptr},
      {"past its end", fd, bytes.size() + 1, false, base::kFileEndsEarlyText},
      {"a closed descriptor", closed, bytes.size(), false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    auto read = read_open_file(c.fd, c.len, text);
    base::HugePageBuffer room;
    const bool roomed = read_open_file(c.fd, c.len, room);
    ASSERT_EQ(read.has_value(), c.whole) << (read ? std::string() : read.error());
    ASSERT_EQ(roomed, c.whole);
    if (c.whole) {
      EXPECT_EQ(text, bytes.substr(0, c.len));
      EXPECT_EQ(room.view(), bytes.substr(0, c.len));
    } else {
      EXPECT_EQ(room.size(), 0u);
      if (c.error) {
        EXPECT_EQ(read.error(), c.error);
      } else {
        EXPECT_FALSE(read.error().empty());
      }
    }
  }
  ::close(fd);
}

}  // namespace
}  // namespace quorvan::core
