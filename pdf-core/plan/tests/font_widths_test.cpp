// A composite font whose /W lacks widths its program gives: its copy with them added draws the page as the
// font's own widths did, in poppler and mupdf, and leaves the font itself as it was.

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf-core/editing/font_codes.h"
#include "pdf-core/fonts/font_widths.h"
#include "pdf-core/plan/tests/unchanged_page.h"

namespace quorvan::plan::test {
namespace {

using core::font_codes_of;
using core::font_with_widths;

void write(QPDF& q, const fs::path& to) {
  QPDFWriter w(q, to.string().c_str());
  w.setStaticID(true);
  w.write();
}

// The corpus's Google Docs page places each glyph by a move of its own: a line of its Arial in one string
// ("Ene", at 24 points from 50, 60) is drawn over it, so that its widths show.
void add_line(QPDF& q, QPDFObjectHandle page) {
  QPDFPageObjectHelper helper(page);
  helper.addPageContents(q.newStream("q\n"), true);
  helper.addPageContents(q.newStream("\nQ BT /F5 24 Tf 1 0 0 1 50 60 Tm <0028004800510048> Tj ET\n"), false);
}

TEST(FontCodes, ACopyGivenTheWidthsWLacksDrawsAsTheFontsOwn) {
  testkit::TempDir kept;
  const fs::path source = kept / "source.pdf";
  {
    QPDF q;
    q.processFile(testkit::corpus("font-type3-google-docs.pdf").string().c_str());
    add_line(q, q.getAllPages().front());
    write(q, source);
  }
  struct Case {
    const char* name;
    std::optional<std::string> w;  // the descendant's /W in place of its own; none: no /W
    std::vector<unsigned> owed;    // among the CIDs then owed a width
  } cases[] = {
      {"/W gives only the spaces", "[0 [750 0 0 277.83203 277.83203]]", {40, 72, 81}},
      {"/W gives the capitals but no small letters",
       "[0 [750 0 0 277.83203 277.83203] 36 37 666.99219 38 39 722.16797 40 [666.99219 610.83984]]",
       {72, 81}},
      {"no /W", std::nullopt, {3, 40, 72}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    QPDF q;
    q.processFile(testkit::corpus("font-type3-google-docs.pdf").string().c_str());
    QPDFObjectHandle page = q.getAllPages().front();
    add_line(q, page);
    QPDFObjectHandle fonts = page.getKey("/Resources").getKey("/Font");
    QPDFObjectHandle font = fonts.getKey("/F5");
    QPDFObjectHandle cid_font = font.getKey("/DescendantFonts").getArrayItem(0);
    if (c.w) {
      cid_font.replaceKey("/W", QPDFObjectHandle::parse(*c.w));
    } else {
      cid_font.removeKey("/W");
    }
    write(q, dir / "lacking.pdf");
    const std::string font_was = font.unparseResolved(), cid_font_was = cid_font.unparseResolved();

    const auto codes = font_codes_of(font);
    ASSERT_TRUE(codes && codes->own);
    for (unsigned cid : c.owed) EXPECT_TRUE(codes->owed.contains(cid)) << cid;
    // The text those codes spell needs the widths.
    const auto shown = core::encode_text(*codes, "Ee");
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->widths.empty());

    const auto copy = font_with_widths(font, codes->owed);
    ASSERT_TRUE(copy);
    EXPECT_EQ(font.unparseResolved(), font_was);
    EXPECT_EQ(cid_font.unparseResolved(), cid_font_was);
    const auto again = font_codes_of(*copy);
    ASSERT_TRUE(again && again->own);
    EXPECT_TRUE(again->owed.empty());
    EXPECT_EQ(again->own, codes->own);

    // The page drawn by the copy, and the font left under a name of its own.
    fonts.replaceKey("/F5", q.makeIndirectObject(*copy));
    fonts.replaceKey("/F5a", font);
    write(q, dir / "widened.pdf");
    EXPECT_TRUE(testkit::qpdf_check_ok(dir / "lacking.pdf"));
    EXPECT_TRUE(testkit::qpdf_check_ok(dir / "widened.pdf"));
    expect_drawn_alike_outside(source, dir / "widened.pdf", {}, 596, 842, 0);
    expect_read_alike_but(source, dir / "widened.pdf", {});
    // Without the widths the text draws otherwise: the fixture shows the fault.
    const auto was = render_poppler(source, 1, dir.path()),
               lacking = render_poppler(dir / "lacking.pdf", 1, dir.path());
    ASSERT_TRUE(was && lacking);
    EXPECT_GT(differing_outside(*was, *lacking, {}, 596, 842, 0), 0);
  }
}

}  // namespace
}  // namespace quorvan::plan::test
