// Saves that take pages by import (merges, new orders, repeated pages, saves after live edits) keep what
// hangs off the pages: the outline and links as mupdf follows them, the named destinations as poppler
// lists them, the form's fields and widgets as qpdf reads them.

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "pdf-core/document/owned_document.h"
#include "pdf-core/editing/live_edit.h"
#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/plan/fault_hook.h"
#include "pdf-core/plan/tests/plan_test_support.h"

namespace quorvan::plan::test {
namespace {
using testkit::corpus;

class CatalogCarry : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::use_dev_pdfium();
    for (const char* tool : {"qpdf", "mutool", "pdfinfo", "pdftoppm"})
      if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  }
  Session s;
  testkit::TempDir dir;
};

// An outline entry as mupdf shows it: depth, title and the page it leads to (1-based, 0 for none).
struct Entry {
  int depth = 0;
  std::string title;
  int page = 0;
  bool operator==(const Entry&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Entry& e) { return o << e.depth << ":" << e.title << "->" << e.page; }

int page_of_uri(const std::string& uri) {
  const std::size_t at = uri.find("#page=");
  return at == std::string::npos ? 0 : std::atoi(uri.c_str() + at + 6);
}

std::vector<Entry> mupdf_outline(const fs::path& pdf) {
  std::vector<Entry> out;
  std::istringstream in(testkit::run_tool("mutool show " + testkit::quote(pdf) + " outline 2>/dev/null").out);
  for (std::string line; std::getline(in, line);) {
    const std::size_t open = line.find('"'), close = line.rfind('"');
    if (open == std::string::npos || close <= open) continue;
    Entry e;
    e.depth = static_cast<int>(open) - 2;  // the mark, then one tab a level
    e.title = line.substr(open + 1, close - open - 1);
    e.page = page_of_uri(line.substr(close));
    out.push_back(e);
  }
  return out;
}

// Named destination -> page, as poppler lists them.
std::map<std::string, int> poppler_dests(const fs::path& pdf) {
  std::map<std::string, int> out;
  std::istringstream in(testkit::run_tool("pdfinfo -dests " + testkit::quote(pdf) + " 2>/dev/null").out);
  for (std::string line; std::getline(in, line);) {
    const std::size_t open = line.find('"'), close = line.rfind('"');
    if (open == std::string::npos || close <= open) continue;
    out.emplace(line.substr(open + 1, close - open - 1), std::atoi(line.c_str()));
  }
  return out;
}

// Per page (1-based), the pages its internal links lead to, as mupdf follows them.
std::map<int, std::vector<int>> mupdf_links(const fs::path& pdf, const fs::path& dir) {
  const fs::path script = dir / "links.js";
  testkit::write_file(script,
                      "var doc = new PDFDocument(scriptArgs[0]);\n"
                      "for (var i = 0; i < doc.countPages(); i++) {\n"
                      "  var links = doc.loadPage(i).getLinks();\n"
                      "  for (var k = 0; k < links.length; k++) print((i + 1) + ' ' + links[k].uri);\n"
                      "}\n");
  std::map<int, std::vector<int>> out;
  std::istringstream in(
      testkit::run_tool("mutool run " + testkit::quote(script) + " " + testkit::quote(pdf) + " 2>/dev/null").out);
  for (std::string line; std::getline(in, line);) {
    const int target = page_of_uri(line);
    if (target > 0) out[std::atoi(line.c_str())].push_back(target);
  }
  return out;
}

// Field full name -> the pages (1-based) of its widgets, by qpdf.
std::map<std::string, std::vector<int>> qpdf_fields(const fs::path& pdf) {
  std::map<std::string, std::vector<int>> out;
  auto j = nlohmann::json::parse(testkit::run_tool("qpdf --json --json-key=acroform " + testkit::quote(pdf)).out);
  for (const auto& f : j["acroform"]["fields"])
    out[f["fullname"].get<std::string>()].push_back(f["pageposfrom1"].get<int>());
  return out;
}

// The pages of a plan: source file and 0-based page.
struct Taken {
  int file;  // index into the case's files
  std::uint32_t page;
};

// Where each source page first stands in the output (1-based), per file.
std::map<std::pair<int, int>, int> first_places(const std::vector<Taken>& pages) {
  std::map<std::pair<int, int>, int> out;
  for (std::size_t i = 0; i < pages.size(); ++i)
    out.emplace(std::pair{pages[i].file, static_cast<int>(pages[i].page) + 1}, static_cast<int>(i) + 1);
  return out;
}

// A source's outline carried through a plan: entries whose page survives, at its first new place; an
// entry whose page is gone gives its place to its entries.
std::vector<Entry> expected_outline(const std::vector<Entry>& source, int file,
                                    const std::map<std::pair<int, int>, int>& places) {
  std::vector<Entry> out;
  std::vector<std::pair<int, bool>> open;  // depth of each ancestor and whether it was dropped
  for (const Entry& e : source) {
    while (!open.empty() && open.back().first >= e.depth) open.pop_back();
    int dropped = 0;
    for (const auto& a : open) dropped += a.second;
    auto it = places.find({file, e.page});
    const bool kept = e.page == 0 || it != places.end();
    open.emplace_back(e.depth, !kept);
    if (kept) out.push_back({e.depth - dropped, e.title, e.page == 0 ? 0 : it->second});
  }
  return out;
}

// What poppler and mupdf say while drawing every page, positions left out; the lines of the machine's own
// set-up (no colour management) and repeat counts are not about the file.
std::set<std::string> tool_complaints(const fs::path& pdf, const fs::path& dir) {
  std::set<std::string> out;
  const std::string text =
      testkit::run_tool("pdftoppm -r 10 " + testkit::quote(pdf) + " " + testkit::quote(dir / "p") + " 2>&1").out +
      testkit::run_tool("mutool draw -q -r 10 -o " + testkit::quote(dir / "m%d.png") + " " + testkit::quote(pdf) +
                        " 2>&1")
          .out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find("ICC support") != std::string::npos || line.find("repeated") != std::string::npos) continue;
    const std::size_t open = line.find(" (");
    if (open != std::string::npos && line.find(')', open) != std::string::npos)
      line.erase(open, line.find(')', open) - open + 1);
    out.insert(line);
  }
  return out;
}

