#include "base/memory/huge_page_buffer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace quorvan::base {
namespace {

// Sizes below, at and past the huge page, and one past a few of them: every byte from the first to the last is
// writable and keeps what was written, wherever the bytes start in their mapping.
TEST(HugePageBuffer, HoldsEveryByteOfItsSize) {
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  for (const std::size_t size : {std::size_t{1}, std::size_t{4097}, kHuge / 2, kHuge, kHuge + 1, 3 * kHuge + 17}) {
    SCOPED_TRACE(size);
    HugePageBuffer b(size);
    ASSERT_NE(b.data(), nullptr);
    ASSERT_EQ(b.size(), size);
    std::memset(b.data(), 0x5a, size);
    b.data()[0] = 'a';
    b.data()[size - 1] = 'z';
    EXPECT_EQ(b.view().size(), size);
    if (size > 1) {
      EXPECT_EQ(b.view().front(), 'a');
    }
    EXPECT_EQ(b.view().back(), 'z');
    if (size > 2) {
      EXPECT_EQ(b.view()[size / 2], 0x5a);
    }
  }
}

TEST(HugePageBuffer, MovesItsBytesAndLeavesTheSourceEmpty) {
  HugePageBuffer a(std::size_t{3} << 20);
  ASSERT_NE(a.data(), nullptr);
  a.data()[0] = 'a';
  HugePageBuffer b(std::move(a));
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(b.view().front(), 'a');
  HugePageBuffer c(16);
  c = std::move(b);  // c's own room goes, b's comes
  EXPECT_EQ(b.data(), nullptr);
  EXPECT_EQ(c.size(), std::size_t{3} << 20);
  EXPECT_EQ(c.view().front(), 'a');
}

TEST(HugePageBuffer, ShrinksButNeverGrows) {
  HugePageBuffer b(100);
  b.shrink(40);
  EXPECT_EQ(b.size(), 40u);
  b.shrink(400);
  EXPECT_EQ(b.size(), 40u);
  EXPECT_TRUE(HugePageBuffer(0).view().empty());
}

// Room faulted in ahead is resident once the thread is joined, where the kernel populates pages, and holds
// what it held: fresh room its zeros, room written before its bytes. Nothing to fault gives no thread.
TEST(HugePageBuffer, RoomPopulatedAheadIsResidentAndUnchanged) {
  EXPECT_FALSE(populate_ahead(nullptr, 4096).joinable());
  constexpr std::size_t kLen = std::size_t{5} << 20;
  void* p = mmap(nullptr, kLen, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  auto* bytes = static_cast<unsigned char*>(p);
  std::memset(bytes, 0x7e, 4096);  // the first page written before
  populate_ahead(bytes, kLen).join();
  const long page = sysconf(_SC_PAGESIZE);
  std::vector<unsigned char> resident((kLen + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page));
  ASSERT_EQ(mincore(p, kLen, resident.data()), 0);
  // A kernel without MADV_POPULATE_WRITE leaves the pages to fault when written.
  if (madvise(p, 4096, MADV_POPULATE_WRITE) == 0) {
    for (std::size_t i = 0; i < resident.size(); ++i) ASSERT_TRUE(resident[i] & 1) << "page " << i;
  }
  EXPECT_EQ(bytes[0], 0x7e);
  EXPECT_EQ(bytes[4095], 0x7e);
  for (std::size_t i = 4096; i < kLen; i += 4093) ASSERT_EQ(bytes[i], 0) << i;
  bytes[kLen - 1] = 1;
  EXPECT_EQ(bytes[kLen - 1], 1);
  munmap(p, kLen);
}

}  // namespace
}  // namespace quorvan::base
