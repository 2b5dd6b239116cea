// Update sections appended by hand: the bytes before them stay as they were (signatures over them stay
// valid), and qpdf, poppler and mupdf all read the new revision, whichever kind of cross-reference the file
// ended with.

#include "pdf-core/document/qpdf_update.h"

#include <gtest/gtest.h>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "pdf-core/document/qpdf_bytes.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {

// Pixels of a PPM (P6) file close to pure red.
int red_pixels(const std::filesystem::path& ppm) {
  const std::string b = testkit::read_file(ppm);
  std::size_t pos = 0;
  for (int fields = 0; fields < 4 && pos < b.size(); ++fields) {
    while (pos < b.size() && std::isspace(static_cast<unsigned char>(b[pos]))) ++pos;
    while (pos < b.size() && !std::isspace(static_cast<unsigned char>(b[pos]))) ++pos;
  }
  int n = 0;
  for (std::size_t i = pos + 1; i + 2 < b.size(); i += 3) {
    const auto r = static_cast<unsigned char>(b[i]), g = static_cast<unsigned char>(b[i + 1]),
               bl = static_cast<unsigned char>(b[i + 2]);
    if (r > 200 && g < 60 && bl < 60) ++n;
  }
  return n;
}

TEST(QpdfUpdate, ANewRevisionIsReadByEveryReaderAndTheSignedBytesStay) {
  for (const char* tool : {"qpdf", "pdfsig", "pdftoppm", "mutool"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  struct Case {
    const char* file;
    const char* ends_with;  // the kind of the file's last cross-reference
    bool pack;              // the page dictionary goes into an object stream of the section
  } cases[] = {
      {"sig-certified-docmdp.pdf", "a table", false},
      {"sig-certified-docmdp.pdf", "a table, packing asked for", true},
      {"sig-single-detached.pdf", "a stream", false},
      {"sig-single-detached.pdf", "a stream, packed", true},
  };
  testkit::TempDir dir;
  for (const auto& c : cases) {
    const std::string before = testkit::read_file(testkit::corpus(c.file));
    std::optional<std::string> after;
    std::string page_entry;  // the page's object number, as qpdf's cross-reference listing starts its line
    {
      QPDF q;
      read_qpdf(q, before);
      QPDFPageObjectHelper page = QPDFPageDocumentHelper(q).getAllPages().front();
      QPDFObjectHandle square = q.newStream("q 1 0 0 rg 20 20 60 60 re f Q");
      page.addPageContents(square, false);
      const QPDFObjGen og = page.getObjectHandle().getObjGen();
      page_entry = std::to_string(og.getObj()) + "/" + std::to_string(og.getGen()) + ": ";
      after = append_update(before, q, {og, square.getObjGen()}, c.pack);
    }
    ASSERT_TRUE(after) << c.file;
    EXPECT_EQ(after->substr(0, before.size()), before) << c.file;
    const auto out = dir / c.file;
    testkit::write_file(out, *after);

    EXPECT_EQ(testkit::run_tool("qpdf --check " + testkit::quote(out) + " >/dev/null 2>&1").exit_code, 0) << c.file;
    // Only an update over a cross-reference stream can hold object streams.
    const std::string xref = "\n" + testkit::run_tool("qpdf --show-xref " + testkit::quote(out)).out;
    const std::size_t line = xref.find("\n" + page_entry);
    ASSERT_NE(line, std::string::npos) << c.ends_with;
    const bool packed = xref.compare(line + 1 + page_entry.size(), 10, "compressed") == 0;
    EXPECT_EQ(packed, c.pack && std::string_view(c.ends_with).starts_with("a stream")) << c.ends_with;
    const std::string signatures = testkit::run_tool("pdfsig " + testkit::quote(out) + " 2>&1").out;
    EXPECT_NE(signatures.find("Signature is Valid"), std::string::npos) << c.ends_with << ": " << signatures;
    const auto poppler = dir / "poppler", mupdf = dir / "mupdf.ppm";
    auto drawn = testkit::run_tool("pdftoppm -r 36 -singlefile -f 1 -l 1 " + testkit::quote(out) + " " +
                                   testkit::quote(poppler) + " 2>&1");
    EXPECT_EQ(drawn.exit_code, 0) << c.file << ": " << drawn.out;
    EXPECT_GT(red_pixels(poppler.string() + ".ppm"), 200) << c.ends_with << " in poppler";
    drawn = testkit::run_tool("mutool draw -q -r 36 -o " + testkit::quote(mupdf) + " " + testkit::quote(out) + " 1 2>&1");
    EXPECT_EQ(drawn.out.find("error"), std::string::npos) << c.file << ": " << drawn.out;
    EXPECT_GT(red_pixels(mupdf), 200) << c.ends_with << " in mupdf";
  }

  // An encrypted document's new objects would need encrypting: refused, as is a file without startxref.
  {
    const std::string encrypted = testkit::read_file(testkit::corpus("enc-owner-only-aes256.pdf"));
    QPDF q;
    read_qpdf(q, encrypted);
    EXPECT_FALSE(append_update(encrypted, q, {}));
  }
  {
    const std::string plain = testkit::read_file(testkit::corpus("sig-certified-docmdp.pdf"));
    QPDF q;
    read_qpdf(q, plain);
    const std::string cut = plain.substr(0, plain.find("startxref"));
    EXPECT_FALSE(append_update(cut, q, {}));
  }
}

}  // namespace
}  // namespace quorvan::core
