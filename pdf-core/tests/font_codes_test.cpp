// The codes of a page's simple font: given only where its dictionary says them plainly, and refused for any
// character the encoding has no code for.

#include <gtest/gtest.h>

#include <set>

#include <qpdf/QPDF.hh>

#include "pdf-core/editing/font_codes.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {

TEST(FontCodes, OnlyPlainFontsGiveCodesAndOnlyForTheirCharacters) {
  struct Case {
    const char* name;
    std::string font;
    std::string text;
    std::optional<std::string> codes;
  } cases[] = {
      {"a standard font without an encoding: ASCII", "<< /Subtype /Type1 /BaseFont /Helvetica >>", "Hi, 42!",
       "Hi, 42!"},
      {"Standard's quotes are typographic", "<< /Subtype /Type1 /BaseFont /Helvetica >>", "it's", std::nullopt},
      {"Standard has no accented letters at their Latin-1 codes", "<< /Subtype /Type1 /BaseFont /Times-Roman >>",
       "caf\xc3\xa9", std::nullopt},
      {"WinAnsi", "<< /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding >>",
       "caf\xc3\xa9 \xe2\x80\x93 \xe2\x82\xac", "caf\xe9 \x96 \x80"},
      {"MacRoman", "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /MacRomanEncoding >>", "\xc3\xa9", "\x8e"},
      {"a base encoding with differences elsewhere",
       "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [97 /b] >> "
       ">>",
       "cd", "cd"},
      {"a code that differences name anew",
       "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [97 /b] >> >>", "a", std::nullopt},
      {"Cyrillic in WinAnsi", "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", "\xd0\x96",
       std::nullopt},
      {"a line break", "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", "a\nb", std::nullopt},
      {"an embedded font",
       "<< /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding "
       "/FontDescriptor << /Flags 32 /FontFile2 1 0 R >> >>",
       "a", std::nullopt},
      {"a symbolic font",
       "<< /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding "
       "/FontDescriptor << /Flags 4 >> >>",
       "a", std::nullopt},
      {"a font read through /ToUnicode", "<< /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 1 0 R >>", "a",
       std::nullopt},
      {"a composite font", "<< /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H >>", "a", std::nullopt},
      {"a standard font of symbols", "<< /Subtype /Type1 /BaseFont /Symbol >>", "a", std::nullopt},
      {"a TrueType font without an encoding", "<< /Subtype /TrueType /BaseFont /Arial >>", "a", std::nullopt},
  };
  QPDF q;
  q.emptyPDF();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto codes = font_codes_of(QPDFObjectHandle::parse(&q, c.font));
    const auto shown = codes ? encode_text(*codes, c.text) : std::nullopt;
    EXPECT_EQ(shown ? std::optional(shown->runs) : std::nullopt,
              c.codes ? std::optional(std::vector{*c.codes}) : std::nullopt);
  }
}

