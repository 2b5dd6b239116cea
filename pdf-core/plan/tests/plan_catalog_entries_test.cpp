// Reorders, deletions and merges keep what the sources' catalogs hold besides the outline and the form:
// the structure tree and its parent tree, the page labels as each page had them, the layers with a hidden
// one still hidden, the attachments, the language, the metadata and the viewer's settings; and a file
// opened with a password is written again under the same protection. Judged by qpdf, poppler and qpdf's
// library.

// qpdf's handles are shared pointers throughout.
#define POINTERHOLDER_TRANSITION 4

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNumberTreeObjectHelper.hh>

#include <set>
#include <sstream>

#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/plan/tests/plan_test_support.h"

namespace quorvan::plan::test {
namespace {

// Three pages: the first tagged (its text a paragraph of the structure tree) with a link to the third,
// the second with a link back to the first, the third drawing a red square in the layer "Shown" and a
// blue one in "Hidden", which is off. Pages labelled i, ii, `prefix`5; one attachment, `attachment`.
std::string catalog_rich_pdf(const std::string& prefix, const std::string& attachment) {
  return testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R /Lang (ru-RU) /MarkInfo << /Marked true >> /PageLabels << /Nums [0 << /S /r >> 2 "
      "<< /S /D /P (" +
          prefix +
          ") /St 5 >>] >> /OCProperties << /OCGs [9 0 R 10 0 R] /D << /ON [9 0 R] /OFF [10 0 R] "
          "/Order [9 0 R 10 0 R] >> >> /Names << /EmbeddedFiles << /Names [(" +
          attachment +
          ") 11 0 R] >> >> "
          "/StructTreeRoot 13 0 R /ViewerPreferences << /DisplayDocTitle true >> /PageMode /UseOutlines /Metadata 15 0 "
          "R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R /Resources << /Font << /F1 16 0 R >> >> "
      "/StructParents 0 /Annots [17 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 7 0 R /Annots [18 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 8 0 R /Resources << /Properties << /L1 9 0 R /L2 "
      "10 0 R >> >> >>",
      testkit::pdf_stream("/P << /MCID 0 >> BDC BT /F1 12 Tf 20 100 Td (Tagged) Tj ET EMC"),
      testkit::pdf_stream("0 g 10 10 50 50 re f"),
      testkit::pdf_stream("/OC /L1 BDC 1 0 0 rg 10 10 80 80 re f EMC /OC /L2 BDC 0 0 1 rg 100 100 80 80 re f EMC"),
      "<< /Type /OCG /Name (Shown) >>",
      "<< /Type /OCG /Name (Hidden) >>",
      "<< /Type /Filespec /F (" + attachment + ") /UF (" + attachment + ") /EF << /F 12 0 R >> >>",
      testkit::pdf_stream("attached " + attachment, "/Type /EmbeddedFile"),
      "<< /Type /StructTreeRoot /K [14 0 R] /ParentTree << /Nums [0 [14 0 R]] >> /ParentTreeNextKey 1 >>",
      "<< /Type /StructElem /S /P /P 13 0 R /Pg 3 0 R /K 0 >>",
      testkit::pdf_stream("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'/>"
                          "<?xpacket end='w'?>",
                          "/Type /Metadata /Subtype /XML"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Border [0 0 0] /Dest [5 0 R /Fit] >>",
      "<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Border [0 0 0] /A << /S /GoTo /D [3 0 R /Fit] >> >>",
  });
}

// The labels each source page shows, as catalog_rich_pdf writes them.
std::string source_label(const std::string& prefix, std::uint32_t page) {
  const char* roman[] = {"i", "ii"};
  return page < 2 ? roman[page] : prefix + "5";
}

std::string roman_lower(long long n) {
  static const std::pair<int, const char*> digits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                                                       {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                                                       {5, "v"},    {4, "iv"},   {1, "i"}};
  std::string out;
  for (const auto& [v, s] : digits)
    while (n >= v) out += s, n -= v;
  return out;
}

// Each page's label as qpdf reads the file's /PageLabels (decimal and lower roman).
std::vector<std::string> qpdf_labels(const fs::path& pdf, std::size_t pages) {
  auto j = nlohmann::json::parse(testkit::run_tool("qpdf --json --json-key=pagelabels " + testkit::quote(pdf)).out);
  std::vector<std::string> out;
  const auto& ranges = j["pagelabels"];
  for (std::size_t i = 0; i < pages; ++i) {
    const nlohmann::json* range = nullptr;
    for (const auto& r : ranges)
      if (r["index"].get<std::size_t>() <= i) range = &r;
    if (!range) {
      out.push_back(std::to_string(i + 1));
      continue;
    }
    const auto& l = (*range)["label"];
    const long long n = l.value("/St", 1LL) + static_cast<long long>(i - (*range)["index"].get<std::size_t>());
    const std::string style = l.value("/S", "");
    std::string p = l.contains("/P") ? l["/P"].get<std::string>() : "";
    if (p.starts_with("u:")) p = p.substr(2);
    out.push_back(p + (style == "/r" ? roman_lower(n) : style == "/D" ? std::to_string(n) : ""));
  }
  return out;
}

std::set<std::string> attachments(const fs::path& pdf, const std::string& password = "") {
  std::set<std::string> out;
  const std::string pw = password.empty() ? "" : " --password=" + testkit::quote(password);
  std::istringstream in(testkit::run_tool("qpdf" + pw + " --list-attachments " + testkit::quote(pdf)).out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != ' ') out.insert(line.substr(0, line.find(" ->")));
  return out;
}

// The link annotations with a target (/Dest or /A) per page.
std::vector<int> targeted_links(const fs::path& pdf, std::size_t pages) {
  std::vector<int> out;
  for (std::size_t i = 0; i < pages; ++i) {
    int n = 0;
    for (const auto& a : qpdf_annotations(pdf, i))
      n += a.value("/Subtype", "") == "/Link" && (a.contains("/Dest") || a.contains("/A"));
    out.push_back(n);
  }
  return out;
}

std::string pixels(const fs::path& pdf, int page, const fs::path& dir) {
  auto ppm = render_poppler(pdf, page, dir);
  return ppm ? ppm->rgb : std::string();
}

struct Taken {
  int file;
  std::uint32_t page;
  std::uint16_t turn = 0;
};

// How many "startxref" the file has: one for a whole file, one more for each update after it.
int cross_reference_sections(const fs::path& pdf) {
  const std::string bytes = testkit::read_file(pdf);
  int n = 0;
  for (std::size_t at = bytes.find("startxref"); at != std::string::npos; at = bytes.find("startxref", at + 1)) ++n;
  return n;
}

// Whether poppler and mupdf both draw every one of the file's `pages`, opened with `password` when one is given.
bool others_draw_every_page(const fs::path& pdf, std::size_t pages, const fs::path& dir,
                            const std::optional<std::string>& password = std::nullopt) {
  const std::string poppler_pw = password ? " -upw " + testkit::quote(*password) : "";
  const std::string mupdf_pw = password ? " -p " + testkit::quote(*password) : "";
  for (std::size_t i = 1; i <= pages; ++i) {
    const std::string n = std::to_string(i);
    const fs::path poppler = dir / "poppler-draw", mupdf = dir / "mupdf-draw.ppm";
    testkit::run_tool("pdftoppm -r 20 -singlefile" + poppler_pw + " -f " + n + " -l " + n + " " + testkit::quote(pdf) +
                      " " + testkit::quote(poppler) + " 2>/dev/null");
    testkit::run_tool("mutool draw -q -r 20" + mupdf_pw + " -o " + testkit::quote(mupdf) + " " + testkit::quote(pdf) +
                      " " + n + " 2>/dev/null");
    const bool drawn = read_ppm(poppler.string() + ".ppm") && read_ppm(mupdf);
    fs::remove(poppler.string() + ".ppm");
    fs::remove(mupdf);
    if (!drawn) return false;
  }
  return true;
}

class CatalogEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::use_dev_pdfium();
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"})
      if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  }
  Session s;
  testkit::TempDir dir;
};

