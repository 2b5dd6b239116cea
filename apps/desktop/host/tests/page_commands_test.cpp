// Search, form fields, live edits and the redaction check, through the dispatcher.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "apps/desktop/host/dispatcher.h"
#include "apps/desktop/host/tests/dispatch_test.h"
#include "pdf-core/editing/object_box.h"
#include "pdf-core/reading/search.h"
#include "tests/kit/testkit.h"

namespace quorvan::host {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Adds a search shortcut to the shared fixture; opening files and checking answer kinds come from
// DispatchTest.
class PageCommands : public DispatchTest {
 protected:
  // The options travel as an array, not an object, so their order carries the meaning: match case
  // first, whole word second. The default limit is set well above what these small documents hold.
  json search(std::uint32_t id, const std::string& q, bool match_case, bool whole_word, std::uint64_t limit = 1000) {
    return ok("search_text", {{"docId", id}, {"query", q}, {"options", {match_case, whole_word}}, {"limit", limit}});
  }
};

// The text goes into a PDF string literal as it is, so a caller must escape brackets with a
// backslash, as the first search test does.
std::string one_line_page(const std::string& text, float x = 72, float y = 700) {
  testkit::TinyPage p;
  p.content = "BT /F1 12 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + text + ") Tj ET";
  return testkit::tiny_pdf({p});
}

TEST_F(PageCommands, SearchMatchesByTheRules) {
  const std::uint32_t id = open_bytes(one_line_page("aaaa a cat. \\(cat\\) cat_1 cats 1cat CAT"));
  auto count = [&](const std::string& q, bool mc, bool ww) { return search(id, q, mc, ww).size(); };
  // In "aaaa" the matches start at 0 and 2; the one at 1 would overlap the first.
  EXPECT_EQ(count("aa", true, false), 2u) << "matches do not overlap";
  // The underscore is no word character, so cat_1 counts as a whole word, while cats and 1cat do
  // not.
  EXPECT_EQ(count("cat", true, true), 3u) << "a cat. (cat) cat_1";
  EXPECT_EQ(count("cat", true, false), 5u);
  // The five lower-case hits and CAT.
  EXPECT_EQ(count("cat", false, false), 6u);
  // The three whole words above and CAT: the query's own case is ignored as well.
  EXPECT_EQ(count("CAT", false, true), 4u);
  EXPECT_EQ(count("  cat\t", true, true), 3u) << "the query is trimmed";
  // A query of nothing but spaces is answered with no hits, not with an error.
  EXPECT_EQ(count("   ", true, false), 0u);
  EXPECT_EQ(search(id, "cat", true, false, 0), json::array());
  EXPECT_EQ(search(id, "cat", true, false, 2).size(), 2u);

  json hit = search(id, "cats", true, false)[0];
  EXPECT_EQ(hit["page"], 0);
  EXPECT_EQ(hit["context"], "aaaa a cat. (cat) cat_1 cats 1cat CAT");
  EXPECT_GT(hit["x"].get<float>(), 72.0f);
  // y grows upward from the bottom of the page, as in PDF: the box starts near the baseline at
  // 700.
  EXPECT_NEAR(hit["y"].get<float>(), 700.0f, 4.0f);
  EXPECT_GT(hit["width"].get<float>(), 15.0f);
  EXPECT_LT(hit["width"].get<float>(), 30.0f);

  // The document is looked up even for a blank query, so a closed id is reported and not hidden
  // behind an empty list.
  EXPECT_EQ(error("search_text", {{"docId", 42}, {"query", " "}, {"options", {true, true}}, {"limit", 1}})["code"],
            "malformed");
}