// The output passes qpdf's check, and poppler and mupdf draw it with no complaint its sources do not cause.
void expect_readable_everywhere(const fs::path& pdf, const std::vector<fs::path>& sources, const fs::path& dir,
                                const std::string& name) {
  EXPECT_TRUE(qpdf_check_ok(pdf)) << name;
  std::set<std::string> known;
  for (const auto& s : sources) known.merge(tool_complaints(s, dir));
  for (const std::string& line : tool_complaints(pdf, dir)) EXPECT_TRUE(known.contains(line)) << name << ": " << line;
}

// Per page (1-based), the pages its link annotations name as their page (/P), by qpdf; a link without one
// names its own.
std::map<int, std::set<int>> link_pages(const fs::path& pdf) {
  auto j = nlohmann::json::parse(
      testkit::run_tool("qpdf --json --json-key=pages --json-key=qpdf " + testkit::quote(pdf)).out);
  std::map<std::string, int> page_number;
  for (std::size_t i = 0; i < j["pages"].size(); ++i)
    page_number[j["pages"][i]["object"].get<std::string>()] = static_cast<int>(i) + 1;
  std::map<int, std::set<int>> out;
  for (std::size_t i = 0; i < j["pages"].size(); ++i) {
    for (const auto& a : qpdf_annotations(pdf, i)) {
      if (a.value("/Subtype", "") != "/Link") continue;
      const int own = static_cast<int>(i) + 1;
      out[own].insert(a.contains("/P") ? page_number[a["/P"].get<std::string>()] : own);
    }
  }
  return out;
}

// The share of a file's objects that qpdf finds in object streams.
double objects_in_streams(const fs::path& pdf) {
  std::istringstream in(testkit::run_tool("qpdf --show-xref " + testkit::quote(pdf)).out);
  int all = 0, packed = 0;
  for (std::string line; std::getline(in, line);) {
    ++all;
    packed += line.find("compressed") != std::string::npos;
  }
  return all == 0 ? 0 : static_cast<double>(packed) / all;
}

