// Which files the print service hands to the print dialog.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "apps/desktop/platform/view/print_service.h"
#include "tests/kit/testkit.h"

namespace quorvan::platform {
namespace {

TEST(PrintService, OnlyARegularPdfFileIsPrintedAndNothingBlocks) {
  testkit::TempDir dir;
  testkit::write_file(dir / "a.pdf", testkit::tiny_pdf({testkit::TinyPage{}}));
  testkit::write_file(dir / "words.pdf", "not a pdf at all");
  ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);
  const std::string pdf = (dir / "a.pdf").string();
  struct Case {
    std::string path;
    bool printed;
  } cases[] = {
      {pdf, true},
      {(dir / "words.pdf").string(), false},
      {(dir / "pipe.pdf").string(), false},  // would block a plain open for ever
      {"/dev/zero", false},
      {dir.path().string(), false},
      {(dir / "none.pdf").string(), false},
      {pdf + std::string(1, '\0') + ".txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_pdf_file(c.path), c.printed) << c.path;
}

}  // namespace
}  // namespace quorvan::platform
