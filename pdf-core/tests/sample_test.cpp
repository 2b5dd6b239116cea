/*
 * Checks the generated PDFs, a one-page blank file and a hundred-page sample, at two levels. The
 * plain tests call the builder, number and text functions directly and compare strings, down to
 * the exact bytes of the blank page. The SampleDocument tests share one sample, built and written
 * to a temporary directory before the first of them runs, and either search its bytes or hand the
 * file to external PDF tools. A test that needs a tool skips itself when the tool is not
 * installed.
 */
#include "pdf-core/document/sample.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <limits>
#include <string>

#include "base/text/number_format.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {

// Copies byte for byte, zero bytes included, so a position found in the text is also the offset in
// the file.
std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The blank A4 page, byte for byte.
const std::string kBlankA4 =
    "%PDF-1.7\n"
    "1 0 obj\n<< /Length 0 >>\nstream\nendstream\nendobj\n"
    "2 0 obj\n<< /Type /Page /Parent 4 0 R /MediaBox [0 0 595.00 842.00] /Resources << >> /Contents 1 0 R >>\n"
    "endobj\n"
    "3 0 obj\n<< /Type /Catalog /Pages 4 0 R >>\nendobj\n"
    "4 0 obj\n<< /Type /Pages /Kids [2 0 R] /Count 1 >>\nendobj\n"
    "xref\n0 5\n"
    "0000000000 65535 f \n"
    "0000000009 00000 n \n"
    "0000000057 00000 n \n"
    "0000000167 00000 n \n"
    "0000000216 00000 n \n"
    "trailer\n<< /Size 5 /Root 3 0 R >>\nstartxref\n273\n%%EOF\n";

// The whole-file comparison alone would accept a wrong offset typed into kBlankA4. The searches
// rule that out: each object is found where its xref row says, for example object 2 at 57 for row
// 0000000057, and the table itself at the 273 given after startxref.
TEST(Sample, BlankPageIsByteExact) {
  const std::string pdf = as_text(blank_page_pdf(595, 842));
  EXPECT_EQ(pdf.size(), 436u);
  EXPECT_EQ(pdf, kBlankA4);
  EXPECT_EQ(pdf.find("1 0 obj"), 9u);
  EXPECT_EQ(pdf.find("2 0 obj"), 57u);
  EXPECT_EQ(pdf.find("3 0 obj"), 167u);
  EXPECT_EQ(pdf.find("4 0 obj"), 216u);
  EXPECT_EQ(pdf.find("xref"), 273u);
}

// Each side is held to 3 to 14400 and written with two decimals, so 100.456 becomes 100.46. A NaN
// side falls to the lower bound and an infinite one to the upper, which keeps "nan" and "inf" out
// of the file.
TEST(Sample, BlankPageSizesAreClamped) {
  struct Case {
    float w, h;
    const char* box;
  };
  const Case cases[] = {
      {1, 20000, "[0 0 3.00 14400.00]"},
      {612, 792, "[0 0 612.00 792.00]"},
      {100.456f, 3, "[0 0 100.46 3.00]"},
      {-5, 14400, "[0 0 3.00 14400.00]"},
      {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), "[0 0 3.00 14400.00]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    EXPECT_NE(as_text(blank_page_pdf(c.w, c.h)).find(std::string("/MediaBox ") + c.box), std::string::npos);
  }
}

// Numbers are handed out in call order from 1, and the writer adds the catalog and page tree after
// the last: three objects here, so the catalog is 4, the tree 5 and /Size 6, counting entry 0.
// Both {PAGES} marks turn into 5. The reserved object never gets a body and is written as an empty
// dictionary, so its number stays valid.
TEST(Sample, WriterFillsThePageTreeAndEmptyReservations) {
  PdfBuilder b;
  const auto kept = reserve_pdf_object(b);
  const auto page = add_pdf_object(b, "<< /Type /Page /Parent {PAGES} 0 R /X {PAGES} >>");
  const auto s = add_pdf_stream(b, "first");
  b.streams.emplace_back(s, "later\n");  // a later pair for the same number wins
  EXPECT_EQ(kept, 1u);
  EXPECT_EQ(page, 2u);
  EXPECT_EQ(s, 3u);
  const std::string pdf = as_text(write_pdf_file(std::move(b), {page}));
  EXPECT_NE(pdf.find("1 0 obj\n<< >>\nendobj\n"), std::string::npos);
  EXPECT_NE(pdf.find("<< /Type /Page /Parent 5 0 R /X 5 >>"), std::string::npos);
  EXPECT_NE(pdf.find("3 0 obj\n<< /Length 6 >>\nstream\nlater\nendstream\nendobj\n"), std::string::npos);
  EXPECT_NE(pdf.find("trailer\n<< /Size 6 /Root 4 0 R >>"), std::string::npos);
}