TEST_F(CatalogEntries, ReordersDeletionsAndMergesKeepTheCatalog) {
  const std::vector<std::pair<std::string, std::string>> kinds = {{"A-", "first.txt"}, {"B-", "second.txt"}};
  // Written with a cross-reference table, and packed into object streams as the copies written from the
  // files' own bytes take them.
  for (const bool packed : {false, true}) {
    std::vector<fs::path> files;
    std::vector<std::uint32_t> ids;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      files.push_back(dir / ("source" + std::to_string(k) + (packed ? "-packed" : "") + ".pdf"));
      testkit::write_file(files.back(), catalog_rich_pdf(kinds[k].first, kinds[k].second));
      if (packed) {
        const fs::path plain = dir / "plain.pdf";
        fs::rename(files.back(), plain);
        const auto made = testkit::run_tool("qpdf --object-streams=generate " + testkit::quote(plain) + " " +
                                            testkit::quote(files.back()) + " 2>&1");
        ASSERT_EQ(made.exit_code, 0) << made.out;
      }
      ASSERT_TRUE(qpdf_check_ok(files.back()));
      ids.push_back(s.open(files.back()));
    }
    struct Case {
      const char* name;
      std::vector<Taken> pages;
      bool callout = false;
      const char* road = nullptr;  // the road it must take, when that is what it shows
      int sections = 0;            // the cross-reference sections it must have, when that is what it shows
    } cases[] = {
        {"a new order", {{0, 2}, {0, 0}, {0, 1}}},
        {"a page deleted", {{0, 0}, {0, 2}}},
        // PDFium's whole save, the labels among the passes over what it wrote: they go into an update after
        // it, the callout's font beside them too.
        {"a page deleted and one turned", {{0, 0, 90}, {0, 2}}, false, "source-copy", 2},
        {"a page deleted, one turned, and a callout", {{0, 0, 90}, {0, 2}}, true, "source-copy", 2},
        {"two files merged", {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}},
        {"a part of each merged", {{1, 2}, {0, 0}, {1, 0}}},
        {"the layered page taken twice", {{0, 2}, {0, 0}, {0, 2}}},
    };
    for (const Case& case_of_layout : cases) {
      const std::string name = std::string(case_of_layout.name) + (packed ? ", packed" : "");
      const Case c{name.c_str(), case_of_layout.pages, case_of_layout.callout, case_of_layout.road,
                   case_of_layout.sections};
      EditPlan plan;
      for (const Taken& t : c.pages) plan.pages.push_back(page_of(ids[t.file], t.page, t.turn));
      if (c.callout) {
        plan.callouts = {
            Callout{0, 0.5f, 0.2f, 0.3f, 0.06f, FractionPoint{0.4f, 0.1f}, {0, 0, 255}, "выноска", {}, {}}};
      }
      const fs::path out = dir / "out.pdf";
      auto r = s.apply(plan, out);
      ASSERT_TRUE(r) << c.name << ": " << core::core_error_display(r.error());
      EXPECT_EQ(r->warnings, std::vector<std::string>()) << c.name;
      if (c.road) {
        EXPECT_EQ(r->road, c.road) << c.name;
      }
      EXPECT_TRUE(qpdf_check_ok(out)) << c.name;
      EXPECT_TRUE(others_draw_every_page(out, c.pages.size(), dir.path())) << c.name;
      if (c.sections) {
        EXPECT_EQ(cross_reference_sections(out), c.sections) << c.name;
      }

      QPDF q;
      q.processFile(out.string().c_str());
      QPDFObjectHandle root = q.getRoot();
      for (const char* key : {"/Lang", "/MarkInfo", "/StructTreeRoot", "/OCProperties", "/PageLabels", "/Names",
                              "/ViewerPreferences", "/PageMode", "/Metadata"})
        EXPECT_TRUE(root.hasKey(key)) << c.name << ": " << key;
      EXPECT_EQ(root.getKey("/Lang").getUTF8Value(), "ru-RU") << c.name;

      // Each page shows the label it had.
      std::vector<std::string> want_labels;
      for (const Taken& t : c.pages) want_labels.push_back(source_label(kinds[t.file].first, t.page));
      EXPECT_EQ(qpdf_labels(out, c.pages.size()), want_labels) << c.name;

      // The layer that was off is still off: the layered page draws as it did.
      std::set<int> used;
      for (std::size_t i = 0; i < c.pages.size(); ++i) {
        used.insert(c.pages[i].file);
        if (c.pages[i].page != 2) continue;
        const std::string drawn = pixels(out, static_cast<int>(i) + 1, dir.path());
        EXPECT_FALSE(drawn.empty()) << c.name;
        EXPECT_TRUE(drawn == pixels(files[c.pages[i].file], 3, dir.path())) << c.name << ", page " << i + 1;
      }
      // Each layered page's groups are the catalog's, the hidden one listed as off.
      QPDFObjectHandle ocp = root.getKey("/OCProperties");
      auto listed = [](QPDFObjectHandle list, QPDFObjectHandle group) {
        for (QPDFObjectHandle item : list.getArrayAsVector())
          if (item.getObjGen() == group.getObjGen()) return true;
        return false;
      };
      std::vector<QPDFObjectHandle> out_pages = q.getAllPages();
      for (std::size_t i = 0; i < c.pages.size(); ++i) {
        if (c.pages[i].page != 2) continue;
        QPDFObjectHandle groups = out_pages[i].getKey("/Resources").getKey("/Properties");
        EXPECT_TRUE(listed(ocp.getKey("/OCGs"), groups.getKey("/L1"))) << c.name << ", page " << i + 1;
        EXPECT_TRUE(listed(ocp.getKey("/OCGs"), groups.getKey("/L2"))) << c.name << ", page " << i + 1;
        EXPECT_TRUE(listed(ocp.getKey("/D").getKey("/OFF"), groups.getKey("/L2"))) << c.name << ", page " << i + 1;
        EXPECT_FALSE(listed(ocp.getKey("/D").getKey("/OFF"), groups.getKey("/L1"))) << c.name << ", page " << i + 1;
      }
      for (QPDFObjectHandle off : ocp.getKey("/D").getKey("/OFF").getArrayAsVector())
        EXPECT_EQ(off.getKey("/Name").getUTF8Value(), "Hidden") << c.name;

      // Every source's attachment, by its own name.
      std::set<std::string> want_attached;
      for (int f : used) want_attached.insert(kinds[f].second);
      EXPECT_EQ(attachments(out), want_attached) << c.name;

      // A link whose target page is taken keeps its target.
      std::vector<int> want_links;
      for (const Taken& t : c.pages) {
        const std::uint32_t target = t.page == 0 ? 2 : t.page == 1 ? 0 : 99;
        bool kept = false;
        for (const Taken& u : c.pages) kept = kept || (u.file == t.file && u.page == target);
        want_links.push_back(kept ? 1 : 0);
      }
      EXPECT_EQ(targeted_links(out, c.pages.size()), want_links) << c.name;

      // Each tagged page's /StructParents leads through the one parent tree to its own paragraph.
      QPDFObjectHandle tree = root.getKey("/StructTreeRoot");
      QPDFNumberTreeObjectHelper parents(tree.getKey("/ParentTree"), q);
      std::set<long long> keys;
      int tagged = 0;
      std::vector<QPDFObjectHandle> pages = q.getAllPages();
      for (std::size_t i = 0; i < pages.size(); ++i) {
        if (c.pages[i].page != 0) continue;
        ++tagged;
        ASSERT_TRUE(pages[i].getKey("/StructParents").isInteger()) << c.name << ", page " << i + 1;
        const long long key = pages[i].getKey("/StructParents").getIntValue();
        keys.insert(key);
        QPDFObjectHandle elems;
        ASSERT_TRUE(parents.findObject(key, elems)) << c.name << ", page " << i + 1;
        ASSERT_TRUE(elems.isArray() && elems.getArrayNItems() == 1) << c.name;
        QPDFObjectHandle elem = elems.getArrayItem(0);
        EXPECT_EQ(elem.getKey("/Pg").getObjGen(), pages[i].getObjGen()) << c.name << ", page " << i + 1;
        EXPECT_EQ(elem.getKey("/P").getObjGen(), tree.getObjGen()) << c.name;
      }
      EXPECT_EQ(keys.size(), static_cast<std::size_t>(tagged)) << c.name;
      EXPECT_EQ(tree.getKey("/K").getArrayNItems(), static_cast<int>(used.size())) << c.name;
      EXPECT_GT(tree.getKey("/ParentTreeNextKey").getIntValue(), *std::max_element(keys.begin(), keys.end())) << c.name;
    }
  }
}

