/*
 * Points home, data, cache and temporary paths at one scratch directory, made on the first call
 * and reused by later ones.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_target.h"

namespace quorvan::fuzz {

void use_scratch_environment() {
  if (!std::getenv("QUORVAN_PDFIUM_LIB")) ::setenv("QUORVAN_PDFIUM_LIB", QUORVAN_PDFIUM_DEV_LIB, 1);
  static const std::filesystem::path scratch = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvan-fuzz-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    // If mkdtemp fails, the paths hang from a fallback name instead of the real home.
    return std::filesystem::path(made ? made : "/nonexistent");
  }();
  ::setenv("HOME", scratch.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);
  ::setenv("TMPDIR", scratch.c_str(), 1);
}

}  // namespace quorvan::fuzz
