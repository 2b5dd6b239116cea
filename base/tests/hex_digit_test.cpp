/*
 * Checks the hex helpers against each other and against fixed strings: a byte written as two
 * digits reads back to the same value, wider values are cut or zero-padded to the width asked for,
 * and a character that is no digit reads as -1.
 */
#include "base/text/hex_digit.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvan::base {
namespace {

TEST(HexDigit, WrittenDigitsAreReadBackForEveryByteInEitherCase) {
  for (HexCase letters : {HexCase::Lower, HexCase::Upper}) {
    for (unsigned b = 0; b < 256; ++b) {
      std::string two;
      append_hex_byte(two, static_cast<unsigned char>(b), letters);
      ASSERT_EQ(two.size(), 2u);
      // The high digit comes first: 0x3A in lower case is "3a", read back as 3 * 16 + 10 = 58.
      EXPECT_EQ(hex_digit_value(two[0]) * 16 + hex_digit_value(two[1]), static_cast<int>(b)) << two;
      EXPECT_EQ(two, hex_digits(b, 2, letters));
    }
  }
}

TEST(HexDigit, CaseOrderAndWidth) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {hex_digits(0xABCD, 4), "abcd"},
      {hex_digits(0xABCD, 4, HexCase::Upper), "ABCD"},
      {hex_digits(0x1F600, 4, HexCase::Upper), "F600"},  // the low digits only
      {hex_digits(0xFF, 4), "00ff"},
      {hex_digits(0x0123456789ABCDEFull, 16), "0123456789abcdef"},
      {hex_digits(~0ull, 18), "00ffffffffffffffff"},  // no digit past the sixteenth
      {hex_digits(7, 0), ""},
      {std::string(1, hex_digit(0x3A)), "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(HexDigit, OnlyDigitsAreRead) {
  // The neighbours of the three digit ranges ('/' and ':', '@' and 'G', '`' and 'g') catch a bound
  // that is off by one; '\xC3' is negative where char is signed.
  for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0', '\xC3'}) EXPECT_EQ(hex_digit_value(c), -1) << int(c);
  EXPECT_EQ(hex_digit_value('0'), 0);
  EXPECT_EQ(hex_digit_value('F'), 15);
  EXPECT_EQ(hex_digit_value('f'), 15);
}

}  // namespace
}  // namespace quorvan::base
