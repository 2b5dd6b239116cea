#pragma once
// "{}" text templates: each "{}" takes the next argument, in order. libfmt checks the template against
// the arguments when the caller compiles: a missing or extra argument does not build.

#include <fmt/format.h>

#include <string>
#include <utility>

namespace quorvan::base {

template <class... Args>
std::string fill(fmt::format_string<Args...> tmpl, Args&&... args) {
  return fmt::format(tmpl, std::forward<Args>(args)...);
}

}  // namespace quorvan::base