TEST_F(CatalogCarry, OutlineDestinationsAndLinksFollowThePages) {
  // The third is the first again, opened on its own: its destination names clash with the first's.
  const std::vector<std::string> files = {"outline-latex-with-links.pdf", "outline-page-labels-30p.pdf",
                                          "outline-latex-with-links.pdf"};
  std::vector<std::uint32_t> ids;
  for (const auto& f : files) ids.push_back(s.open(corpus(f)));
  std::vector<Taken> reversed;
  for (int p = 29; p >= 0; --p) reversed.push_back({1, static_cast<std::uint32_t>(p)});
  struct Case {
    const char* name;
    std::vector<Taken> pages;
    bool note = false;  // a note added on the first page: the catalog is there before the annotations
  } cases[] = {
      {"a new order", reversed},
      {"some pages, one twice", {{1, 12}, {1, 18}, {1, 5}, {1, 12}, {1, 19}}},
      {"a merge", {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 5}, {1, 11}, {1, 12}}},
      {"a merge the other way round, pages dropped", {{1, 15}, {1, 13}, {0, 3}, {0, 1}, {0, 0}}},
      {"a merge with a note", {{0, 0}, {1, 5}, {0, 3}, {1, 11}, {0, 1}}, true},
      {"one file twice, some names kept by the first", {{0, 0}, {0, 1}, {2, 0}, {2, 1}, {2, 2}, {2, 3}}},
      {"one file twice, every page", {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {0, 0}, {0, 1}, {0, 2}, {0, 3}}},
  };
  for (const auto& c : cases) {
    EditPlan plan;
    for (const Taken& t : c.pages) plan.pages.push_back(page_of(ids[t.file], t.page));
    if (c.note) plan.annotations = {Annotation{AnnotationKind::Note, 0, 0.9f, 0.9f, 0, 0, {0, 200, 200}, 1, "", {}}};
    const fs::path out = dir / "out.pdf";
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << c.name << ": " << core::core_error_display(r.error());
    std::vector<fs::path> used;
    for (const auto& f : files) used.push_back(corpus(f));
    expect_readable_everywhere(out, used, dir.path(), c.name);
    // Carrying leaves the output packed: most of its objects stand in object streams.
    EXPECT_GT(objects_in_streams(out), 0.5) << c.name;
    if (c.note) {
      int notes = 0;
      for (const auto& a : qpdf_annotations(out, 0)) notes += a.value("/Subtype", "") == "/Text";
      EXPECT_EQ(notes, 1) << c.name;
    }
    const auto places = first_places(c.pages);

    std::vector<Entry> outline;
    std::vector<int> order;
    for (const Taken& t : c.pages)
      if (std::find(order.begin(), order.end(), t.file) == order.end()) order.push_back(t.file);
    for (int f : order) {
      auto part = expected_outline(mupdf_outline(corpus(files[f])), f, places);
      outline.insert(outline.end(), part.begin(), part.end());
    }
    EXPECT_FALSE(outline.empty()) << c.name;
    EXPECT_EQ(mupdf_outline(out), outline) << c.name;

    std::map<std::string, int> dests;
    for (int f : order)
      for (const auto& [name, page] : poppler_dests(corpus(files[f])))
        if (auto it = places.find({f, page}); it != places.end()) dests.emplace(name, it->second);
    EXPECT_EQ(poppler_dests(out), dests) << c.name;

    // The links of every output page lead where the source's led, when that page is kept.
    const auto got = mupdf_links(out, dir.path());
    for (std::size_t i = 0; i < c.pages.size(); ++i) {
      std::vector<int> want;
      auto source_links = mupdf_links(corpus(files[c.pages[i].file]), dir.path());
      for (int target : source_links[c.pages[i].page + 1])
        if (auto it = places.find({c.pages[i].file, target}); it != places.end()) want.push_back(it->second);
      auto have = got.contains(static_cast<int>(i) + 1) ? got.at(static_cast<int>(i) + 1) : std::vector<int>();
      std::sort(want.begin(), want.end());
      std::sort(have.begin(), have.end());
      EXPECT_EQ(have, want) << c.name << ", page " << i + 1;
    }
    // Every link stays on the page it names as its own.
    for (const auto& [page, named] : link_pages(out))
      EXPECT_EQ(named, std::set<int>{page}) << c.name << ", page " << page;
  }
  // The merge case above has links to check at all.
  EXPECT_FALSE(mupdf_links(corpus(files[0]), dir.path()).empty());
}

