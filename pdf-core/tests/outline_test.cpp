#include "pdf-core/reading/outline.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/json/json_write.h"
#include "pdf-core/reading/reading_text.h"
#include "pdf-core/tests/reading_pdf.h"

namespace quorvan::core {
namespace {
using namespace reading_test;

class Outline : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }
};

// One bookmark of a hand-made outline: its title (PDF string text as written), and raw entries for
// its links and destination. Object numbers are given by the test.
struct Mark {
  int number;
  std::string title;  // written as (title)
  std::string links;  // /First, /Next ... as raw text
  std::string dest;   // /Dest or /A entry as raw text
};

// A three-page document whose catalog's /Outlines names `first`; the marks become their objects.
std::string with_outline(const std::vector<Mark>& marks, int first, int reserve_to = 0) {
  SimpleDoc d({"", "", ""});
  const int outlines = d.b.reserve();
  int highest = outlines;
  for (const auto& m : marks) highest = std::max(highest, m.number);
  highest = std::max(highest, reserve_to);
  while (d.b.add("null") < highest) {
  }
  d.b.set(outlines, "<< /Type /Outlines /First " + PdfBuilder::ref(first) + " >>");
  for (const auto& m : marks) {
    d.b.set(m.number,
            "<< /Title (" + m.title + ") /Parent " + PdfBuilder::ref(outlines) + " " + m.links + " " + m.dest + " >>");
  }
  return d.build("/Outlines " + PdfBuilder::ref(outlines));
}

// The first free object number after a SimpleDoc of three pages and its /Outlines dictionary.
constexpr int kFirstMark = 4 + 2 * 3 + 1;

std::string page_dest(const SimpleDoc& shape, int page) {
  return "/Dest [" + PdfBuilder::ref(shape.page_objects.at(page)) + " /Fit]";
}

// A SimpleDoc of three pages only to know its page object numbers (they do not depend on the rest).
const SimpleDoc& three_pages() {
  static const SimpleDoc d({"", "", ""});
  return d;
}

std::string link(const char* key, int n) { return std::string("/") + key + " " + PdfBuilder::ref(n) + " "; }

TEST_F(Outline, EntriesKeepTheirTitlesPagesAndDepths) {
  const int a = kFirstMark, b = a + 1, c = a + 2, d = a + 3, e = a + 4, f = a + 5;
  const auto& shape = three_pages();
  auto doc = open_bytes(with_outline(
      {
          {a, "  Spaced title ", link("First", b) + link("Next", d), page_dest(shape, 1)},
          {b, "Child", link("Next", c), page_dest(shape, 2)},
          {c, "No destination", "", ""},
          // Blank title: not listed, its child still is, one level deeper.
          {d, " \\t ", link("First", e) + link("Next", f), page_dest(shape, 0)},
          {e, "Under a blank one", "", "/Dest [999 0 R /Fit]"},
          {f, "Action to the third page", "",
           "/A << /S /GoTo /D [" + PdfBuilder::ref(shape.page_objects[2]) + " /XYZ 0 0 0] >>"},
      },
      a));
  ASSERT_TRUE(doc);
  EXPECT_EQ(json::to_text(document_outline_of(*doc)),
            R"([{"title":"  Spaced title ","page":1,"depth":0},{"title":"Child","page":2,"depth":1},)"
            R"({"title":"No destination","depth":1},{"title":"Under a blank one","depth":1},)"
            R"({"title":"Action to the third page","page":2,"depth":0}])");
}

TEST_F(Outline, DocumentWithoutOutlineAnswersAnEmptyList) {
  auto doc = open_bytes(SimpleDoc({""}).build());
  ASSERT_TRUE(doc);
  EXPECT_TRUE(document_outline_of(*doc).empty());
}