TEST(Sample, FillerAndWrapping) {
  const std::string text = filler_text(3, 0);
  EXPECT_EQ(text.substr(0, text.find('.') + 1),
            "Pariatur exercitation nostrud sed elit duis nulla esse reprehenderit labore.");
  EXPECT_EQ(text.back(), ' ');
  // The same arguments must give the same text, since the locale test builds the sample twice and
  // expects equal bytes.
  EXPECT_EQ(filler_text(3, 0), text);

  struct Case {
    std::string text;
    std::size_t width;
    std::vector<std::string> rows;
  };
  // A word longer than the width gets a row of its own, uncut, and a row may fill the width
  // exactly, as "long first" does at 10. Runs of white space, the Unicode spaces U+00A0, U+2003
  // and U+3000 included, count as one break. Their literals are split because a following b, c or
  // d would be read as part of the hex escape.
  const std::vector<Case> cases = {
      {"extraordinarily long first word", 10, {"extraordinarily", "long first", "word"}},
      {"  aa bb\tcc\n\ndd  ", 5, {"aa bb", "cc dd"}},
      {"aa\xC2\xA0"
       "bb\xE2\x80\x83"
       "cc\xE3\x80\x80"
       "dd",
       5,
       {"aa bb", "cc dd"}},
      {"   ", 5, {}},
      {"abcde f", 5, {"abcde", "f"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wrap_words(c.text, c.width), c.rows);
  }
}

TEST(Sample, NumbersIgnoreTheLocale) {
  // The files written in the classic locale are what every other locale must give as well.
  const std::string sample_c = as_text(build_sample_document());
  const std::string blank_c = as_text(blank_page_pdf(595.5f, 842));
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string that the pointer refers to.
  const std::string saved = previous ? previous : "C";
  const char* comma = nullptr;
  // Set-up installs de_DE.UTF-8; the others stand in on machines that carry them instead.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "ru_RU.UTF-8", "ru_RU.utf8", "fr_FR.UTF-8"}) {
    if ((comma = std::setlocale(LC_ALL, name))) break;
  }
  // A failed setlocale changes nothing, so there is no locale to restore before skipping.
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma is installed";
  char printed[16];
  std::snprintf(printed, sizeof printed, "%.1f", 0.5);  // the locale really writes a comma
  // Results are only collected while the comma locale is active. The locale belongs to the whole
  // process, and a failing ASSERT returns at once, so checking here could leave it set for later
  // tests.
  const std::string a = base::pdf_float(238.7f);
  const std::string b = base::pdf_number_digits(0.8, 2);
  const std::string c = base::pdf_number_fixed(1.0 / 3.0, 3);
  const std::string blank = as_text(blank_page_pdf(595.5f, 842));
  const std::string sample = as_text(build_sample_document());
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_STREQ(printed, "0,5") << comma;
  EXPECT_EQ(a, "238.7");
  EXPECT_EQ(b, "0.80");
  EXPECT_EQ(c, "0.333");
  EXPECT_NE(blank.find("[0 0 595.50 842.00]"), std::string::npos);
  EXPECT_EQ(blank, blank_c);
  EXPECT_EQ(sample.size(), sample_c.size());
  // Compared as a bool so that a failure does not print two entire documents.
  EXPECT_TRUE(sample == sample_c) << "the sample document differs under " << comma;
}

// pdf_float drops a fraction that is zero, loses the sign of minus zero and gives 238.7 although
// the nearest float is slightly below it. pdf_number_digits keeps its trailing zeros.
TEST(Sample, NumberText) {
  EXPECT_EQ(base::pdf_float(842.0f - 150.0f), "692");
  EXPECT_EQ(base::pdf_float(238.7f), "238.7");
  EXPECT_EQ(base::pdf_float(10.5f), "10.5");
  EXPECT_EQ(base::pdf_float(0.5f), "0.5");
  EXPECT_EQ(base::pdf_float(-0.0f), "0");
  EXPECT_EQ(base::pdf_number_digits(595, 2), "595.00");
}

// The statics are valid only between suite set-up and tear-down, and path() and page_text()
// dereference dir_. Tests share the one file, so they must not change it.
class SampleDocument : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bytes_ = new std::string(as_text(build_sample_document()));
    dir_ = new testkit::TempDir();
    testkit::write_file(*dir_ / "sample.pdf", *bytes_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete bytes_;
  }
  // Already quoted for the shell, so it can be joined straight into a command line.
  static std::string path() { return testkit::quote(*dir_ / "sample.pdf"); }
  static std::string page_text(int page) {
    const std::string n = std::to_string(page);
    return testkit::run_tool("pdftotext -f " + n + " -l " + n + " -layout " + path() + " - 2>/dev/null").out;
  }
  static std::string* bytes_;
  static testkit::TempDir* dir_;
};
std::string* SampleDocument::bytes_ = nullptr;
testkit::TempDir* SampleDocument::dir_ = nullptr;

