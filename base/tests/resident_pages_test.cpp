#include "base/memory/resident_pages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvan::base {
namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kPages = 16;

constexpr std::uint8_t pattern(std::size_t i) { return static_cast<std::uint8_t>(i * 7 + i / kPage + 1); }

// Bytes the test carries in its own file's read-only data, as the program carries its libraries.
alignas(kPage) constexpr auto kCarried = [] {
  std::array<std::uint8_t, kPages * kPage> a{};
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = pattern(i);
  return a;
}();

// How many of the pages from `start` (page-aligned) this process has resident, by its page map.
std::size_t resident_pages(const void* start, std::size_t pages) {
  int fd = ::open("/proc/self/pagemap", O_RDONLY);
  if (fd < 0) return 0;
  std::vector<std::uint64_t> entries(pages);
  const auto offset = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(start) / kPage * sizeof(std::uint64_t));
  const ssize_t got = ::pread(fd, entries.data(), pages * sizeof(std::uint64_t), offset);
  ::close(fd);
  if (got != static_cast<ssize_t>(pages * sizeof(std::uint64_t))) return 0;
  std::size_t n = 0;
  for (std::uint64_t e : entries) n += (e >> 63) & 1;
  return n;
}

void read_all(const std::uint8_t* p, std::size_t size) {
  volatile std::uint8_t sum = 0;
  for (std::size_t i = 0; i < size; i += 64) sum = sum + p[i];
}

// Spans over whole pages, unaligned at either end, inside one page, and empty: the pages wholly inside go, and
// every byte reads as before afterwards.
TEST(DropResidentPages, GivesBackTheWholePagesInsideCarriedBytes) {
  ASSERT_EQ(::sysconf(_SC_PAGESIZE), static_cast<long>(kPage));
  struct Case {
    const char* what;
    std::size_t from, length, dropped;
  };
  const Case cases[] = {
      {"whole pages", 0, kPages * kPage, kPages},
      {"from mid-page to mid-page", kPage / 2, 10 * kPage, 9},
      {"inside one page", 10, kPage - 20, 0},
      {"empty", 3 * kPage, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    read_all(kCarried.data(), kCarried.size());
    ASSERT_EQ(resident_pages(kCarried.data(), kPages), kPages);
    EXPECT_EQ(drop_resident_pages({kCarried.data() + c.from, c.length}), c.dropped > 0);
    EXPECT_EQ(resident_pages(kCarried.data(), kPages), kPages - c.dropped);
    bool same = true;
    for (std::size_t i = 0; i < kCarried.size(); ++i) same = same && kCarried[i] == pattern(i);
    EXPECT_TRUE(same);
  }
}

alignas(kPage) std::array<std::uint8_t, 4 * kPage> g_written = {1};  // in .data, not .bss

// Memory a program writes (its heap, its writable data) has no file to come back from: nothing goes, and what
// was written stays.
TEST(DropResidentPages, LeavesWrittenMemoryAlone) {
  std::vector<std::uint8_t> heap(8 * kPage, 0xa5);
  g_written.fill(0x5a);
  struct Case {
    const char* what;
    std::uint8_t* data;
    std::size_t size;
    std::uint8_t value;
  };
  const Case cases[] = {{"heap", heap.data(), heap.size(), 0xa5},
                        {"writable data", g_written.data(), g_written.size(), 0x5a}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(drop_resident_pages({c.data, c.size}));
    bool same = true;
    for (std::size_t i = 0; i < c.size; ++i) same = same && c.data[i] == c.value;
    EXPECT_TRUE(same);
  }
}

}  // namespace
}  // namespace quorvan::base