TEST_F(Outline, HostileStructuresEndWithinTheLimits) {
  const int a = kFirstMark, b = a + 1, c = a + 2, d = a + 3, e = a + 4;
  struct Case {
    const char* what;
    std::vector<Mark> marks;
    std::size_t entries;
    std::uint64_t deepest;
  } cases[] = {
      {"sibling chain looping back to the first", {{a, "A", link("Next", b), ""}, {b, "B", link("Next", a), ""}}, 2, 0},
      {"bookmark that is its own next", {{a, "A", link("Next", a), ""}}, 1, 0},
      // Cut only by the depth limit: A is met again one level further down each time.
      {"bookmark that is its own first child", {{a, "A", link("First", a), ""}}, 16, 15},
      // Titled siblings that both lead back to the chain: 2^16 paths, cut at 5000 entries.
      {"two titled siblings leading back to their own chain",
       {{a, "A", link("First", a) + link("Next", b), ""}, {b, "B", link("First", a), ""}},
       5000,
       15},
      // Blank bookmarks add no entry: only the visit budget ends the 5^16 paths of this tree.
      {"five blank siblings leading back to their own chain",
       {{a, " ", link("First", a) + link("Next", b), ""},
        {b, " ", link("First", a) + link("Next", c), ""},
        {c, " ", link("First", a) + link("Next", d), ""},
        {d, " ", link("First", a) + link("Next", e), ""},
        {e, " ", link("First", a), ""}},
       0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = open_bytes(with_outline(c.marks, a));
    ASSERT_TRUE(doc);
    const auto list = document_outline_of(*doc);
    EXPECT_EQ(list.size(), c.entries);
    std::uint64_t deepest = 0;
    for (const auto& e : list) deepest = std::max(deepest, e.depth);
    EXPECT_EQ(deepest, c.deepest);
  }
}

TEST_F(Outline, DeepAndLongTreesAreCut) {
  {
    // Twenty levels, one bookmark each.
    std::vector<Mark> marks;
    for (int i = 0; i < 20; ++i) {
      marks.push_back({kFirstMark + i, "L" + std::to_string(i), i < 19 ? link("First", kFirstMark + i + 1) : "", ""});
    }
    auto doc = open_bytes(with_outline(marks, kFirstMark));
    ASSERT_TRUE(doc);
    const auto list = document_outline_of(*doc);
    ASSERT_EQ(list.size(), 16u);
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].title, "L" + std::to_string(i));
      EXPECT_EQ(list[i].depth, i);
    }
  }
  {
    // 6000 top-level bookmarks: exactly the first 5000.
    std::vector<Mark> marks;
    for (int i = 0; i < 6000; ++i) {
      marks.push_back({kFirstMark + i, "B" + std::to_string(i), i < 5999 ? link("Next", kFirstMark + i + 1) : "", ""});
    }
    auto doc = open_bytes(with_outline(marks, kFirstMark));
    ASSERT_TRUE(doc);
    const auto list = document_outline_of(*doc);
    ASSERT_EQ(list.size(), 5000u);
    EXPECT_EQ(list.front().title, "B0");
    EXPECT_EQ(list.back().title, "B4999");
  }
}

// mutool's outline listing: one line per bookmark, a mark and one tab per level, the title quoted
// with C escapes, then the link ("#page=N&..." for a page of the document).
struct ToolEntry {
  std::string title;
  std::optional<std::uint64_t> page;
  std::uint64_t depth = 0;
};

std::vector<ToolEntry> mutool_outline(const std::string& file) {
  auto r = testkit::run_tool("mutool show " + testkit::quote(testkit::corpus(file)) + " outline 2>/dev/null");
  std::vector<ToolEntry> out;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    std::size_t at = 1, tabs = 0;
    while (at < line.size() && line[at] == '\t') ++at, ++tabs;
    if (tabs == 0 || at >= line.size() || line[at] != '"') continue;
    ToolEntry e;
    e.depth = tabs - 1;
    for (++at; at < line.size() && line[at] != '"'; ++at) {
      if (line[at] != '\\' || at + 1 >= line.size()) {
        e.title += line[at];
        continue;
      }
      const char x = line[++at];
      e.title += x == 'n' ? '\n' : x == 'r' ? '\r' : x == 't' ? '\t' : x == 'b' ? '\b' : x == 'f' ? '\f' : x;
    }
    const auto page = line.find("#page=", at);
    if (page != std::string::npos) e.page = std::stoull(line.substr(page + 6)) - 1;
    out.push_back(std::move(e));
  }
  return out;
}

TEST_F(Outline, CorpusOutlinesAgreeWithMutool) {
  if (!testkit::tool_available("mutool")) GTEST_SKIP() << "mutool missing";
  int with_outline = 0;
  for (const auto& file : openable_corpus()) {
    SCOPED_TRACE(file);
    auto doc = open_corpus(file);
    ASSERT_TRUE(doc);
    // The manifest holds qpdf's count of outline items: files without any are not asked again.
    if (manifest_row(file)["outline_items(qpdf json)"] == "0") {
      EXPECT_TRUE(document_outline_of(*doc).empty());
      continue;
    }
    std::vector<ToolEntry> expected;
    for (auto& e : mutool_outline(file)) {
      // PDFium shows the control characters of a title as spaces; mutool keeps them.
      for (char& c : e.title) c = static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
      if (!is_blank(e.title)) expected.push_back(std::move(e));
    }
    const auto ours = document_outline_of(*doc);
    ASSERT_EQ(ours.size(), expected.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      SCOPED_TRACE(expected[i].title);
      EXPECT_EQ(ours[i].title, expected[i].title);
      EXPECT_EQ(ours[i].depth, expected[i].depth);
      EXPECT_EQ(ours[i].page, expected[i].page);
    }
    with_outline += !ours.empty();
  }
  EXPECT_GE(with_outline, 6);
}

}  // namespace
}  // namespace quorvan::core