// Page n is object 2n + 3, with its content stream numbered just before it: page 1 is 5, page 2 is
// 7 and page 100 is 203 with stream 202. Catalog 204 and page tree 205 follow, which makes /Size
// 206.
TEST_F(SampleDocument, StructureAsWritten) {
  const std::string& pdf = *bytes_;
  // With start position 0, rfind can only match at the very beginning.
  EXPECT_EQ(pdf.rfind("%PDF-1.7\n1 0 obj", 0), 0u);
  EXPECT_NE(pdf.find("205 0 obj\n<< /Type /Pages /Kids [5 0 R 7 0 R "), std::string::npos);
  EXPECT_NE(pdf.find("/Count 100 >>"), std::string::npos);
  EXPECT_NE(pdf.find("xref\n0 206\n"), std::string::npos);
  EXPECT_NE(pdf.find("trailer\n<< /Size 206 /Root 204 0 R >>"), std::string::npos);
  EXPECT_NE(pdf.find("203 0 obj\n<< /Type /Page /Parent 205 0 R /MediaBox [0 0 595 842] /Contents 202 0 R"),
            std::string::npos);
  // Cover lines as the drawing operations write them.
  EXPECT_NE(pdf.find("0 g BT /F2 30 Tf 1 0 0 1 238.7 692 Tm (Quorvan) Tj ET\n"), std::string::npos);
  // Streams are stored uncompressed, so drawing operations can be found as plain text. The rule
  // from 64 to 531 leaves 64 on both sides of the 595-wide page.
  EXPECT_NE(pdf.find("1.2 w 0.15 0.15 0.2 RG 64 627 m 531 627 l S\n"), std::string::npos);
  EXPECT_NE(pdf.find("0.55 0.55 0.80 rg 64 422 44 "), std::string::npos);
  EXPECT_NE(pdf.find("0.7 w 0.3 0.3 0.35 RG 64 696 9 9 re S\n"), std::string::npos);
}

TEST_F(SampleDocument, PassesQpdfCheck) {
  if (!testkit::tool_available("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  // qpdf also exits non-zero for mere warnings, so the sample has to pass without any.
  const auto r = testkit::run_tool("qpdf --check " + path() + " 2>&1");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("No syntax or stream encoding errors found"), std::string::npos) << r.out;
}

TEST_F(SampleDocument, HasOneHundredA4Pages) {
  if (!testkit::tool_available("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
  const auto r = testkit::run_tool("pdfinfo " + path() + " 2>&1");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  const auto at = r.out.find("Pages:");
  ASSERT_NE(at, std::string::npos) << r.out;
  // Skips the six characters of "Pages:"; stoi then passes over the padding and stops after the
  // digits.
  EXPECT_EQ(std::stoi(r.out.substr(at + 6)), 100) << r.out;
  EXPECT_NE(r.out.find("595 x 842 pts"), std::string::npos) << r.out;
}

TEST_F(SampleDocument, PagesShowTheirKinds) {
  if (!testkit::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  struct Case {
    int page;
    std::vector<std::string> shown;
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      {1,
       {"Quorvan", "Sample document for trying things out", "- Drag a page thumbnail to another position.",
        "100 pages, A4, generated by the program itself"},
       {"Quorvan sample"}},
      {3, {"Getting started", "Pariatur exercitation nostrud sed elit", "Quorvan sample"}, {}},
      {7, {"Summary table", "Quantity", "Price", "Total"}, {}},
      {11, {"Figure 11. Generated values, no meaning behind them."}, {}},
      {22, {"Working with pages"}, {"Figure", "Quorvan sample"}},
      {70, {"Summary table"}, {"Checklist"}},
      {100, {"Batch processing", "Checklist", "Process the whole folder at once", "100"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const std::string text = page_text(c.page);
    for (const auto& s : c.shown) EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    // The search is case-sensitive, so the cover's "Sample document" does not count as the
    // "Quorvan sample" that must be absent there.
    for (const auto& s : c.absent) EXPECT_EQ(text.find(s), std::string::npos) << s << "\n" << text;
  }
}

TEST_F(SampleDocument, CoverRenders) {
  if (!testkit::tool_available("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  const auto out = *dir_ / "cover";
  const auto r =
      testkit::run_tool("pdftoppm -f 1 -l 1 -r 20 -gray -singlefile " + path() + " " + testkit::quote(out) + " 2>&1");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // About 165 × 234 grey pixels at 20 dpi, some of them ink.
  const std::string pgm = testkit::read_file(out.string() + ".pgm");
  int width = 0, height = 0, depth = 0, used = 0;
  // %n stores how many characters the header took and is not counted in the result, hence 3.
  // Exactly one white-space byte separates header and pixels, hence the + 1 below; skipping more
  // could swallow pixels.
  ASSERT_EQ(std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &width, &height, &depth, &used), 3) << pgm.substr(0, 20);
  EXPECT_NEAR(width, 165, 1);
  EXPECT_NEAR(height, 234, 1);
  const std::string pixels = pgm.substr(static_cast<std::size_t>(used) + 1);
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::size_t dark = 0;
  // The bytes are read as unsigned because white, 255, would be -1 in a signed char and count as
  // dark.
  for (unsigned char p : pixels) dark += p < 128;
  EXPECT_GT(dark, 20u);
}

}  // namespace
}  // namespace quorvan::core
