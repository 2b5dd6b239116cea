/*
 * Checks document_fonts_of and font_repertoire_of in two ways. Small PDFs assembled in memory,
 * with fonts, page contents and a form chosen per case, are opened and both results compared as
 * exact JSON text, so order counts too. A second test counts text page loads with a probe and
 * looks at the document's page cache after the calls. The last test runs over corpus files and
 * holds the font list against what the pdffonts tool prints, after both sides' names have lost
 * their subset tags.
 */
#include "pdf-core/document/owned_document.h"
#include "pdf-core/fonts/document_fonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "base/json/json_write.h"
#include "pdf-core/reading/objects.h"
#include "pdf-core/tests/reading_pdf.h"

namespace quorvan::core {
namespace {
using namespace reading_test;

class DocumentFonts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }
};

// Placeholders are needed because the shared objects get their numbers only once the builder has
// added them.
struct FontDef {
  std::string resource;  // /F1 ...
  std::string dict;      // the font dictionary; "{cmap}" and "{glyph}" stand for the shared ToUnicode map
                         // and Type3 glyph procedure
};

// Pages with their own contents sharing the fonts `fonts`, and a form /Fm holding text in /Z1.
std::string fonts_pdf(const std::vector<std::string>& contents, const std::vector<FontDef>& fonts) {
  // "a" reads as б, "b" as а, "t" as a tab and "n" as a line feed; other codes as themselves.
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def 1 begincodespacerange "
      "<00> <FF> endcodespacerange 4 beginbfchar <61> <0431> <62> <0430> <74> <0009> <6E> <000A> endbfchar "
      "1 beginbfrange <20> <60> <0020> endbfrange endcmap CMapName currentdict /CMap defineresource pop end end";
  PdfBuilder b;
  // The page tree must be the second object reserved: the pages and the catalog refer to it by the
  // literal "2 0 R", so an object added before it would break those links.
  const int catalog = b.reserve(), pages = b.reserve();
  const int map = b.add(PdfBuilder::stream(cmap));
  const int glyph = b.add(PdfBuilder::stream("600 0 0 0 500 700 d1 0 0 500 700 re f"));
  std::string resources = "/Font << ";
  for (const auto& f : fonts) {
    std::string dict = f.dict;
    // At most one "{cmap}" is replaced, while "{glyph}" is replaced until none is left, since the
    // Type3 font names the glyph procedure three times.
    if (auto at = dict.find("{cmap}"); at != std::string::npos) dict.replace(at, 6, PdfBuilder::ref(map));
    for (std::size_t at; (at = dict.find("{glyph}")) != std::string::npos;) dict.replace(at, 7, PdfBuilder::ref(glyph));
    resources += f.resource + " " + PdfBuilder::ref(b.add(dict)) + " ";
  }
  // This font is reachable only through the form's own resources, so its name in a result would
  // show that form content had been read.
  const int hidden = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /OnlyInAForm >>");
  const int form = b.add(PdfBuilder::stream("BT /Z1 10 Tf 5 5 Td (form) Tj ET",
                                            "/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /Font << "
                                            "/Z1 " +
                                                PdfBuilder::ref(hidden) + " >> >>"));
  // Each page gets the same resources with all the fonts, used or not. A result that lists only
  // some of them therefore depends on the text shown, not on the resource dictionary.
  resources += ">> /XObject << /Fm " + PdfBuilder::ref(form) + " >>";
  std::string kids;
  for (const auto& c : contents) {
    const int content = b.add(PdfBuilder::stream(c));
    kids += PdfBuilder::ref(b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << " + resources +
                                  " >> /Contents " + PdfBuilder::ref(content) + " >>")) +
            " ";
  }
  b.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>");
  b.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
  return b.build(catalog);
}

// No font descriptor or font file is given, which is why the cases expect "embedded" to be false.
std::string type1(const std::string& base, bool cmap = false) {
  return "<< /Type /Font /Subtype /Type1 /BaseFont /" + base + (cmap ? " /ToUnicode {cmap}" : "") + " >>";
}