// The 2415-page manual saved whole after a live edit: its outline has hundreds of entries on one level,
// each leading to the next, and every one of them is carried with its target.
TEST_F(CatalogEntries, ALongOutlineLevelIsCarriedWhole) {
  if (!testkit::tool_available("mutool")) GTEST_SKIP() << "mutool missing";
  const fs::path src = testkit::corpus("large-r-refman-2415p.pdf");
  const std::uint32_t id = s.open(src);
  auto doc = s.registry.get(id);
  ASSERT_TRUE(doc);
  (*doc)->live_edited = true;
  EditPlan plan;
  for (std::uint32_t p = 0; p < 2415; ++p) plan.pages.push_back(page_of(id, p));
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  auto outline = [](const fs::path& pdf) {
    return testkit::run_tool("mutool show " + testkit::quote(pdf) + " outline 2>/dev/null").out;
  };
  const std::string want = outline(src);
  EXPECT_EQ(std::count(want.begin(), want.end(), '\n'), 1426);
  EXPECT_TRUE(outline(out) == want);
  EXPECT_TRUE(qpdf_check_ok(out));
}

// A file whose every page draws into a layer that is off, taken whole twice: PDFium copies the groups again for
// the second copy, and each of its pages, not only the first, must name the catalog's groups.
TEST_F(CatalogEntries, EveryPageOfAFileTakenTwiceKeepsItsHiddenLayerHidden) {
  const fs::path src = testkit::fixtures_dir() / "quirks" / "hidden-layer.pdf";
  const std::uint32_t id = s.open(src);
  EditPlan plan;
  for (int copy = 0; copy < 2; ++copy)
    for (std::uint32_t page = 0; page < 3; ++page) plan.pages.push_back(page_of(id, page));
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(qpdf_check_ok(out));
  QPDF q;
  q.processFile(out.string().c_str());
  QPDFObjectHandle off = q.getRoot().getKey("/OCProperties").getKey("/D").getKey("/OFF");
  ASSERT_EQ(off.getArrayNItems(), 1);
  std::vector<QPDFObjectHandle> pages = q.getAllPages();
  ASSERT_EQ(pages.size(), 6u);
  fs::create_directories(dir / "source");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    QPDFObjectHandle hidden = pages[i].getKey("/Resources").getKey("/Properties").getKey("/L2");
    EXPECT_EQ(hidden.getObjGen(), off.getArrayItem(0).getObjGen());
    for (auto render : {&render_poppler, &render_mupdf}) {
      const auto before = render(src, static_cast<int>(i % 3) + 1, dir / "source");
      const auto after = render(out, static_cast<int>(i) + 1, dir.path());
      ASSERT_TRUE(before && after);
      EXPECT_TRUE(before->rgb == after->rgb) << (render == &render_poppler ? "poppler" : "mupdf");
    }
  }
}

