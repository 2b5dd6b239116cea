#include "base/system/on_demand_library.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quorvan::base {
namespace {

TEST(OnDemandLibrary, BindsTheFunctionsOfALibraryThatOpens) {
  const OnDemandLibrary libc("libc.so.6");
  ASSERT_TRUE(libc.loaded());
  decltype(&std::strlen) length = nullptr;
  ASSERT_TRUE(libc.bind(length, "strlen"));
  EXPECT_EQ(length("four"), 4u);
}

// A missing library or function leaves the pointer null, so that the caller refuses instead of calling it.
TEST(OnDemandLibrary, AMissingLibraryOrFunctionBindsNothing) {
  decltype(&std::strlen) fn = &std::strlen;
  const OnDemandLibrary missing("libquorvan-no-such-library.so.0");
  EXPECT_FALSE(missing.loaded());
  EXPECT_FALSE(missing.bind(fn, "strlen"));
  EXPECT_EQ(fn, nullptr);
  fn = &std::strlen;
  EXPECT_FALSE(OnDemandLibrary("libc.so.6").bind(fn, "quorvan_no_such_function"));
  EXPECT_EQ(fn, nullptr);
}

}  // namespace
}  // namespace quorvan::base
