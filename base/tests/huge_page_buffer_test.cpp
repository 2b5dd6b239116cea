#include "base/memory/huge_page_buffer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <utility>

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

}  // namespace
}  // namespace quorvan::base