// Codes 97 to 99 map to the glyphs a, b and c, and there is no BaseFont, so text in this font has
// no font name to report.
const std::string kType3 =
    "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
    "/CharProcs << /a {glyph} /b {glyph} /c {glyph} >> /Encoding << /Type /Encoding /Differences [97 /a /b /c] >> "
    "/FirstChar 97 "
    "/LastChar 99 /Widths [600 600 600] /Resources << >> >>";

// The text goes into a PDF literal string unescaped, so it must not hold backslashes or unbalanced
// parentheses.
std::string show(const std::string& font, const std::string& text, int y = 700) {
  return "BT " + font + " 12 Tf 72 " + std::to_string(y) + " Td (" + text + ") Tj ET\n";
}

TEST_F(DocumentFonts, NamesAndRepertoires) {
  const std::vector<FontDef> fonts = {
      {"/S1", type1("ABCDEF+Arial", true)},
      {"/S2", type1("GHIJKL+Arial", true)},
      {"/Z", type1("Zeta")},
      {"/L", type1("alpha")},
      {"/T3", kType3},
      {"/C", type1("Controls", true)},
  };
  // In the first case "bab" reads as "аба" through the map and "CAB" as itself; merged under Arial
  // without duplicates and in code point order they give "ABCаб".
  struct Case {
    const char* what;
    std::vector<std::string> pages;
    std::uint32_t max_pages;
    std::string fonts;
    std::string repertoire;
  } cases[] = {
      {"two subsets of one family: two fonts, one repertoire",
       {show("/S1", "bab"), show("/S2", "CAB", 600)},
       10,
       R"([{"name":"ABCDEF+Arial","embedded":false},{"name":"GHIJKL+Arial","embedded":false}])",
       R"({"Arial":"ABCаб"})"},
      {"names in byte order: capitals first",
       {show("/L", "x") + show("/Z", "y", 600)},
       10,
       R"([{"name":"Zeta","embedded":false},{"name":"alpha","embedded":false}])",
       R"({"Zeta":"y","alpha":"x"})"},
      {"Type3 text: no font, the empty name in the repertoire", {show("/T3", "abc")}, 10, "[]", R"({"":"abc"})"},
      {"tabs and line feeds are left out, the space is not",
       {show("/C", "AtBn C")},
       10,
       R"([{"name":"Controls","embedded":false}])",
       R"({"Controls":" ABC"})"},
      {"text inside a form is not looked at",
       {"q /Fm Do Q\n" + show("/Z", "z")},
       10,
       R"([{"name":"Zeta","embedded":false}])",
       R"({"Zeta":"z"})"},
      {"only the first pages",
       {show("/Z", "z"), show("/L", "l")},
       1,
       R"([{"name":"Zeta","embedded":false}])",
       R"({"Zeta":"z"})"},
      {"no page at all", {show("/Z", "z")}, 0, "[]", "{}"},
      {"an object with only control characters still names its font",
       {show("/C", "tn")},
       10,
       R"([{"name":"Controls","embedded":false}])",
       R"({"Controls":""})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = open_bytes(fonts_pdf(c.pages, fonts));
    ASSERT_TRUE(doc);
    EXPECT_EQ(json::to_text(document_fonts_of(*doc, c.max_pages)), c.fonts);
    EXPECT_EQ(json::to_text(font_repertoire_of(*doc, c.max_pages)), c.repertoire);
  }
}

// Each page holds 30 text objects, so three loads mean one per page, where one per object would
// make 90.
TEST_F(DocumentFonts, PagesAreLoadedForTheCallAndTextPagesTriedOncePerPage) {
  std::vector<std::string> pages;
  for (int p = 0; p < 3; ++p) {
    std::string content;
    // The lowest line lies at 700 - 29 * 12 = 352, still inside the page.
    for (int i = 0; i < 30; ++i) content += show("/Z", "word", 700 - i * 12);
    pages.push_back(content);
  }
  auto doc = open_bytes(fonts_pdf(pages, {{"/Z", type1("Zeta")}}));
  ASSERT_TRUE(doc);
  {
    // With this probe the font keeps its entry but gets no characters, and the count shows that a
    // page is not tried again for its other objects. The block ends this probe before the next one
    // starts.
    TextPageProbe probe(true);
    EXPECT_EQ(json::to_text(font_repertoire_of(*doc, 100)), R"({"Zeta":""})");
    EXPECT_EQ(probe.loads(), 3);
  }
  // The same document now yields the letters of "word" sorted, so the empty result before was not
  // kept.
  TextPageProbe probe(false);
  EXPECT_EQ(json::to_text(font_repertoire_of(*doc, 100)), R"({"Zeta":"dorw"})");
  EXPECT_EQ(probe.loads(), 3);
  EXPECT_TRUE(doc->page_cache.empty());
}

// pdffonts' fonts of the first `pages` pages, by name without subset tag, with the embedded flags seen
// under that name; unnamed (Type3) ones left out.
std::map<std::string, std::set<bool>> pdffonts(const std::string& file, int pages) {
  auto r = testkit::run_tool("pdffonts -l " + std::to_string(pages) + " " + testkit::quote(testkit::corpus(file)) +
                             " 2>/dev/null");
  std::map<std::string, std::set<bool>> out;
  std::istringstream in(r.out);
  std::string line;
  // The first two lines are the column titles and the dashes under them.
  std::getline(in, line);
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (w.size() < 6 || w[0] == "[none]") continue;
    // Counted from the end, because the type may be two words, as in "CID TrueType". A row ending
    // "yes yes no 12 0" has the embedded flag fifth from the end; with "[none]" as the object ID,
    // one word instead of two, it is fourth.
    const std::size_t emb = w.back() == "[none]" ? w.size() - 4 : w.size() - 5;
    // pdffonts names a composite font by its dictionary, whose name adds the character map's.
    std::string name = strip_subset_prefix(w[0]);
    for (const char* map : {"-Identity-H", "-Identity-V"}) {
      if (name.ends_with(map)) name.resize(name.size() - std::strlen(map));
    }
    // Several subsets can share one stripped name and differ in embedding, so both flags may be
    // kept.
    out[name].insert(w[emb] == "yes");
  }
  return out;
}

