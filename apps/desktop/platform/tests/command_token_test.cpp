/*
 * Checks that new tokens are 64 lowercase hex digits and differ between calls, and that a null,
 * empty, altered, shortened or lengthened token is refused.
 */
#include "apps/desktop/platform/view/command_token.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvan::platform {
namespace {

TEST(CommandToken, FreshHexTokensThatDiffer) {
  std::string a = new_command_token(), b = new_command_token();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
}

TEST(CommandToken, OnlyTheWholeTokenMatches) {
  const std::string token = new_command_token();
  std::string changed = token;
  // The replacement depends on the last digit, since a fixed one would sometimes leave the token
  // unchanged.
  changed.back() = changed.back() == '0' ? '1' : '0';
  const std::string shorter = token.substr(0, 63), longer = token + "0";
  struct Case {
    const char* sent;
    bool matches;
  } cases[] = {
      {token.c_str(), true},    {nullptr, false},         {"", false},
      {changed.c_str(), false}, {shorter.c_str(), false}, {longer.c_str(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(token_matches(c.sent, token), c.matches) << (c.sent ? c.sent : "none");
  // Equal but empty strings still do not match, so an unset token admits nobody.
  EXPECT_FALSE(token_matches("", ""));
}

}  // namespace
}  // namespace quorvan::platform
