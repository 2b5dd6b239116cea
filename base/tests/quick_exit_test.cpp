#include "base/system/quick_exit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace quorvan::base {
namespace {

// What the process wrote into its buffers is out, with the code asked; what would run at a normal end
// (atexit handlers, static destructors) does not.
TEST(QuickExit, EndsWithTheBuffersWrittenAndNoTeardown) {
  if (full_teardown_wanted()) GTEST_SKIP() << "this build or environment keeps the full teardown";
  const auto end = [] {
    std::setvbuf(stderr, nullptr, _IOFBF, 4096);
    std::atexit([] { std::fputs(" torn down", stderr); });
    std::fputs("answered", stderr);
    std::cerr.tie(nullptr);
    std::cerr.unsetf(std::ios::unitbuf);
    std::cerr << " and flushed";
    exit_without_teardown(3);
    std::fputs(" returned", stderr);
    std::exit(4);
  };
  EXPECT_EXIT(end(), testing::ExitedWithCode(3), "^answered and flushed$");
}

// The environment's switch keeps the teardown: the call returns and the process goes on to its normal end.
TEST(QuickExit, TheSwitchKeepsTheTeardown) {
  const auto end = [] {
    setenv("QUORVAN_FULL_TEARDOWN", "1", 1);
    std::setvbuf(stderr, nullptr, _IOFBF, 4096);
    std::atexit([] { std::fputs(" torn down", stderr); });
    exit_without_teardown(3);
    std::fputs("returned", stderr);
    std::exit(4);
  };
  EXPECT_EXIT(end(), testing::ExitedWithCode(4), "^returned torn down$");
}

}  // namespace
}  // namespace quorvan::base
