// A font embedded by the passes over saved bytes (field values, comments): its outlines under the type
// readers expect of them, cut to the glyphs asked for, and the text drawn in it read back by poppler and mupdf.

#include "pdf-core/fonts/embedded_font.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "pdf-core/fonts/to_unicode_cmap.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {

// Runs one word through the whole embedding path for a TrueType and an OpenType CFF font, then
// lets outside readers judge the saved file. Each letter is looked up as a glyph, the glyph
// numbers become both the subset to keep and the codes of the text, and the embedded font is made
// the only one on a one-page PDF. The file has to be on disk before the checks, as qpdf, pdffonts,
// pdftotext and mutool open it by path. A missing tool skips the test, while a missing font file
// fails it.
TEST(EmbeddedFont, OutlinesGoUnderTheirOwnTypeAndAreCut) {
  for (const char* tool : {"qpdf", "pdffonts", "pdftotext", "mutool"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  struct Case {
    const char* file;
    const char* family;
    const char* pdffonts_type;
  } cases[] = {
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVuSans", "CID TrueType"},
      {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", "NimbusSans-Regular", "CID Type 0C"},
  };
  testkit::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    ASSERT_TRUE(std::filesystem::exists(c.file)) << "fonts-dejavu-core and fonts-urw-base35 are set up";
    const std::string bytes = testkit::read_file(c.file);
    // A view into `bytes`, which therefore has to outlive each use of `file`, the embedding below
    // included.
    const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    GlyphFont font(file);
    ASSERT_TRUE(font.usable());

    const std::string word = "Quartz";
    std::map<std::uint32_t, std::uint32_t> glyph_of;
    std::string codes;
    for (char ch : word) {
      const auto g = font.glyph(static_cast<unsigned char>(ch));
      ASSERT_TRUE(g) << ch;
      glyph_of.emplace(static_cast<unsigned char>(ch), *g);
      // The text is written in glyph numbers, not characters: under Identity-H a two-byte code is
      // its own CID.
      codes += hex4(*g);
    }
    const std::string source = testkit::tiny_pdf({testkit::TinyPage{}});
    QPDF q;
    read_qpdf(q, source);
    NewObjects made(q);
    QPDFObjectHandle embedded = embed_glyph_font(made, font, file, glyph_of);
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(q).getAllPages().front();
    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /Font << >> >>");
    resources.getKey("/Font").replaceKey("/F1", embedded);
    page.getObjectHandle().replaceKey("/Resources", resources);
    page.getObjectHandle().replaceKey("/Contents", q.newStream("BT /F1 24 Tf 72 700 Td <" + codes + "> Tj ET"));
    const std::filesystem::path out = dir / (std::string(c.family) + ".pdf");
    testkit::write_file(out, write_qpdf(q));

    EXPECT_TRUE(testkit::qpdf_check_ok(out));
    // Checks the cut: page, font and six letters' outlines together stay under a tenth of the font
    // file.
    EXPECT_LT(std::filesystem::file_size(out), bytes.size() / 10);
    const auto listed = testkit::run_tool("pdffonts " + testkit::quote(out) + " 2>&1");
    // The newline and six capitals anchor the match to a row whose name has a subset tag; the
    // three "yes" columns are embedded, subset and ToUnicode.
    EXPECT_TRUE(std::regex_search(listed.out, std::regex(std::string("\n[A-Z]{6}\\+") + c.family + " +" +
                                                         c.pdffonts_type + " +Identity-H +yes +yes +yes")))
        << listed.out;
    // Position 0, with stderr merged in, also fails when a message is printed ahead of the word.
    EXPECT_EQ(testkit::run_tool("pdftotext " + testkit::quote(out) + " - 2>&1").out.find(word), 0u);
    const auto mupdf = testkit::run_tool("mutool draw -q -F txt " + testkit::quote(out) + " 2>&1");
    EXPECT_NE(mupdf.out.find(word), std::string::npos) << mupdf.out;
    // Text can come out even when mutool reports a problem, so its messages are searched as well.
    EXPECT_EQ(mupdf.out.find("error"), std::string::npos) << mupdf.out;
  }
}

}  // namespace
}  // namespace quorvan::core
