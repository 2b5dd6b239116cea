/*
 * Checks how the PDFium library is found and then loaded. The search tests replace the file system
 * with a set of paths, so they need no real files and can pin the order of candidates: the
 * variable, the program's folders, the source tree, then folders above the current one. The
 * loading tests use real files and expect a reason in text on failure and none on success.
 */
#include "pdf-core/pdf/pdfium_loader.h"
#include "pdf-core/pdf/pdfium_api.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/kit/testkit.h"

namespace quorvan::core::pdf {
namespace {
namespace fs = std::filesystem;

// Makes a search whose disk holds just the given paths; the caller fills in the folders it wants
// tried. The set is captured by copy since it must outlive this call, and paths are normalised so
// that one built with "." or ".." still matches.
LibrarySearch search_over(std::set<std::string> existing) {
  LibrarySearch s;
  s.exists = [existing](const fs::path& p) { return existing.contains(p.lexically_normal().string()); };
  return s;
}

TEST(PdfiumLoader, CandidateOrder) {
  struct Case {
    const char* name;
    std::set<std::string> files;
    std::optional<std::string> env;
    std::optional<std::string> expected;
  } cases[] = {
      {"variable first", {"/opt/p.so", "/app/libpdfium.so"}, "/opt/p.so", "/opt/p.so"},
      {"missing variable falls through", {"/app/libpdfium.so"}, "/nope.so", "/app/libpdfium.so"},
      {"program folder before its lib folder", {"/app/libpdfium.so", "/app/lib/libpdfium.so"}, {}, "/app/libpdfium.so"},
      {"lib folder", {"/app/lib/libpdfium.so"}, {}, "/app/lib/libpdfium.so"},
      {"source tree, lib before bin",
       {"/src/vendor/pdfium/linux-x64/lib/libpdfium.so", "/src/vendor/pdfium/linux-x64/bin/libpdfium.so"},
       {},
       "/src/vendor/pdfium/linux-x64/lib/libpdfium.so"},
      {"five levels up",
       {"/w/vendor/pdfium/linux-x64/bin/libpdfium.so"},
       {},
       "/w/vendor/pdfium/linux-x64/bin/libpdfium.so"},
      {"nothing", {}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LibrarySearch s = search_over(c.files);
    s.env_value = c.env;
    s.exe_dir = "/app";
    s.source_root = "/src";
    // Five steps up from here is /w, the farthest folder the search reaches, which the "five
    // levels up" case relies on.
    s.current_dir = "/w/a/b/c/d/e";
    auto found = find_pdfium_library(s);
    // Both must agree on whether there is a path before either is dereferenced below.
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (found) {
      EXPECT_EQ(found->string(), *c.expected);
    }
  }
}

// From /w/a/b/c/d/e/f the folder /w is six steps up, one past the limit, so the same file that was
// found from five levels is missed.
TEST(PdfiumLoader, SixLevelsBelowIsNotFound) {
  LibrarySearch s = search_over({"/w/vendor/pdfium/linux-x64/bin/libpdfium.so"});
  s.current_dir = "/w/a/b/c/d/e/f";
  EXPECT_FALSE(find_pdfium_library(s));
}

TEST(PdfiumLoader, InstalledBuildsSkipTheSourceTree) {
  // Without the development folders only the variable and the program's own folders count.
  LibrarySearch s = search_over({"/src/vendor/pdfium/linux-x64/lib/libpdfium.so"});
  // The library exists under /src, but source_root is not set, so nothing leads the search there.
  s.exe_dir = "/app";
  EXPECT_FALSE(find_pdfium_library(s));
}

// The file exists but is not a library, so the system's loader refuses it. Its own wording varies,
// so the test pins just the path in brackets at the end and the handle left null.
TEST(PdfiumLoader, UnloadableFileNamesItsPath) {
  testkit::TempDir dir;
  auto bogus = dir / "libpdfium.so";
  testkit::write_file(bogus, "not a library");
  void* handle = nullptr;
  auto reason = try_load_library(bogus, &handle);
  ASSERT_TRUE(reason);
  EXPECT_TRUE(reason->ends_with(" (" + bogus.string() + ")")) << *reason;
  EXPECT_EQ(handle, nullptr);
}

TEST(PdfiumLoader, LibraryMissingAFunctionIsRefusedWhole) {
  // libz is a loadable library that exports none of PDFium's functions.
  const char* candidates[] = {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1"};
  for (const char* c : candidates) {
    if (!fs::exists(c)) continue;
    void* handle = nullptr;
    // The file loads, so the failure comes from looking up functions. The reason has to name the
    // missing one, here FPDF_InitLibrary.
    auto reason = try_load_library(c, &handle);
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->find("в библиотеке PDFium нет функции"), std::string::npos) << *reason;
    EXPECT_NE(reason->find("FPDF_InitLibrary"), std::string::npos) << *reason;
    // One libz is enough; the skip below is reached when neither path exists.
    return;
  }
  GTEST_SKIP() << "no libz found";
}

TEST(PdfiumLoader, BindsEveryFunctionOfTheRealLibrary) {
  void* handle = nullptr;
  auto reason = try_load_library(QUORVAN_PDFIUM_DEV_LIB, &handle);
  // The streamed reason is evaluated only when the check fails, and then it holds a value, so the
  // dereference is sound.
  EXPECT_FALSE(reason) << *reason;
  // A lower bound, so binding further functions does not break the test.
  EXPECT_GT(bound_function_count(), 20);
}

}  // namespace
}  // namespace quorvan::core::pdf
