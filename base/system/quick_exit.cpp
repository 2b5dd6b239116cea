/*
 * Ends the process through _exit once the standard streams are flushed, unless the full teardown
 * is wanted.
 */
#include "base/system/quick_exit.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace quorvan::base {

bool full_teardown_wanted() {
#ifdef QUORVAN_SANITIZER_BUILD
  return true;
#else
  return std::getenv("QUORVAN_FULL_TEARDOWN") != nullptr;
#endif
}

void exit_without_teardown(int code) {
  if (full_teardown_wanted()) return;
  // The C++ streams go first: while synced with stdio they write into its buffers, which
  // fflush(nullptr) then empties.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace quorvan::base
