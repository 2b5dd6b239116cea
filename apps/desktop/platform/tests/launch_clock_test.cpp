// The launch trace's clock: from the launcher's start of the process when it gives a well-formed one, else from
// the first mark, so a malformed value never throws the figures back to the clock's epoch.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "apps/desktop/platform/launch/launch_clock.h"

namespace quorvan::platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kVar = "QUORVAN_LAUNCH_STARTED_NS";

TEST(LaunchClock, StartsAtTheLaunchersTimeOnlyWhenItIsWellFormed) {
  struct Case {
    std::optional<std::string> given;
    std::optional<long long> expected_ns;  // none: now
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt}, {"123456789012", 123456789012LL},
      {"", std::nullopt},           {"abc", std::nullopt},
      {"12x", std::nullopt},        {"-5", std::nullopt},
      {"0", std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.given)
      setenv(kVar, c.given->c_str(), 1);
    else
      unsetenv(kVar);
    const Clock::time_point before = Clock::now();
    const Clock::time_point start = launch_clock_start();
    const Clock::time_point after = Clock::now();
    const std::string label = c.given ? "\"" + *c.given + "\"" : "unset";
    if (c.expected_ns) {
      EXPECT_EQ(std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count(), *c.expected_ns)
          << label;
    } else {
      EXPECT_TRUE(start >= before && start <= after) << label;
    }
  }
  unsetenv(kVar);
}

}  // namespace
}  // namespace quorvan::platform