// `qpdf --show-encryption` of a file opened with `password`.
std::string encryption_of(const fs::path& pdf, const std::string& password) {
  return testkit::run_tool("qpdf --password=" + testkit::quote(password) + " --show-encryption " + testkit::quote(pdf) +
                           " 2>&1")
      .out;
}

TEST_F(CatalogEntries, AProtectedFileIsWrittenUnderItsOwnProtection) {
  const fs::path plain = dir / "plain.pdf";
  testkit::write_file(plain, catalog_rich_pdf("A-", "first.txt"));
  struct Protection {
    const char* name;
    std::string how;  // qpdf --encrypt's arguments
    std::optional<std::string> password;
  } protections[] = {
      {"a user password, AES-256", "user owner 256 --print=none --modify=none", "user"},
      {"an owner password alone, AES-128", "'' owner 128 --use-aes=y --extract=n", std::nullopt},
      {"a user password, RC4", "user owner 128 --use-aes=n --modify=annotate", "user"},
  };
  struct Case {
    const char* name;
    std::vector<std::uint32_t> pages;
    std::uint16_t rotation = 0;
    bool callout = false;  // its font a pass of the same session as the encryption's
  } cases[] = {
      {"a new order", {2, 0, 1}},
      {"a page deleted", {0, 2}},
      {"a page taken twice", {0, 0, 1}},
      {"every page turned", {0, 1, 2}, 90},
      {"a new order and a callout", {2, 0, 1}, 0, true},
      {"a page deleted, every page turned, and a callout", {0, 2}, 90, true},
  };
  for (const Protection& p : protections) {
    const fs::path locked = dir / "locked.pdf";
    const std::uint32_t id = s.open_encrypted(plain, locked, p.how, p.password);
    ASSERT_NE(id, 0u) << p.name;
    const std::string pw = p.password.value_or("");
    const std::string want = encryption_of(locked, pw);
    ASSERT_NE(want.find("R = "), std::string::npos) << want;
    for (const Case& c : cases) {
      EditPlan plan;
      for (std::uint32_t page : c.pages) plan.pages.push_back(page_of(id, page, c.rotation));
      if (c.callout) {
        plan.callouts = {
            Callout{0, 0.5f, 0.2f, 0.3f, 0.06f, FractionPoint{0.4f, 0.1f}, {0, 0, 255}, "выноска", {}, {}}};
      }
      const fs::path out = dir / "out.pdf";
      auto r = s.apply(plan, out);
      ASSERT_TRUE(r) << p.name << ", " << c.name << ": " << core::core_error_display(r.error());
      EXPECT_EQ(r->warnings, std::vector<std::string>()) << p.name << ", " << c.name;
      EXPECT_TRUE(others_draw_every_page(out, c.pages.size(), dir.path(), p.password)) << p.name << ", " << c.name;
      EXPECT_EQ(encryption_of(out, pw), want) << p.name << ", " << c.name;
      // The owner password opens it too, and no password does not when the source needed one.
      EXPECT_NE(encryption_of(out, "owner").find("R = "), std::string::npos) << p.name << ", " << c.name;
      const auto open = testkit::run_tool("qpdf --check " + testkit::quote(out) + " 2>&1");
      EXPECT_EQ(open.exit_code == 0, !p.password) << p.name << ", " << c.name << ": " << open.out;
      const auto check =
          testkit::run_tool("qpdf --password=" + testkit::quote(pw) + " --check " + testkit::quote(out) + " 2>&1");
      EXPECT_EQ(check.exit_code, 0) << p.name << ", " << c.name << ": " << check.out;
      EXPECT_EQ(attachments(out, pw), std::set<std::string>{"first.txt"}) << p.name << ", " << c.name;
    }
    s.registry.remove(id);
  }
}

}  // namespace
}  // namespace quorvan::plan::test