TEST_F(PageCommands, SearchContextCarriesFortyCharactersEachSide) {
  const std::string x40(40, 'x'), x41(41, 'x');
  const std::uint32_t a = open_bytes(one_line_page(x40 + "Q" + x40));
  // Exactly forty characters on each side reach both ends of the line, so no ellipsis is added.
  EXPECT_EQ(search(a, "Q", true, false)[0]["context"], x40 + "Q" + x40);
  const std::uint32_t b = open_bytes(one_line_page(x41 + "Q" + x41));
  // With forty-one on each side one character is cut off at either end, and an ellipsis marks each
  // cut.
  EXPECT_EQ(search(b, "Q", true, false)[0]["context"], "\u2026" + x40 + "Q" + x40 + "\u2026");
  const std::uint32_t c = open_bytes(one_line_page("a   b Q c    d"));
  // Runs of spaces in the context shrink to one.
  EXPECT_EQ(search(c, "Q", true, false)[0]["context"], "a b Q c d");
}

TEST_F(PageCommands, SearchLooksOnlyInsideThePageRectangle) {
  testkit::TinyPage p;
  p.width = 300, p.height = 300;
  // Both words are in the content stream, but the page is 300 points wide and the second word
  // starts at x = 400.
  p.content = "BT /F1 12 Tf 20 20 Td (inside) Tj ET BT /F1 12 Tf 400 20 Td (outside) Tj ET";
  const std::uint32_t id = open_bytes(testkit::tiny_pdf({p}));
  EXPECT_EQ(search(id, "inside", true, false).size(), 1u);
  EXPECT_EQ(search(id, "outside", true, false).size(), 0u);
}

// Folding maps one character to one character. So U+0130 becomes a plain i without a combining
// dot, and ß stays as it is instead of turning into ss.
TEST_F(PageCommands, SearchFoldsCaseOfEveryScript) {
  EXPECT_EQ(core::fold_case(U'Д'), U'д');
  EXPECT_EQ(core::fold_case(U'Ё'), U'ё');
  EXPECT_EQ(core::fold_case(U'É'), U'é');
  EXPECT_EQ(core::fold_case(U'\u0130'), U'i');
  EXPECT_EQ(core::fold_case(U'ß'), U'ß');
  EXPECT_TRUE(core::is_word_char(U'é'));
  EXPECT_TRUE(core::is_word_char(U'ж'));
  // Digits of other scripts belong to words too; the underscore does not, which is what makes
  // cat_1 a whole-word hit above.
  EXPECT_TRUE(core::is_word_char(U'٣'));
  EXPECT_FALSE(core::is_word_char(U'_'));
  EXPECT_FALSE(core::is_word_char(U'\u00A0'));

  const std::uint32_t id = open(testkit::corpus("cyrillic-ugost2008-28p.pdf"));
  json folded = search(id, "аннотация", false, true, 5);
  ASSERT_FALSE(folded.empty());
  EXPECT_EQ(folded[0]["page"], 0);
  // The same lower-case query finds nothing once case matters, so the hit above came from folding.
  EXPECT_TRUE(search(id, "аннотация", true, true, 5).empty());
}