TEST_F(DocumentFonts, CorpusFontsAgreeWithPdffonts) {
  if (!testkit::tool_available("pdffonts")) GTEST_SKIP() << "pdffonts missing";
  constexpr int kPages = 3;
  int same_set = 0, with_fonts = 0;
  for (const auto& file : openable_corpus()) {
    SCOPED_TRACE(file);
    auto doc = open_corpus(file);
    ASSERT_TRUE(doc);
    const auto ours = document_fonts_of(*doc, kPages);
    // pdffonts lists every font of the pages' resources, also those only forms or annotations use. PDFium
    // names an embedded font as its program does, mostly without the subset tag pdffonts shows.
    const auto tool = pdffonts(file, kPages);
    std::set<std::string> mine;
    for (const auto& f : ours) {
      const std::string name = strip_subset_prefix(f.name);
      mine.insert(name);
      // Stops here on a missing name, since at() below would throw.
      ASSERT_TRUE(tool.count(name)) << f.name;
      EXPECT_TRUE(tool.at(name).count(f.embedded)) << f.name;
    }
    // Strictly less means sorted and without duplicate names.
    for (std::size_t i = 1; i < ours.size(); ++i) EXPECT_LT(ours[i - 1].name, ours[i].name);
    std::set<std::string> listed;
    for (const auto& [name, flags] : tool) listed.insert(name);
    with_fonts += !ours.empty();
    // Files without fonts are not counted, as two empty sets would match trivially.
    same_set += !ours.empty() && mine == listed;
  }
  // Without these minimums an empty font list for each file would pass the checks above.
  EXPECT_GT(with_fonts, 25);
  EXPECT_GT(same_set, 15);
}

}  // namespace
}  // namespace quorvan::core
