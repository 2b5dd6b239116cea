// A copy written anew takes its source's encryption: also from a source whose newest trailer leaves out the
// /Encrypt an older revision names, which PDFium reads as encrypted and qpdf, by the newest trailer, as plain.
// Each copy is read by qpdf, poppler and mupdf.

#include <gtest/gtest.h>

#include <string>

#include "pdf-core/save/encryption_copy.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {

TEST(EncryptionCopy, TheCopyIsEncryptedAsPdfiumReadsTheSource) {
  const auto quirk = [](const char* name) { return testkit::fixtures_dir() / "quirks" / name; };
  struct Case {
    const char* source;
    bool encrypted;  // the copy comes out encrypted (AES-128, R 4, as both encrypted sources are)
  } cases[] = {
      {"encrypt-kept-trailer.pdf", true},
      {"encrypt-dropped-trailer.pdf", true},
      {"gen1-pages.pdf", false},
  };
  const std::string written = testkit::read_file(testkit::corpus("text-latex-4pages.pdf"));
  testkit::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const auto copy = encrypted_like(written, testkit::read_file(quirk(c.source)), std::nullopt);
    ASSERT_EQ(copy.has_value(), c.encrypted);
    if (!copy) continue;
    const auto out = dir / (std::string(c.source) + ".copy.pdf");
    testkit::write_file(out, *copy);
    const std::string path = testkit::quote(out);
    EXPECT_NE(testkit::run_tool("qpdf --show-encryption " + path).out.find("R = 4"), std::string::npos);
    EXPECT_TRUE(testkit::qpdf_check_ok(out));
    EXPECT_NE(testkit::run_tool("pdfinfo " + path + " 2>/dev/null").out.find("\nPages:           4"),
              std::string::npos);
    EXPECT_EQ(testkit::run_tool("mutool pages " + path + " 2>/dev/null | grep -c '<page '").out, "4\n");
  }
}

}  // namespace
}  // namespace quorvan::core