// Spans of pages, laid end to end, answer the whole document's hits; the limit holds within a span.
TEST_F(PageCommands, SearchInSpansOfPagesAddsUpToTheWholeSearch) {
  const std::uint32_t id = open(testkit::corpus("text-latex-4pages.pdf"));
  const json whole = search(id, "the", false, false);
  std::set<int> pages;
  for (const auto& h : whole) pages.insert(h["page"].get<int>());
  // With hits on fewer pages most spans would be empty and the joined result would prove little.
  ASSERT_GE(pages.size(), 3u) << "the fixture has the word on most pages";
  auto span = [&](std::uint64_t from, std::uint64_t count, std::uint64_t limit = 1000) {
    return ok("search_text", {{"docId", id},
                              {"query", "the"},
                              {"options", {false, false}},
                              {"limit", limit},
                              {"fromPage", from},
                              {"pageCount", count}});
  };
  json joined = json::array();
  // The spans are page 0, pages 1 and 2, and page 3, which together cover the four pages once.
  for (std::uint64_t from : {0u, 1u, 3u}) {
    const json part = span(from, from == 1 ? 2 : 1);
    for (const auto& h : part) {
      // Hits carry the page number within the document, not within the span. A span reaching too
      // far would repeat hits and break the comparison with whole.
      EXPECT_GE(h["page"].get<std::uint64_t>(), from);
      joined.push_back(h);
    }
  }
  EXPECT_EQ(joined, whole);
  // past the end, zero pages and a span running over the end
  EXPECT_EQ(span(4, 5), json::array());
  // A start far past the last page is an empty answer, not no_such_page.
  EXPECT_EQ(span(1u << 31, 1), json::array());
  EXPECT_EQ(span(0, 0), json::array());
  // A count running over the end is cut to the pages that exist.
  EXPECT_EQ(span(3, 1000), span(3, 1));
  const json two = span(1, 3, 2);
  ASSERT_EQ(two.size(), 2u);
  // Hits come in page order, so the number of hits on page 0 is the index of the first hit on page
  // 1 or later. The span must start there: hits on earlier pages do not use up its limit.
  EXPECT_EQ(two[0], joined[std::count_if(whole.begin(), whole.end(), [](const json& h) { return h["page"] == 0; })]);
}