TEST_F(CatalogCarry, AWholeDocumentAfterALiveEditKeepsItsCatalog) {
  const fs::path src = corpus("outline-latex-with-links.pdf");
  const auto a = s.open(src);
  auto doc = s.registry.get(a);
  ASSERT_TRUE(doc);
  ASSERT_TRUE(core::edit_object_live(**doc, 1, 0, core::live_op::Move{5, 5}));
  ASSERT_TRUE((*doc)->live_edited);
  EditPlan plan;
  for (std::uint32_t p = 0; p < 4; ++p) plan.pages.push_back(page_of(a, p));
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  expect_readable_everywhere(out, {src}, dir.path(), "live edit");
  EXPECT_EQ(mupdf_outline(out), mupdf_outline(src));
  EXPECT_EQ(poppler_dests(out), poppler_dests(src));
  EXPECT_EQ(mupdf_links(out, dir.path()), mupdf_links(src, dir.path()));
  // The catalog's other entries and the information dictionary stay.
  auto catalog = [](const fs::path& pdf) {
    auto j = nlohmann::json::parse(testkit::run_tool("qpdf --json --json-key=qpdf " + testkit::quote(pdf)).out);
    const auto& objects = j["qpdf"][1];
    const auto& root = objects["trailer"]["value"]["/Root"].get<std::string>();
    std::set<std::string> keys;
    for (const auto& [k, v] : objects["obj:" + root]["value"].items()) keys.insert(k);
    return keys;
  };
  EXPECT_EQ(catalog(out), catalog(src));
  auto info = [](const fs::path& pdf) {
    const std::string text = testkit::run_tool("pdfinfo " + testkit::quote(pdf)).out;
    return text.substr(0, text.find("Pages:"));
  };
  EXPECT_EQ(info(out).substr(0, info(out).find("CreationDate")), info(src).substr(0, info(src).find("CreationDate")));
  EXPECT_NE(info(src).find("Producer"), std::string::npos);
}

TEST_F(CatalogCarry, FormsOfAMergeKeepTheirFieldsAndCanBeFilled) {
  const std::vector<std::string> files = {"form-filled-values-3p.pdf", "form-all-field-types.pdf"};
  std::vector<std::uint32_t> ids;
  for (const auto& f : files) ids.push_back(s.open(corpus(f)));
  struct Case {
    const char* name;
    std::vector<Taken> pages;
    std::string fill;  // a text field the merged file is then filled in
  } cases[] = {
      {"two forms merged", {{0, 0}, {0, 1}, {0, 2}, {1, 0}}, "text"},
      {"a page of a form dropped, the rest turned round", {{0, 2}, {0, 0}}, "Text Box 2"},
      {"a form page taken twice", {{1, 0}, {1, 0}}, "text"},
  };
  for (const auto& c : cases) {
    EditPlan plan;
    for (const Taken& t : c.pages) plan.pages.push_back(page_of(ids[t.file], t.page));
    const fs::path out = dir / "merged.pdf";
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << c.name << ": " << core::core_error_display(r.error());
    std::vector<fs::path> used;
    for (const auto& f : files) used.push_back(corpus(f));
    expect_readable_everywhere(out, used, dir.path(), c.name);

    // Every field of a kept page, with its widgets on the new places of their pages.
    std::map<std::string, std::vector<int>> want;
    for (std::size_t i = 0; i < c.pages.size(); ++i) {
      for (const auto& [name, pages] : qpdf_fields(corpus(files[c.pages[i].file]))) {
        for (int p : pages)
          if (p == static_cast<int>(c.pages[i].page) + 1) want[name].push_back(static_cast<int>(i) + 1);
      }
    }
    auto got = qpdf_fields(out);
    for (auto& [name, pages] : got) std::sort(pages.begin(), pages.end());
    for (auto& [name, pages] : want) std::sort(pages.begin(), pages.end());
    EXPECT_FALSE(want.empty()) << c.name;
    EXPECT_EQ(got, want) << c.name;

    // The merged file takes a fill.
    const auto merged = s.open(out);
    EditPlan fill;
    const int n = static_cast<int>(c.pages.size());
    for (int p = 0; p < n; ++p) fill.pages.push_back(page_of(merged, static_cast<std::uint32_t>(p)));
    fill.fills = {{c.fill, "filled"}};
    const fs::path filled = dir / "filled.pdf";
    auto f = s.apply(fill, filled);
    ASSERT_TRUE(f) << c.name << ": " << core::core_error_display(f.error());
    EXPECT_TRUE(qpdf_check_ok(filled)) << c.name;
    auto j = nlohmann::json::parse(testkit::run_tool("qpdf --json --json-key=acroform " + testkit::quote(filled)).out);
    int set = 0;
    for (const auto& field : j["acroform"]["fields"])
      if (field["fullname"] == c.fill) set += field["value"] == "u:filled";
    EXPECT_EQ(set, static_cast<int>(want[c.fill].size())) << c.name;
  }
}