// A TeX-made page's embedded subset of Computer Modern, read by its ToUnicode map: a character shows by its
// code only where the subset's program has the glyph, and a word space, which the font has none for, as a
// move between runs.
TEST(FontCodes, AnEmbeddedFontGivesCodesForTheGlyphsItsProgramDraws) {
  QPDF q;
  q.processFile(testkit::corpus("text-latex-4pages.pdf").c_str());
  QPDFObjectHandle page = q.getAllPages().front();
  auto font = page.getKey("/Resources").getKey("/Font").getKey("/F29");
  const auto codes = font_codes_of(font);
  ASSERT_TRUE(codes && codes->own);
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::vector<std::string>> runs;
  } cases[] = {
      {"letters of the subset", "Hello", std::vector<std::string>{"Hello"}},
      {"words apart by a move", "Hello here", std::vector<std::string>{"Hello", "here"}},
      // As PDFium's spaced writing of the words: a run of white space is one gap, none at the ends.
      {"a run of white space", "Hello  \there", std::vector<std::string>{"Hello", "here"}},
      {"white space at the ends", " Hello ", std::vector<std::string>{"Hello"}},
      // The map names every code of the font's encoding; the subset keeps the glyphs the file shows.
      {"a capital the map names and the subset lacks", "Bold", std::nullopt},
      {"a letter the map names and the subset lacks", "zebra", std::nullopt},
      {"a character the font has no code for", "\xd0\x96", std::nullopt},
      {"a line break", "a\nb", std::vector<std::string>{"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shown = encode_text(*codes, c.text);
    EXPECT_EQ(shown ? std::optional(shown->runs) : std::nullopt, c.runs);
    if (shown) {
      EXPECT_GT(shown->gap, 0);
    }
  }
}

// A Ghostscript-made page of TeX's fonts, embedded as CFF subsets without /ToUnicode: a character's code is
// the one readers read it by, through the base encoding the PDF names or the glyph /Differences names, where
// the subset's program draws the glyph and the font gives the code a width.
TEST(FontCodes, AnEmbeddedFontWithoutAMapGivesCodesByItsEncoding) {
  QPDF q;
  q.processFile(testkit::corpus("font-type1c-pdfa.pdf").c_str());
  QPDFObjectHandle page = q.getAllPages().front();
  QPDFObjectHandle fonts = page.getKey("/Resources").getKey("/Font");
  struct Case {
    const char* name;
    const char* font;
    std::string text;
    std::optional<std::vector<std::string>> runs;
  } cases[] = {
      {"WinAnsi: letters of the subset, words apart by a move", "/R7", "Cheery Tzars",
       std::vector<std::string>{"Cheery", "Tzars"}},
      {"WinAnsi: a letter the subset lacks", "/R7", "Tony", std::nullopt},
      {"WinAnsi: a letter below the font's first code", "/R7", "Crazy!", std::nullopt},
      {"a ligature by the glyph name /Differences gives", "/R11", "\xef\xac\x81nd",
       std::vector<std::string>{"\x1c"
                                "nd"}},
      {"the letters of the base encoding beside", "/R11", "fine, quiet.", std::vector<std::string>{"fine,", "quiet."}},
      {"a quote the subset lacks", "/R11", "Here\xe2\x80\x99s", std::nullopt},
      {"Cyrillic", "/R11", "\xd0\x96", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto codes = font_codes_of(fonts.getKey(c.font));
    ASSERT_TRUE(codes && codes->own);
    const auto shown = encode_text(*codes, c.text);
    EXPECT_EQ(shown ? std::optional(shown->runs) : std::nullopt, c.runs);
  }
}

// A Google Docs page's embedded subset of Arial, a composite TrueType font: a CID shows by its code only
// where the width /W (or /DW) gives it is the program's advance, as text written in it is laid out by that
// width.
TEST(FontCodes, ACompositeFontGivesCodesOnlyAtItsProgramsWidths) {
  struct Case {
    const char* name;
    std::optional<std::string> widths;  // the descendant's /W and /DW in place of its own
    std::string text;
    std::optional<std::vector<std::string>> runs;
    std::set<unsigned> owed = {};  // the CIDs shown whose width a copy of the font must add to /W
  } cases[] = {
      {"as written", std::nullopt, "Ee", std::vector<std::string>{std::string("\0\x28\0\x48", 4)}},
      {"/W gives a width off the advance", "<< /W [40 [600] 72 [556.15234]] /DW 0 >>", "e",
       std::vector<std::string>{std::string("\0\x48", 2)}},
      {"the CID /W gives off the advance", "<< /W [40 [600] 72 [556.15234]] /DW 0 >>", "E", std::nullopt},
      {"/DW where /W gives none: owed its width",
       "<< /W [40 [666.99219]] /DW 1000 >>",
       "e",
       std::vector<std::string>{std::string("\0\x48", 2)},
       {72}},
      {"/DW at the advance", "<< /W [40 [666.99219]] /DW 556 >>", "e",
       std::vector<std::string>{std::string("\0\x48", 2)}},
      {"one CID owed among those /W gives",
       "<< /W [40 [666.99219]] /DW 0 >>",
       "eEe",
       std::vector<std::string>{std::string("\0\x48\0\x28\0\x48", 6)},
       {72}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPDF q;
    q.processFile(testkit::corpus("font-type3-google-docs.pdf").c_str());
    QPDFObjectHandle page = q.getAllPages().front();
    QPDFObjectHandle font = page.getKey("/Resources").getKey("/Font").getKey("/F5");
    if (c.widths) {
      QPDFObjectHandle cid_font = font.getKey("/DescendantFonts").getArrayItem(0);
      QPDFObjectHandle given = QPDFObjectHandle::parse(*c.widths);
      for (const char* key : {"/W", "/DW"}) cid_font.replaceKey(key, given.getKey(key));
    }
    const auto codes = font_codes_of(font);
    ASSERT_TRUE(codes && codes->own);
    const auto shown = encode_text(*codes, c.text);
    EXPECT_EQ(shown ? std::optional(shown->runs) : std::nullopt, c.runs);
    std::set<unsigned> owed;
    if (shown)
      for (const auto& [cid, width] : shown->widths) {
        owed.insert(cid);
        EXPECT_NEAR(width, 556.152, 0.01) << cid;  // Arial's e
      }
    EXPECT_EQ(owed, c.owed);
  }
}

}  // namespace
}  // namespace quorvan::core
