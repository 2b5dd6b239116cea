#include "pdf-core/save/kept_pages_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdf-core/save/kept_labels.h"
#include "pdf-core/save/object_streams.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {
namespace fs = std::filesystem;
using testkit::quote;
using testkit::run_tool;

const char* const kWords[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo"};

// Five pages under two nodes that hand their pages a size and the font: Alpha and Bravo are 300 x 400 under
// node 3, the rest 500 x 200 under node 4. An outline entry and a link on page 3 lead to Bravo's page;
// Bravo's page alone has an annotation (object 17). `catalog_extra` goes into the catalog; `more` are
// objects 21 on.
std::string nested_tree(const std::string& version = "1.7", const std::string& catalog_extra = "",
                        const std::vector<std::string>& more = {}) {
  std::vector<std::string> o = {
      "<< /Type /Catalog /Pages 2 0 R /Outlines 18 0 R" + catalog_extra + " >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 5 >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /MediaBox [0 0 300 400] "
      "/Resources << /Font << /F1 15 0 R >> >> >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R 9 0 R] /Count 3 /MediaBox [0 0 500 200] "
      "/Resources << /Font << /F1 15 0 R >> >> >>",
  };
  for (int i = 0; i < 5; ++i) {
    std::string page = "<< /Type /Page /Parent " + std::string(i < 2 ? "3" : "4") + " 0 R /Contents " +
                       std::to_string(10 + i) + " 0 R";
    if (i == 1) page += " /Annots [17 0 R]";
    if (i == 2) page += " /Annots [16 0 R]";
    o.push_back(page + " >>");
  }
  for (const char* w : kWords)
    o.push_back(testkit::pdf_stream(std::string("BT /F1 24 Tf 20 100 Td (") + w + ") Tj ET"));
  o.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  o.push_back("<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Dest [6 0 R /Fit] >>");
  o.push_back("<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /Contents (only on Bravo) >>");
  o.push_back("<< /Type /Outlines /First 19 0 R /Last 19 0 R /Count 1 >>");
  o.push_back("<< /Title (To Bravo) /Parent 18 0 R /Dest [6 0 R /XYZ 0 400 0] >>");
  o.push_back("<< /Title (Five pages) >>");
  o.insert(o.end(), more.begin(), more.end());
  return testkit::pdf_of_objects(o, 1, "/Info 20 0 R", version);
}

std::string packed_tree() {
  auto packed = pack_object_streams(nested_tree());
  return packed ? *packed : std::string();
}

std::string page_sizes(const fs::path& pdf) {
  return run_tool("pdfinfo -f 1 -l 9 " + quote(pdf) + " | awk '/^Page .* size:/ {print $4 \"x\" $6}' | tr '\\n' ' '")
      .out;
}

// The in-use object numbers that qpdf finds in the file's cross-reference.
std::string xref_rows(const fs::path& pdf) { return run_tool("qpdf --show-xref " + quote(pdf)).out; }
bool has_object(const std::string& xref, int n) {
  return xref.find("\n" + std::to_string(n) + "/0: ") != std::string::npos ||
         xref.starts_with(std::to_string(n) + "/0: ");
}

TEST(KeptPagesCopy, DropsPagesWithWhatOnlyTheyUsedAndKeepsTheRest) {
  for (const char* tool : {"qpdf", "pdfinfo", "pdftotext", "mutool"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  testkit::TempDir dir;
  const std::string source = packed_tree();
  ASSERT_FALSE(source.empty());
  struct Case {
    const char* name;
    std::vector<std::uint32_t> keep;
    std::string sizes;
    std::vector<int> gone;  // objects that must not remain
  } cases[] = {
      // The outline's one entry (19) leads to Bravo's page.
      {"one page of a node", {0, 2, 3, 4}, "300x400 500x200 500x200 500x200 ", {6, 11, 17, 19}},
      {"a whole node", {2, 3, 4}, "500x200 500x200 500x200 ", {3, 5, 6, 10, 11, 17, 19}},
      {"the last page alone", {4}, "500x200 ", {3, 5, 6, 7, 8, 10, 11, 12, 13, 16, 17, 19}},
      {"every page", {0, 1, 2, 3, 4}, "300x400 300x400 500x200 500x200 500x200 ", {}},
  };
  for (const auto& c : cases) {
    auto out = copy_keeping_pages(source, c.keep, 5);
    ASSERT_TRUE(out) << c.name;
    const fs::path file = dir / "out.pdf";
    testkit::write_file(file, *out);
    EXPECT_EQ(run_tool("qpdf --check " + quote(file) + " >/dev/null 2>&1").exit_code, 0) << c.name;
    EXPECT_EQ(page_sizes(file), c.sizes) << c.name;
    for (std::size_t i = 0; i < c.keep.size(); ++i) {
      const std::string page = std::to_string(i + 1);
      EXPECT_EQ(run_tool("pdftotext -f " + page + " -l " + page + " " + quote(file) + " - | tr -d '\\f\\n'").out,
                kWords[c.keep[i]])
          << c.name << ", page " << page;
      EXPECT_EQ(run_tool("mutool draw -q -r 20 -o " + quote(dir / "m.png") + " " + quote(file) + " " + page).exit_code,
                0)
          << c.name;
    }
    const std::string xref = xref_rows(file);
    EXPECT_NE(xref.find(": compressed;"), std::string::npos) << c.name;
    for (int n : c.gone) EXPECT_FALSE(has_object(xref, n)) << c.name << ": object " << n << "\n" << xref;
    for (int n : {1, 2, 15, 18, 20}) EXPECT_TRUE(has_object(xref, n)) << c.name << ": object " << n;
    if (c.gone.empty()) {
      EXPECT_TRUE(has_object(xref, 19)) << c.name;
    }
    const std::string info = run_tool("qpdf --show-object=trailer " + quote(file)).out;
    EXPECT_NE(info.find("/Info 20 0 R"), std::string::npos) << info;
  }
}

// A link to a dropped page stays where it is drawn and leads nowhere; the outline entry that led there goes.
TEST(KeptPagesCopy, DestinationsOfADroppedPageAreCleared) {
  if (!testkit::tool_available("qpdf") || !testkit::tool_available("mutool")) GTEST_SKIP() << "tools missing";
  testkit::TempDir dir;
  const std::uint32_t keep[] = {0, 2, 3, 4};
  auto out = copy_keeping_pages(packed_tree(), keep, 5);
  ASSERT_TRUE(out);
  const fs::path file = dir / "out.pdf";
  testkit::write_file(file, *out);
  const std::string link = run_tool("qpdf --show-object=16 " + quote(file)).out;
  EXPECT_EQ(link.find("/Dest"), std::string::npos) << link;
  EXPECT_NE(link.find("/Subtype /Link"), std::string::npos) << link;
  EXPECT_EQ(run_tool("mutool show " + quote(file) + " outline 2>&1").out, "");
  const std::string root = run_tool("qpdf --show-object=18 " + quote(file)).out;
  EXPECT_EQ(root.find("/First"), std::string::npos) << root;
  EXPECT_NE(root.find("/Count 0"), std::string::npos) << root;
  // The kept pages still lead to their node.
  EXPECT_NE(run_tool("qpdf --show-object=5 " + quote(file)).out.find("/Parent 3 0 R"), std::string::npos);
}

// The outline as qpdf reads it: one line an entry, indented by its depth, with the page it leads to.
std::string qpdf_outline(const fs::path& pdf) {
  std::string out;
  const auto j = nlohmann::json::parse(run_tool("qpdf --json --json-key=outlines " + quote(pdf)).out);
  auto walk = [&](auto&& self, const nlohmann::json& items, int depth) -> void {
    for (const auto& e : items) {
      const auto& page = e["destpageposfrom1"];
      out += std::string(2 * depth, ' ') + e["title"].get<std::string>() + " " +
             (page.is_null() ? std::string("none") : std::to_string(page.get<int>())) + " " +
             (e["open"].get<bool>() ? "open" : "closed") + "\n";
      self(self, e["kids"], depth + 1);
    }
  };
  walk(walk, j["outlines"], 0);
  return out;
}

// Five pages with an outline of two parts and a lone entry, and destinations by name in both ways a file
// keeps them. Bravo's page (1) and Delta's (3) are dropped.
std::string outlined(bool closed_second_part) {
  std::vector<std::string> o = {
      "<< /Type /Catalog /Pages 2 0 R /Outlines 13 0 R /Names << /Dests 19 0 R >> /Dests 20 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 /MediaBox [0 0 300 300] "
      "/Resources << /Font << /F1 12 0 R >> >> >>",
  };
  for (int i = 0; i < 5; ++i)
    o.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(8 + (i < 4 ? i : 3)) + " 0 R >>");
  for (const char* w : {"Alpha", "Bravo", "Charlie", "Delta"})
    o.push_back(testkit::pdf_stream(std::string("BT /F1 24 Tf 20 100 Td (") + w + ") Tj ET"));
  o.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const std::string second_count = closed_second_part ? "-1" : "1";
  o.insert(
      o.end(),
      {
          // 13: the root; 14, 17, 18 its entries; 15 and 16 below 14; 21 below 17.
          "<< /Type /Outlines /First 14 0 R /Last 18 0 R /Count 6 >>",
          "<< /Title (Part one) /Parent 13 0 R /Next 17 0 R /First 15 0 R /Last 16 0 R /Count 2 /Dest [3 0 R /Fit] >>",
          "<< /Title (Bravo) /Parent 14 0 R /Next 16 0 R /Dest (bravo) >>",
          "<< /Title (Charlie) /Parent 14 0 R /Prev 15 0 R /A << /S /GoTo /D [5 0 R /Fit] >> >>",
          "<< /Title (Part two) /Parent 13 0 R /Prev 14 0 R /Next 18 0 R /First 21 0 R /Last 21 0 R /Count " +
              second_count + " /Dest [6 0 R /Fit] >>",
          "<< /Title (Old Bravo) /Parent 13 0 R /Prev 17 0 R /Dest /oldbravo >>",
          "<< /Names [(alpha) [3 0 R /Fit] (bravo) [4 0 R /XYZ 0 300 0] (delta) << /D [6 0 R /Fit] >> (echo) [7 0 R "
          "/Fit]] >>",
          "<< /oldbravo [4 0 R /Fit] /oldcharlie [5 0 R /Fit] >>",
          "<< /Title (Echo) /Parent 17 0 R /Dest (echo) >>",
      });
  return pack_object_streams(testkit::pdf_of_objects(o)).value_or("");
}

// The outline keeps the entries that lead to kept pages and their parents; a parent whose own page went
// stays without a destination, counted and linked again; names of dropped pages go.
TEST(KeptPagesCopy, TheOutlineKeepsTheEntriesOfKeptPages) {
  for (const char* tool : {"qpdf", "pdfinfo", "mutool"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  testkit::TempDir dir;
  const std::uint32_t keep[] = {0, 2, 4};
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "second part closed" : "second part open");
    const std::string source = outlined(closed);
    ASSERT_FALSE(source.empty());
    auto out = copy_keeping_pages(source, keep, 5);
    ASSERT_TRUE(out);
    const fs::path file = dir / "out.pdf";
    testkit::write_file(file, *out);
    EXPECT_EQ(run_tool("qpdf --check " + quote(file) + " >/dev/null 2>&1").exit_code, 0);
    EXPECT_EQ(qpdf_outline(file), "Part one 1 open\n  Charlie 2 open\nPart two none " +
                                      std::string(closed ? "closed" : "open") + "\n  Echo 3 open\n");
    auto counts = [&](int n) {
      const std::string shown = run_tool("qpdf --show-object=" + std::to_string(n) + " " + quote(file)).out;
      const std::size_t at = shown.find("/Count ");
      return at == std::string::npos ? std::string()
                                     : shown.substr(at + 7, shown.find_first_of(" \n", at + 7) - at - 7);
    };
    EXPECT_EQ(counts(13), closed ? "3" : "4");
    EXPECT_EQ(counts(14), "1");
    EXPECT_EQ(counts(17), closed ? "-1" : "1");
    const std::string part_two = run_tool("qpdf --show-object=17 " + quote(file)).out;
    EXPECT_EQ(part_two.find("/Dest"), std::string::npos) << part_two;
    EXPECT_EQ(part_two.find("/Next"), std::string::npos) << part_two;
    const std::string names = run_tool("pdfinfo -dests " + quote(file) + " 2>&1").out;
    for (const char* kept : {"alpha", "echo", "oldcharlie"}) EXPECT_NE(names.find(kept), std::string::npos) << names;
    for (const char* gone : {"\"bravo\"", "delta", "oldbravo"}) EXPECT_EQ(names.find(gone), std::string::npos) << names;
    const std::string xref = xref_rows(file);
    for (int n : {15, 18}) EXPECT_FALSE(has_object(xref, n)) << "entry " << n;
  }
}

// The label ranges as qpdf reads the file's /PageLabels: "index /S /St" each, and /P (as qpdf's JSON writes a
// text string, "u:...") when there is one.
std::vector<std::string> label_ranges(const fs::path& pdf) {
  const auto j = nlohmann::json::parse(run_tool("qpdf --json --json-key=pagelabels " + quote(pdf)).out);
  std::vector<std::string> out;
  for (const auto& r : j["pagelabels"]) {
    const auto& l = r["label"];
    std::string range =
        std::to_string(r["index"].get<int>()) + " " + l.value("/S", "none") + " " + std::to_string(l.value("/St", 1));
    if (l.contains("/P")) range += " " + l["/P"].get<std::string>();
    out.push_back(range);
  }
  return out;
}

// The labels each kept page had go into the copy's catalog: the five pages of nested_tree labelled i, ii, iii,
// A-1, A-2 by a tree (object 21) the catalog names.
TEST(KeptPagesCopy, KeptPagesKeepTheirLabels) {
  for (const char* tool : {"qpdf", "pdfinfo", "mutool"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  testkit::TempDir dir;
  auto source = pack_object_streams(
      nested_tree("1.7", " /PageLabels 21 0 R", {"<< /Nums [0 << /S /r >> 3 << /S /D /P (A-) >>] >>"}));
  ASSERT_TRUE(source);
  struct Case {
    const char* name;
    std::vector<std::uint32_t> keep;
    std::vector<std::string> ranges;
    bool tree_kept;  // object 21 still written
  } cases[] = {
      {"a roman page dropped", {0, 2, 3, 4}, {"0 /r 1", "1 /r 3", "2 /D 1 u:A-"}, false},
      {"only the numbered pages", {3, 4}, {"0 /D 1 u:A-"}, false},
      {"the last page dropped", {0, 1, 2, 3}, {"0 /r 1", "3 /D 1 u:A-"}, true},
  };
  for (const auto& c : cases) {
    auto entry = kept_labels_entry(*source, c.keep);
    ASSERT_TRUE(entry) << c.name << ": " << entry.error();
    EXPECT_EQ(entry->has_value(), !c.tree_kept) << c.name;
    auto out = copy_keeping_pages(*source, c.keep, 5, *entry ? std::optional<std::string_view>(**entry) : std::nullopt);
    ASSERT_TRUE(out) << c.name;
    const fs::path file = dir / "out.pdf";
    testkit::write_file(file, *out);
    EXPECT_EQ(run_tool("qpdf --check " + quote(file) + " >/dev/null 2>&1").exit_code, 0) << c.name;
    EXPECT_EQ(label_ranges(file), c.ranges) << c.name;
    const std::string pages = std::to_string(c.keep.size());
    EXPECT_NE(run_tool("pdfinfo " + quote(file)).out.find("Pages:           " + pages), std::string::npos) << c.name;
    EXPECT_NE(run_tool("mutool info " + quote(file) + " 2>&1").out.find("Pages: " + pages), std::string::npos)
        << c.name;
    EXPECT_EQ(has_object(xref_rows(file), 21), c.tree_kept) << c.name;
  }
}

// Pages that need no labels once the others are gone: the entry goes, and readers number them from 1.
TEST(KeptPagesCopy, LabelsThatReadPlainGoAway) {
  for (const char* tool : {"qpdf", "pdftotext"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  testkit::TempDir dir;
  auto source = pack_object_streams(nested_tree("1.7", " /PageLabels << /Nums [0 << /S /r >> 2 << /S /D >>] >>"));
  ASSERT_TRUE(source);
  const std::uint32_t keep[] = {2, 3, 4};
  auto entry = kept_labels_entry(*source, keep);
  ASSERT_TRUE(entry && *entry) << (entry ? "no change" : entry.error());
  EXPECT_EQ(**entry, "");
  auto out = copy_keeping_pages(*source, keep, 5, **entry);
  ASSERT_TRUE(out);
  const fs::path file = dir / "out.pdf";
  testkit::write_file(file, *out);
  EXPECT_EQ(run_tool("qpdf --check " + quote(file) + " >/dev/null 2>&1").exit_code, 0);
  EXPECT_EQ(run_tool("qpdf --show-object=1 " + quote(file)).out.find("/PageLabels"), std::string::npos);
  EXPECT_EQ(run_tool("pdftotext " + quote(file) + " - | tr -d '\\f\\n'").out, "CharlieDeltaEcho");
}

// Label trees of each shape the format allows give the kept pages the labels qpdf, poppler and mupdf read in
// the source: a tree of kids with indirect labels, labels with only a prefix (the same prefix written as a
// literal and as a hex string), labels that begin past the first page, and a style given by reference, which
// the byte reading leaves to qpdf's.
TEST(KeptPagesCopy, LabelTreesOfEachShapeKeepTheirLabels) {
  for (const char* tool : {"qpdf", "pdfinfo", "mutool"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  testkit::TempDir dir;
  struct Case {
    const char* name;
    std::string catalog;
    std::vector<std::string> more;  // objects 21 on
    std::vector<std::uint32_t> keep;
    std::vector<std::string> ranges;  // as label_ranges reads the copy
  } cases[] = {
      {"a tree of kids",  // a, b, V, VI, VII
       " /PageLabels 21 0 R",
       {"<< /Kids [22 0 R 23 0 R] >>", "<< /Limits [0 0] /Nums [0 24 0 R] >>",
        "<< /Limits [2 2] /Nums [2 << /S /R /St 5 >>] >>", "<< /Type /PageLabel /S /a >>"},
       {1, 3, 4},
       {"0 /a 2", "1 /R 6"}},
      {"labels of a prefix only",  // Cover, Cover, x-3, x-4, x-5
       " /PageLabels << /Nums [0 << /P (Cover) >> 2 << /S /D /P (x-) /St 3 >> 4 << /S /D /P <782D> /St 5 >>] >>",
       {},
       {0, 1, 3, 4},
       {"0 none 1 u:Cover", "2 /D 4 u:x-"}},
      {"labels from the third page on",  // 1, 2, i, ii, iii
       " /PageLabels << /Nums [2 << /S /r >>] >>",
       {},
       {0, 3},
       {"0 /D 1", "1 /r 2"}},
      {"a style by reference",  // i, ii, iii, iv, v
       " /PageLabels << /Nums [0 << /S 21 0 R >>] >>",
       {"/r"},
       {1, 2},
       {"0 /r 2"}},
  };
  for (const Case& c : cases) {
    auto source = pack_object_streams(nested_tree("1.7", c.catalog, c.more));
    ASSERT_TRUE(source) << c.name;
    auto entry = kept_labels_entry(*source, c.keep);
    ASSERT_TRUE(entry && *entry) << c.name << ": " << (entry ? "no change" : entry.error());
    auto out = copy_keeping_pages(*source, c.keep, 5, **entry);
    ASSERT_TRUE(out) << c.name;
    const fs::path file = dir / "out.pdf";
    testkit::write_file(file, *out);
    EXPECT_EQ(run_tool("qpdf --check " + quote(file) + " >/dev/null 2>&1").exit_code, 0) << c.name;
    EXPECT_EQ(label_ranges(file), c.ranges) << c.name;
    const std::string pages = std::to_string(c.keep.size());
    EXPECT_NE(run_tool("pdfinfo " + quote(file)).out.find("Pages:           " + pages), std::string::npos) << c.name;
    EXPECT_NE(run_tool("mutool info " + quote(file) + " 2>&1").out.find("Pages: " + pages), std::string::npos)
        << c.name;
    // mupdf reads the tree written into the catalog.
    EXPECT_NE(run_tool("mutool show " + quote(file) + " trailer/Root/PageLabels 2>&1").out.find("/Nums"),
              std::string::npos)
        << c.name;
  }
}

// A later update section wins over the section it extends.
TEST(KeptPagesCopy, ReadsTheNewestVersionOfEachObject) {
  if (!testkit::tool_available("pdftotext") || !testkit::tool_available("qpdf")) GTEST_SKIP() << "tools missing";
  testkit::TempDir dir;
  std::string source = packed_tree();
  const std::size_t size_at = source.rfind("/Size ") + 6;
  const std::string size = source.substr(size_at, source.find_first_not_of("0123456789", size_at) - size_at);
  const std::size_t prev = std::stoul(source.substr(source.rfind("startxref") + 10));
  const std::size_t at = source.size();
  source += "10 0 obj\n" + testkit::pdf_stream("BT /F1 24 Tf 20 100 Td (Zulu) Tj ET") + "\nendobj\n";
  const std::size_t xref = source.size();
  char row[32];
  std::snprintf(row, sizeof row, "%010zu 00000 n \n", at);
  source += "xref\n10 1\n" + std::string(row) + "trailer\n<< /Size " + size + " /Root 1 0 R /Info 20 0 R /Prev " +
            std::to_string(prev) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  const fs::path updated = dir / "updated.pdf";
  testkit::write_file(updated, source);
  ASSERT_EQ(run_tool("pdftotext -f 1 -l 1 " + quote(updated) + " - | tr -d '\\f\\n'").out, "Zulu");
  const std::uint32_t keep[] = {0, 4};
  auto out = copy_keeping_pages(source, keep, 5);
  ASSERT_TRUE(out);
  const fs::path file = dir / "out.pdf";
  testkit::write_file(file, *out);
  EXPECT_EQ(run_tool("qpdf --check " + quote(file) + " >/dev/null 2>&1").exit_code, 0);
  EXPECT_EQ(run_tool("pdftotext " + quote(file) + " - | tr -d '\\f\\n'").out, "ZuluEcho");
}

// What this pass does not rewrite is left to PDFium's save, whole.
TEST(KeptPagesCopy, RefusesWhatItDoesNotKnow) {
  const std::string packed = packed_tree();
  std::string tree_loop = nested_tree();
  tree_loop.replace(tree_loop.find("/Kids [7 0 R"), 12, "/Kids [2 0 R");
  std::string encrypted = packed;
  encrypted.insert(encrypted.rfind("/Root"), "/Encrypt 30 0 R");
  const std::uint32_t keep[] = {0, 2};
  struct Case {
    const char* name;
    std::string pdf;
    std::size_t pages;
  } cases[] = {
      {"below PDF 1.5", nested_tree("1.4"), 5},
      {"no object streams", nested_tree(), 5},
      {"a page tree with a loop", pack_object_streams(tree_loop).value_or(""), 5},
      {"encrypted", encrypted, 5},
      {"cut short", packed.substr(0, packed.size() / 2), 5},
      {"not the pages PDFium counts", packed, 6},
      {"no cross-reference at all", "%PDF-1.7\n1 0 obj << >> endobj\n", 5},
      {"a startxref that points past the file", "%PDF-1.7\nstartxref\n999999\n%%EOF\n", 5},
  };
  for (const auto& c : cases) EXPECT_FALSE(copy_keeping_pages(c.pdf, keep, c.pages)) << c.name;
  EXPECT_TRUE(copy_keeping_pages(packed, keep, 5));
}

// The corpus files with object streams: the copy stays as compact, and every reader shows the kept pages.
TEST(KeptPagesCopy, CorpusFilesReadTheSameInEveryReader) {
  for (const char* tool : {"qpdf", "pdftotext", "mutool", "pdftoppm"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  testkit::TempDir dir;
  for (const char* name : {"cjk-ctex-manual-175p.pdf", "outline-latex-with-links.pdf"}) {
    const fs::path source = testkit::corpus(name);
    const std::string bytes = testkit::read_file(source);
    const std::size_t pages = std::stoul(run_tool("qpdf --show-npages " + quote(source)).out);
    std::vector<std::uint32_t> keep;
    for (std::uint32_t i = 0; i < pages; ++i)
      if (i != 1) keep.push_back(i);
    auto out = copy_keeping_pages(bytes, keep, pages);
    ASSERT_TRUE(out) << name;
    const fs::path file = dir / "out.pdf";
    testkit::write_file(file, *out);
    EXPECT_EQ(run_tool("qpdf --check " + quote(file) + " >/dev/null 2>&1").exit_code, 0) << name;
    EXPECT_LE(out->size(), bytes.size()) << name;
    for (std::uint32_t i : {0u, 1u, static_cast<std::uint32_t>(pages - 2)}) {
      const std::string from = std::to_string(keep[i] + 1), to = std::to_string(i + 1);
      EXPECT_EQ(run_tool("pdftotext -f " + to + " -l " + to + " " + quote(file) + " -").out,
                run_tool("pdftotext -f " + from + " -l " + from + " " + quote(source) + " -").out)
          << name << ", page " << to;
      auto draw = [&](const fs::path& f, const std::string& page, const char* as) {
        run_tool("mutool draw -q -r 30 -o " + quote(dir / as) + " " + quote(f) + " " + page);
        return testkit::read_file(dir / as);
      };
      EXPECT_EQ(draw(file, to, "a.png"), draw(source, from, "b.png")) << name << ", page " << to;
      auto poppler = [&](const fs::path& f, const std::string& page, const char* as) {
        run_tool("pdftoppm -r 30 -f " + page + " -l " + page + " -singlefile " + quote(f) + " " + quote(dir / as));
        return testkit::read_file(dir / (std::string(as) + ".ppm"));
      };
      EXPECT_EQ(poppler(file, to, "pa"), poppler(source, from, "pb")) << name << ", page " << to;
    }
  }
}

}  // namespace
}  // namespace quorvan::core