// Sources whose catalogs hold nothing but their pages: the merge is PDFium's as it composed it, whole
// and readable, with no catalog entry made up.
TEST_F(CatalogCarry, AMergeWithNothingToCarry) {
  const std::vector<fs::path> files = {corpus("text-latex-4pages.pdf"), corpus("rotate-20p-mixed.pdf")};
  const auto a = s.open(files[0]);
  const auto b = s.open(files[1]);
  EditPlan plan;
  plan.pages = {page_of(b, 3), page_of(a, 0), page_of(a, 2), page_of(b, 0)};
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  expect_readable_everywhere(out, files, dir.path(), "nothing to carry");
  EXPECT_NE(testkit::run_tool("pdfinfo " + testkit::quote(out)).out.find("Pages:           4"), std::string::npos);
  auto j = nlohmann::json::parse(testkit::run_tool("qpdf --json --json-key=qpdf " + testkit::quote(out)).out);
  const auto& objects = j["qpdf"][1];
  std::set<std::string> keys;
  for (const auto& [k, v] : objects["obj:" + objects["trailer"]["value"]["/Root"].get<std::string>()]["value"].items())
    keys.insert(k);
  EXPECT_EQ(keys, (std::set<std::string>{"/Pages", "/Type"}));
  // The text of each page is the text of the page it came from.
  auto text = [](const fs::path& pdf, int page) {
    return testkit::run_tool("pdftotext -q -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                             testkit::quote(pdf) + " -")
        .out;
  };
  EXPECT_EQ(text(out, 2), text(files[0], 1));
  EXPECT_EQ(text(out, 3), text(files[0], 3));
  EXPECT_EQ(text(out, 4), text(files[1], 1));
  EXPECT_EQ(mupdf_outline(out).size(), 0u);
}

// A callout names its font in the form's resources (/DA): with every field on a page left out, the
// merged file still holds those resources and their font, and both renderers draw the callout's text.
TEST_F(CatalogCarry, ACalloutKeepsTheFormsFontWhenNoFieldIsKept) {
  const std::string callout = testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /DR << /Font << /F9 7 0 R >> >> "
      "/DA (/F9 0 Tf 0 g) >> >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [5 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [6 0 R] >>",
      "<< /Type /Annot /Subtype /FreeText /Rect [20 180 280 280] /Contents (WWWW WWWW) "
      "/DA (/F9 40 Tf 0 0 1 rg) /F 4 >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [20 20 200 50] /P 4 0 R /DA (/F9 12 Tf 0 g) /F 4 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  });
  const fs::path src = dir / "callout.pdf";
  testkit::write_file(src, callout);
  const fs::path other = corpus("text-latex-4pages.pdf");
  const auto a = s.open(src);
  const auto b = s.open(other);
  EditPlan plan;
  plan.pages = {page_of(a, 0), page_of(b, 0)};
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  expect_readable_everywhere(out, {src, other}, dir.path(), "callout");
  EXPECT_TRUE(qpdf_fields(out).empty());
  auto j = nlohmann::json::parse(testkit::run_tool("qpdf --json --json-key=qpdf " + testkit::quote(out)).out);
  const auto& objects = j["qpdf"][1];
  auto resolved = [&](const nlohmann::json& v) {
    return v.is_string() && objects.contains("obj:" + v.get<std::string>())
               ? objects["obj:" + v.get<std::string>()]["value"]
               : v;
  };
  const auto root = resolved(objects["trailer"]["value"]["/Root"]);
  ASSERT_TRUE(root.contains("/AcroForm"));
  const auto font = resolved(resolved(resolved(resolved(root["/AcroForm"])["/DR"])["/Font"])["/F9"]);
  EXPECT_EQ(font.value("/BaseFont", ""), "/Helvetica");
  // The callout's blue text, in the upper half of the first page, as each renderer draws it.
  for (auto render : {render_poppler, render_mupdf}) {
    auto page = render(out, 1, dir.path());
    ASSERT_TRUE(page);
    EXPECT_GT(pixels_near(*page, Area{0.05f, 0.55f, 0.9f, 0.4f}, {0, 0, 255}), 50);
  }
}

// A fill in the very plan that merges: the merged form is there for it.
TEST_F(CatalogCarry, AFillInTheMergingPlan) {
  const auto a = s.open(corpus("form-filled-values-3p.pdf"));
  const auto b = s.open(corpus("outline-latex-with-links.pdf"));
  EditPlan plan;
  plan.pages = {page_of(b, 0), page_of(a, 0)};
  plan.fills = {{"Text Box 1", "merged and filled"}};
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(qpdf_check_ok(out));
  EXPECT_EQ(qpdf_fields(out)["Text Box 1"], std::vector<int>{2});
  EXPECT_NE(testkit::run_tool("mutool draw -q -F txt " + testkit::quote(out) + " 2 2>/dev/null")
                .out.find("merged and filled"),
            std::string::npos);
  EXPECT_EQ(mupdf_outline(out).size(), 0u);  // the latex outline leads to pages not taken
}

// Every page of whole sources, one source after another: written from the sources' own bytes, with no
// /Info (PDFium's road names itself as the producer), and read by every tool as the PDFium road's merge of
// the same plan, which is taken when the sources count as edited.
TEST_F(CatalogCarry, WholeSourcesMergedFromTheirBytesReadAsPdfiumsMerge) {
  struct Set {
    std::vector<std::string> files;
    bool large = false;  // drawn and its links read by page with qpdf only when small
  };
  const Set sets[] = {
      {{"outline-latex-with-links.pdf", "form-pdfium-multiple-types.pdf"}},
      {{"cjk-ctex-manual-175p.pdf", "cyrillic-ugost2008-28p.pdf"}, true},
      // Both LaTeX files name destinations alike.
      {{"outline-page-labels-30p.pdf", "outline-latex-with-links.pdf", "form-filled-values-3p.pdf"}},
  };
  auto field_values = [](const fs::path& pdf) {
    std::map<std::string, std::string> out;
    auto j = nlohmann::json::parse(testkit::run_tool("qpdf --json --json-key=acroform " + testkit::quote(pdf)).out);
    for (const auto& f : j["acroform"]["fields"]) out[f["fullname"].get<std::string>()] = f["value"].dump();
    return out;
  };
  auto by_pdfium = [](const fs::path& pdf) {
    return testkit::run_tool("pdfinfo " + testkit::quote(pdf)).out.find("PDFium") != std::string::npos;
  };
  for (const auto& [files, large] : sets) {
    const std::string name = files[0] + " and the rest";
    const fs::path bytes_road = dir / "bytes.pdf", pdfium_road = dir / "pdfium.pdf";
    std::vector<fs::path> used;
    for (const auto& f : files) used.push_back(corpus(f));
    for (bool edited : {false, true}) {
      Session session;
      EditPlan plan;
      for (const auto& f : used) {
        const auto id = session.open(f);
        auto doc = session.registry.get(id);
        ASSERT_TRUE(doc) << name;
        (*doc)->live_edited = edited;
        const auto n = std::stoul(testkit::run_tool("qpdf --show-npages " + testkit::quote(f)).out);
        for (std::uint32_t p = 0; p < n; ++p) plan.pages.push_back(page_of(id, p));
      }
      auto r = session.apply(plan, edited ? pdfium_road : bytes_road);
      ASSERT_TRUE(r) << name << ": " << core::core_error_display(r.error());
    }
    if (large)
      EXPECT_TRUE(qpdf_check_ok(bytes_road)) << name;
    else
      expect_readable_everywhere(bytes_road, used, dir.path(), name);
    EXPECT_FALSE(by_pdfium(bytes_road)) << name;
    EXPECT_TRUE(by_pdfium(pdfium_road)) << name;
    EXPECT_GT(objects_in_streams(bytes_road), 0.5) << name;
    EXPECT_EQ(testkit::run_tool("pdftotext -q " + testkit::quote(bytes_road) + " -").out,
              testkit::run_tool("pdftotext -q " + testkit::quote(pdfium_road) + " -").out)
        << name;
    EXPECT_FALSE(mupdf_outline(bytes_road).empty()) << name;
    EXPECT_EQ(mupdf_outline(bytes_road), mupdf_outline(pdfium_road)) << name;
    EXPECT_EQ(poppler_dests(bytes_road), poppler_dests(pdfium_road)) << name;
    EXPECT_EQ(mupdf_links(bytes_road, dir.path()), mupdf_links(pdfium_road, dir.path())) << name;
    EXPECT_EQ(qpdf_fields(bytes_road), qpdf_fields(pdfium_road)) << name;
    EXPECT_EQ(field_values(bytes_road), field_values(pdfium_road)) << name;
    if (large) continue;
    for (const auto& [page, named] : link_pages(bytes_road))
      EXPECT_EQ(named, std::set<int>{page}) << name << ", page " << page;
  }
}

// The merge from the sources' bytes fails at its steps as the PDFium road does, the target left alone; a copy
// that does not pass its reading check is written by PDFium's road instead.
TEST_F(CatalogCarry, AWholeSourcesMergeFailsWhereItsStepsFail) {
  const auto a = s.open(corpus("outline-latex-with-links.pdf"));
  const auto b = s.open(corpus("text-latex-4pages.pdf"));
  EditPlan plan;
  for (std::uint32_t p = 0; p < 4; ++p) plan.pages.push_back(page_of(a, p));
  for (std::uint32_t p = 0; p < 4; ++p) plan.pages.push_back(page_of(b, p));
  const fs::path target = dir / "target.pdf";
  testkit::write_file(target, "old");
  for (const char* step : {"compose", "save", "flush", "move"}) {
    set_fault_hook_for_test([&](std::string_view at) { return at == step; });
    EXPECT_FALSE(s.apply(plan, target)) << step;
    EXPECT_EQ(testkit::read_file(target), "old") << step;
  }
  set_fault_hook_for_test({});
  auto r = s.apply(plan, target);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_EQ(r->page_count, 8u);
  EXPECT_TRUE(qpdf_check_ok(target));
  // A copy PDFium would not read whole is left for PDFium's road: the save still succeeds, written by it.
  set_fault_hook_for_test([](std::string_view at) { return at == "byte copy check"; });
  r = s.apply(plan, target);
  set_fault_hook_for_test({});
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_EQ(r->page_count, 8u);
  EXPECT_TRUE(qpdf_check_ok(target));
  EXPECT_NE(testkit::run_tool("pdfinfo " + testkit::quote(target)).out.find("PDFium"), std::string::npos);
  EXPECT_FALSE(mupdf_outline(target).empty());
}

}  // namespace
}  // namespace quorvan::plan::test