// pdftotext is the judge: per page, as many whole-word hits as it prints words, each hit on one of them.
TEST_F(PageCommands, SearchAgreesWithPdftotext) {
  if (!testkit::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  const fs::path file = testkit::corpus("text-latex-4pages.pdf");
  const std::uint32_t id = open(file);
  const json hits = search(id, "information", false, true);
  ASSERT_FALSE(hits.empty());

  // The -bbox mode prints one page element per page with a word element for each word, and the
  // final dash sends it to standard output.
  const std::string xml = testkit::run_tool("pdftotext -bbox " + testkit::quote(file) + " -").out;
  const std::regex page_re("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">");
  const std::regex word_re(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  struct Box {
    double l, b, r, t;
  };
  std::vector<std::vector<Box>> words;  // per page, the words that are "information" with punctuation
  std::vector<double> heights;
  std::size_t pos = 0;
  // Each page's words are searched in the text between its own tag and the next closing tag, which
  // keeps the word lists in step with the page indexes.
  for (std::sregex_iterator it(xml.begin(), xml.end(), page_re), end; it != end; ++it) {
    heights.push_back(std::stod((*it)[2]));
    words.emplace_back();
    const std::size_t start = static_cast<std::size_t>(it->position());
    const std::size_t stop = xml.find("</page>", start);
    const std::string body = xml.substr(start, stop - start);
    for (std::sregex_iterator w(body.begin(), body.end(), word_re); w != end; ++w) {
      std::string text = (*w)[5];
      // The cast to unsigned char is required: tolower is undefined for negative values, which
      // bytes of UTF-8 text can be.
      for (auto& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // Lets punctuation and digits stand around the word, as in "(information),", but no other
      // Latin letter, so "informational" is left out.
      if (std::regex_search(text, std::regex("^[^a-z]*information[^a-z]*$"))) {
        // pdftotext measures y downward from the top, the hits upward from the bottom. On a page
        // 792 high, yMin 100 and yMax 112 become bottom 680 and top 692.
        const double h = heights.back();
        words.back().push_back(
            {std::stod((*w)[1]), h - std::stod((*w)[4]), std::stod((*w)[3]), h - std::stod((*w)[2])});
      }
    }
    pos = stop;
  }
  (void)pos;
  std::map<int, int> per_page;
  for (const auto& h : hits) {
    const int p = h["page"];
    ++per_page[p];
    // The centre of the hit is tested, not its edges, because the two programs may draw glyph
    // boxes a little differently.
    const double cx = h["x"].get<double>() + h["width"].get<double>() / 2;
    const double cy = h["y"].get<double>() + h["height"].get<double>() / 2;
    bool on_word = false;
    for (const auto& b : words.at(static_cast<std::size_t>(p))) on_word |= cx > b.l && cx < b.r && cy > b.b && cy < b.t;
    EXPECT_TRUE(on_word) << "hit on page " << p << " at " << cx << "," << cy << " is on no word \"information\"";
  }
  // operator[] gives 0 for a page without hits, so a page where pdftotext finds the word and the
  // search does not fails as well.
  for (std::size_t p = 0; p < words.size(); ++p) EXPECT_EQ(per_page[static_cast<int>(p)], words[p].size()) << p;
}

std::string forms_pdf() {
  // One empty form, object 14, serves as the picture of every appearance state; the tests need the
  // names of the states, not their drawing.
  const std::string ap = "14 0 R";
  // Objects are numbered by their place in this list, so an entry added in the middle would break
  // every reference after it. The flags 4098 of notes are 4096 (multiline) plus 2 (required);
  // cb_no_state carries the 4096 on a button, where it must not count as multiline.
  return testkit::pdf_of_objects({
      /* 1 */
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 13 0 R 15 0 R 16 0 R 18 0 R "
      "21 0 R] >> >>",
      /* 2 */ "<< /Type /Pages /Kids [3 0 R 17 0 R 4 0 R] /Count 3 >>",
      /* 3 */
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [10 20 612 792] "
      "/Annots [5 0 R 6 0 R 10 0 R 11 0 R 12 0 R 15 0 R 16 0 R 19 0 R] >>",
      /* 4 */ "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [8 0 R 9 0 R 13 0 R 18 0 R 20 0 R] >>",
      /* 5 */
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (cb_on) /Rect [110 220 210 240] /P 3 0 R /V /Yes /AS /Yes "
      "/AP << /N << /Yes " +
          ap + " /Off " + ap + " >> >> >>",
      /* 6 */
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (cb_off) /Rect [50 50 60 60] /P 3 0 R /V /Yes /AS /Off "
      "/AP << /N << /Yes " +
          ap + " /Off " + ap + " >> >> >>",
      /* 7 */ "<< /FT /Btn /Ff 49152 /T (grp) /V /b /Kids [10 0 R 11 0 R 12 0 R] >>",
      /* 8 */ "<< /Type /Annot /Subtype /Widget /FT /Tx /T (notes) /Ff 4098 /V () /Rect [300 400 200 380] /P 4 0 R >>",
      /* 9 */ "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 49152 /T (lonely) /Rect [0 0 10 10] /P 4 0 R >>",
      /* 10 */
      "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [100 100 110 110] /P 3 0 R /AS /Off "
      "/AP << /N << /a " +
          ap + " /Off " + ap + " >> >> >>",
      /* 11 */
      "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [120 100 130 110] /P 3 0 R /AS /b "
      "/AP << /N << /b " +
          ap + " /Off " + ap + " >> >> >>",
      /* 12 */
      "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [140 100 150 110] /P 3 0 R /AS /Off "
      "/AP << /N << /c " +
          ap + " /Off " + ap + " >> >> >>",
      /* 13 */
      "<< /Type /Annot /Subtype /Widget /FT /Ch /T (pick) /Ff 2097152 /Opt [(A) (B) (C)] /V [(B) (C)] /I [1 2] "
      "/Rect [10 10 90 60] /P 4 0 R >>",
      /* 14 */ testkit::pdf_stream("", "/Type /XObject /Subtype /Form /BBox [0 0 10 10]"),
      /* 15 */
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (cb_named_on) /Rect [70 50 80 60] /P 3 0 R /V /On /AS /On "
      "/AP << /N << /On " +
          ap + " /Off " + ap + " >> >> >>",
      /* 16 */
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (cb_no_state) /Ff 4096 /V /Yes /Rect [90 50 100 60] /P 3 0 R >>",
      /* 17 */ "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
      /* 18 */
      "<< /Type /Annot /Subtype /Widget /FT /Ch /T (combo_none) /Ff 131072 /Opt [(x) (y)] /Rect [10 70 90 90] "
      "/P 4 0 R >>",
      /* 19 */ "<< /Type /Annot /Subtype /Widget /Parent 21 0 R /Rect [300 300 400 320] /P 3 0 R >>",
      /* 20 */ "<< /Type /Annot /Subtype /Widget /Parent 21 0 R /Rect [300 300 400 320] /P 4 0 R >>",
      /* 21 */ "<< /FT /Tx /T (shared) /V (twice) /Kids [19 0 R 20 0 R] >>",
  });
}

TEST_F(PageCommands, FormFieldsReadEveryWidget) {
  const std::uint32_t id = open_bytes(forms_pdf());
  json fields = ok("form_fields", {{"docId", id}});
  // Eight widgets on the first page, none on the second and five on the third. The order is that
  // of the pages' annotation lists, not of the form's field list, and the indexes below depend on
  // it.
  ASSERT_EQ(fields.size(), 13u) << fields.dump(1);

  // Keys in their order, numbers as floats, the crop box's corner as the origin.
  const std::string body = call("form_fields", {{"docId", id}}).body;
  // The first entry contains no nested object, so its text ends at the first closing brace. Its
  // rectangle [110 220 210 240] less the crop corner (10, 20) gives x 100, y 200, width 100 and
  // height 20.
  EXPECT_EQ(body.substr(0, body.find('}') + 1),
            R"([{"name":"cb_on","required":false,"kind":"checkbox","page":0,"x":100.0,"y":200.0,)"
            R"("width":100.0,"height":20.0,"value":"да","options":[],"readOnly":false,"multiline":false})");
  EXPECT_EQ(fields[1]["value"], "") << "appearance state Off wins over the value Yes";
  EXPECT_EQ(fields[2]["name"], "grp");
  EXPECT_EQ(fields[2]["kind"], "radio");
  // Each button of the group carries the group's export names and the chosen one.
  for (std::size_t i : {std::size_t{2}, std::size_t{3}, std::size_t{4}}) {
    // The value b stands in the parent field and the export names come from the three buttons' own
    // appearances, so each entry needs both the parent and its siblings.
    EXPECT_EQ(fields[i]["value"], "b") << i;
    EXPECT_EQ(fields[i]["options"], json::array({"a", "b", "c"})) << i;
  }
  EXPECT_EQ(fields[5]["name"], "cb_named_on");
  EXPECT_EQ(fields[5]["value"], "да") << "an on-state of another name than Yes is on as drawn";
  EXPECT_EQ(fields[6]["name"], "cb_no_state");
  EXPECT_EQ(fields[6]["value"], "да") << "no appearance state: the value Yes is on";
  EXPECT_EQ(fields[6]["multiline"], false) << "the multiline flag counts for text fields only";
  // The empty page between is walked and has nothing; the last page follows.
  const json& notes = fields[8];
  EXPECT_EQ(notes["name"], "notes");
  EXPECT_EQ(notes["kind"], "text");
  // Pages are counted from 0 in the order of the page tree, where object 4 is third.
  EXPECT_EQ(notes["page"], 2);
  EXPECT_EQ(notes["value"], "") << "an empty text field answers the empty text, not null";
  EXPECT_EQ(notes["multiline"], true);
  EXPECT_EQ(notes["required"], true);
  EXPECT_EQ(notes["readOnly"], false);
  EXPECT_EQ(notes["x"], 200.0) << "corners stored swapped: the lesser x";
  EXPECT_EQ(notes["y"], 380.0);
  EXPECT_EQ(notes["width"], 100.0);
  EXPECT_EQ(notes["height"], 20.0);
  EXPECT_EQ(fields[9]["name"], "lonely");
  EXPECT_EQ(fields[9]["value"], "") << "a radio button with neither state nor value is off";
  EXPECT_EQ(fields[10]["kind"], "listBox");
  // Two options are selected in the file, B and C; the answer carries the first.
  EXPECT_EQ(fields[10]["value"], "B");
  EXPECT_EQ(fields[10]["options"], json::array({"A", "B", "C"}));
  EXPECT_EQ(fields[11]["kind"], "comboBox");
  // A choice with nothing selected is null, while an empty text field is the empty text: the two
  // must stay apart.
  EXPECT_EQ(fields[11]["value"], nullptr) << "nothing selected";
  EXPECT_EQ(fields[11]["options"], json::array({"x", "y"}));
  // One field shown on the first and the last page: an entry per widget, in page order.
  for (std::size_t i : {std::size_t{7}, std::size_t{12}}) {
    EXPECT_EQ(fields[i]["name"], "shared") << i;
    EXPECT_EQ(fields[i]["value"], "twice") << i;
  }
  EXPECT_EQ(fields[7]["page"], 0);
  // Both widgets have the same rectangle at x = 300. The first page's crop box takes 10 off; the
  // last page has no crop box.
  EXPECT_EQ(fields[7]["x"], 290.0);
  EXPECT_EQ(fields[12]["page"], 2);
  EXPECT_EQ(fields[12]["x"], 300.0);

  const std::uint32_t plain = open_bytes(one_line_page("no form"));
  // A document without a form is an empty list, not an error.
  EXPECT_EQ(ok("form_fields", {{"docId", plain}}), json::array());
  EXPECT_EQ(error("form_fields", {{"docId", 77}}),
            (json{{"code", "malformed"}, {"message", "файл повреждён или не является PDF: документ 77 уже закрыт"}}));
}

// qpdf is the judge: every widget it lists, with its name, page, kind and value.
TEST_F(PageCommands, FormFieldsAgreeWithQpdf) {
  if (!testkit::tool_available("qpdf")) GTEST_SKIP() << "qpdf missing";
  for (const char* name : {"form-all-field-types.pdf", "form-filled-values-3p.pdf"}) {
    const fs::path file = testkit::corpus(name);
    const json ours = ok("form_fields", {{"docId", open(file)}});
    const json theirs = json::parse(
        testkit::run_tool("qpdf --json --json-key=acroform " + testkit::quote(file)).out)["acroform"]["fields"];
    // Multisets, because the order of the two lists may differ while a widget listed twice must
    // still count twice.
    std::multiset<std::string> expected, got;
    for (const auto& f : theirs) {
      // The choice kind stands for both combo and list boxes, so ours are folded into it below and
      // compared by their options instead of their value.
      std::string kind = f["ischeckbox"].get<bool>()      ? "checkbox"
                         : f["isradiobutton"].get<bool>() ? "radio"
                         : f["fieldtype"] == "/Tx"        ? "text"
                                                          : "choice";
      std::string value;
      const std::string state = f["annotation"]["appearancestate"];
      if (kind == "checkbox") {
        value = !state.empty() && state != "/Off" ? "да" : "";  // any readable state but Off is on
      } else if (kind == "radio") {
        const std::string v = f["value"].is_string() ? f["value"].get<std::string>() : "";
        // A name is written with a leading slash, which is dropped: "/b" becomes "b".
        value = v.empty() || v == "/Off" ? "" : v.substr(1);  // the group's chosen name
      } else if (kind == "text") {
        value = f["value"].get<std::string>().substr(2);  // "u:" prefix
      } else {
        value = json(f["choices"]).dump();
      }
      // qpdf counts pages from 1, the command from 0.
      expected.insert(f["fullname"].get<std::string>() + "|" + std::to_string(f["pageposfrom1"].get<int>() - 1) + "|" +
                      kind + "|" + value);
    }
    for (const auto& f : ours) {
      std::string kind = f["kind"];
      std::string value;
      if (kind == "comboBox" || kind == "listBox") {
        kind = "choice";
        value = f["options"].dump();
      } else {
        // A null is spelled out, so that it cannot pass for an empty value in the comparison.
        value = f["value"].is_null() ? "null" : f["value"].get<std::string>();
      }
      got.insert(f["name"].get<std::string>() + "|" + std::to_string(f["page"].get<int>()) + "|" + kind + "|" + value);
    }
    EXPECT_EQ(got, expected) << name;
  }
}

// A page with a path (object 0) and a text (object 1).
std::string edit_page() {
  testkit::TinyPage p;
  p.content = "0 0 1 rg 100 100 50 20 re f BT /F1 12 Tf 72 700 Td (Hello) Tj ET";
  return testkit::tiny_pdf({p});
}

// Reads the box from the open document itself, so an edit is judged by its effect and not by what
// the command answered.
core::ObjectBox box_of(core::OwnedDocument& doc, int page_index, int object) {
  return core::object_box_of(doc, static_cast<std::uint32_t>(page_index), static_cast<std::uint32_t>(object)).value();
}

TEST_F(PageCommands, LiveEditsChangeTheOpenDocument) {
  const std::uint32_t id = open_bytes(edit_page());
  // The same object the commands work on, so its edit mark and page cache can be watched between
  // calls.
  core::OwnedDocument& doc = *state.registry.get(id).value();
  auto edit = [&](int object, const json& op) {
    return call("edit_object", {{"docId", id}, {"page", 0}, {"object", object}, {"op", op}});
  };
  // Drawing the page first puts it in the cache; without that, the check that an edit empties the
  // cache would pass for no reason.
  ASSERT_EQ(call("render_page", {{"docId", id}, {"index", 0}, {"width", 40}}).kind, Answer::Kind::Raw);
  ASSERT_EQ(core::cached_page_count(doc), 1u);

  Answer moved = edit(0, {{"kind", "move"}, {"dx", 10}, {"dy", -5}});
  EXPECT_EQ(moved.body, "null");
  EXPECT_TRUE(core::is_live_edited(doc));
  EXPECT_EQ(core::cached_page_count(doc), 0u);
  // The rectangle was drawn at (100, 100), so moving it by (10, -5) leaves its corner at (110,
  // 95).
  EXPECT_NEAR(box_of(doc, 0, 0).min_x, 110, 0.01);
  EXPECT_NEAR(box_of(doc, 0, 0).min_y, 95, 0.01);

  EXPECT_EQ(edit(0, {{"kind", "setHidden"}, {"hidden", true}}).body, "null");
  EXPECT_EQ(edit(0, {{"kind", "setHidden"}, {"hidden", true}}).body, "null");
  // Hiding shifts the object up by 100000 points each time: 95 + 2 * 100000 = 200095. Showing
  // takes one shift back, so every hide needs its own show.
  EXPECT_NEAR(box_of(doc, 0, 0).min_y, 200095, 0.5) << "hidden twice is moved twice";
  edit(0, {{"kind", "setHidden"}, {"hidden", false}});
  EXPECT_NEAR(box_of(doc, 0, 0).min_y, 100095, 0.5);

  EXPECT_EQ(edit(0, {{"kind", "resize"}, {"width", 100}, {"height", 40}}).body, "null");
  // The drawn rectangle is 50 wide, so the resize doubles it, even while it is still shifted off
  // the page.
  EXPECT_NEAR(box_of(doc, 0, 0).width(), 100, 0.01);

  const std::string malformed = "файл повреждён или не является PDF: ";
  // The page has objects 0 and 1, so index 2 is the first one missing.
  EXPECT_EQ(json::parse(edit(2, {{"kind", "move"}, {"dx", 1}, {"dy", 1}}).body),
            (json{{"code", "malformed"}, {"message", malformed + "на странице нет объекта 2"}}));
  // Object 0 is the rectangle, and text can be set on text objects alone.
  EXPECT_EQ(json::parse(edit(0, {{"kind", "setText"}, {"text", "x"}}).body)["message"],
            malformed + "менять содержимое можно только у текстового объекта");
  // One zero side is enough to refuse the resize, although the height is good.
  EXPECT_EQ(json::parse(edit(0, {{"kind", "resize"}, {"width", 0}, {"height", 1}}).body)["message"],
            malformed + "размер должен быть больше нуля");
  EXPECT_EQ(edit(1, {{"kind", "setText"}, {"text", "World"}}).body, "null");
  EXPECT_EQ(
      json::parse(call("edit_object",
                       {{"docId", id}, {"page", 3}, {"object", 0}, {"op", {{"kind", "move"}, {"dx", 0}, {"dy", 0}}}})
                      .body),
      (json{{"code", "no_such_page"}, {"message", "страница 3 не существует (в документе 1)"}}));
}

TEST_F(PageCommands, LiveEditsRefuseType3PagesEveryTime) {
  const std::uint32_t id = open(testkit::corpus("font-type3-google-docs.pdf"));
  // The second round checks that a refusal leaves nothing behind that would let the same edit
  // through later.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The operation is given here as an array, name first and then dx and dy. It is read like the
    // object form, since the answer is an error about the page and not a refusal of the arguments.
    json e = error("edit_object", {{"docId", id}, {"page", 0}, {"object", 0}, {"op", {"move", 1, 1}}});
    EXPECT_EQ(e["code"], "unsupported") << attempt;
    EXPECT_NE(e["message"].get<std::string>().find("шрифтом Type3"), std::string::npos) << e;
  }
  // Refused edits must not count the page as edited.
  EXPECT_EQ(core::edited_page_count(*state.registry.get(id).value()), 0u);
}

// A form XObject with text at (10, 10) in its own space, placed at (100, 500); and top-level text.
std::string redaction_pdf() {
  // The form's box is 200 x 50, so on the page it covers x 100 to 300 and y 500 to 550, and its
  // text starts at (110, 510). The cover rectangles in the test below are chosen around these
  // numbers.
  return testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R "
      "/Resources << /XObject << /Fm1 5 0 R >> /Font << /F1 6 0 R >> >> >>",
      testkit::pdf_stream("q 1 0 0 1 100 500 cm /Fm1 Do Q BT /F1 12 Tf 300 100 Td (Top) Tj ET"),
      testkit::pdf_stream("BT /F1 12 Tf 10 10 Td (Hidden) Tj ET",
                          "/Type /XObject /Subtype /Form /BBox [0 0 200 50] /Resources << /Font << /F1 6 0 R >> >>"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  });
}

TEST_F(PageCommands, RedactionIsBlockedByTextInsideAFormThatTheCoverCuts) {
  const std::uint32_t id = open_bytes(redaction_pdf());
  // Takes corners in points and sends fractions of the 600 x 800 page, as the command expects: x
  // 105 becomes 0.175. y runs upward from the bottom, otherwise the first cover would miss the
  // form.
  auto blocked = [&](float x0, float y0, float x1, float y1) {
    return call("redaction_blocked", {{"docId", id},
                                      {"page", 0},
                                      {"x", x0 / 600},
                                      {"y", y0 / 800},
                                      {"width", (x1 - x0) / 600},
                                      {"height", (y1 - y0) / 800}})
        .body;
  };
  // The cover takes in the start of the text but ends at x = 140, while the form goes on to 300.
  // The next three covers each lack one of the conditions: text of the form underneath, a form cut
  // in part, or a form at all.
  EXPECT_EQ(blocked(105, 505, 140, 530), "true") << "over the form's text, cutting the form";
  EXPECT_EQ(blocked(250, 505, 290, 540), "false") << "cutting the form away from its text";
  EXPECT_EQ(blocked(50, 450, 350, 600), "false") << "the whole form lies under the cover";
  EXPECT_EQ(blocked(290, 90, 340, 120), "false") << "top-level text is not in a form";
  // The document has one page, so even a cover over the whole of page 1 is answered with the page
  // error.
  EXPECT_EQ(
      error("redaction_blocked", {{"docId", id}, {"page", 1}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}})["code"],
      "no_such_page");
}

}  // namespace
}  // namespace quorvan::host
