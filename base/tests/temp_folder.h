#pragma once
// A fresh folder under /tmp for one test, removed with all it holds when the test ends.

#include <stdlib.h>

#include <filesystem>

namespace quorvan::base::test {

struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    char tmpl[] = "/tmp/quorvan-base-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
};

}  // namespace quorvan::base::test
