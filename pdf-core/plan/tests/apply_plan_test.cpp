/*
 * Runs whole saves and judges the results mostly from outside, with qpdf, pdftotext, pdfinfo and
 * the poppler and mupdf renderers. Three plain tests first check the helpers that group pages,
 * name the temporary file and turn page fractions and opacity into PDF values. The rest share a
 * fixture: a test opens sources in the session, builds an EditPlan whose page indexes count from
 * 0, applies it to a path in a temporary folder, then compares the file or the refusal with what
 * the source gives. Failure tests steer the save through a fault hook that is set outside the
 * fixture and must be cleared again. The last test ties kinds of plans to the road named in the
 * answer.
 */
#include "pdf-core/document/owned_document.h"
#include "pdf-core/plan/apply_plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <sstream>

#include "pdf-core/document/document_info.h"
#include "pdf-core/document/page_scan.h"
#include "pdf-core/pdf/pdfium_api.h"
#include "pdf-core/plan/fault_hook.h"
#include "pdf-core/plan/output_file.h"
#include "pdf-core/plan/phases/phases.h"
#include "pdf-core/plan/plan_reader.h"
#include "pdf-core/plan/tests/plan_test_support.h"

namespace quorvan::plan::test {
namespace {
using testkit::corpus;
namespace pdf = core::pdf;

// Holds the session with its open documents and signature library, and a temporary folder for the
// outputs. Several tests list that folder's names, so a stray file written there by a test's own
// tools would fail them.
class ApplyPlan : public ::testing::Test {
 protected:
  // A skip here also skips the test body, so the tests may call qpdf without asking for it again.
  // Tests that need further tools check for those themselves.
  void SetUp() override {
    testkit::use_dev_pdfium();
    if (!testkit::tool_available("qpdf")) GTEST_SKIP() << "qpdf missing";
  }
  // The hook is not a member, so it would outlive the test that set it. Clearing it here covers a
  // body that an ASSERT left early; a hook left behind would go on to fail later saves and would
  // refer to locals that no longer exist.
  void TearDown() override { set_fault_hook_for_test({}); }
  Session s;
  testkit::TempDir dir;
};

// Checks the two groupings of planned pages. single_source_pages answers when the pages are one
// document's in strictly rising order; plan_page_imports gives the page lists to import and, for
// each place of the plan, which imported page belongs there.
TEST(PlanHelpers, PageRunsAndSingleSource) {
  std::vector<PlannedPage> ascending = {page_of(3, 0), page_of(3, 1), page_of(3, 5)};
  auto single = single_source_pages(ascending);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->pages, (std::vector<std::uint32_t>{0, 1, 5}));
  // The four refusals, one reason each: falling order, a page repeated, two documents, and no
  // pages.
  EXPECT_FALSE(single_source_pages({page_of(3, 2), page_of(3, 0)}));
  EXPECT_FALSE(single_source_pages({page_of(3, 0), page_of(3, 0)}));
  EXPECT_FALSE(single_source_pages({page_of(3, 0), page_of(4, 1)}));
  EXPECT_FALSE(single_source_pages({}));
  // In the first case the imports lay down 1:4, 1:5, 1:6, 2:6, 1:6 as pages 0 to 4. The plan's
  // third page, 2:6, is therefore imported page 3 and its fourth, 1:6, is page 2, which gives the
  // order 0, 1, 3, 2, 4. The repeated 1:6 needs a second import of document 1, while pages merely
  // out of order stay in one list.
  struct Case {
    std::vector<PlannedPage> pages;
    PageImports imports;
  } cases[] = {
      {{page_of(1, 4), page_of(1, 5), page_of(2, 6), page_of(1, 6), page_of(1, 6)},
       {{{1, {4, 5, 6}}, {2, {6}}, {1, {6}}}, {0, 1, 3, 2, 4}}},
      {{page_of(1, 2), page_of(1, 1), page_of(1, 0)}, {{{1, {2, 1, 0}}}, {0, 1, 2}}},
      {{page_of(1, 1), page_of(1, 0), page_of(1, 3), page_of(1, 2)}, {{{1, {1, 0, 3, 2}}}, {0, 1, 2, 3}}},
      {{page_of(1, 0), page_of(2, 0), page_of(1, 1), page_of(2, 1)}, {{{1, {0, 1}}, {2, {0, 1}}}, {0, 2, 1, 3}}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(plan_page_imports(c.pages), c.imports);
}

// The temporary file stands in the target's own folder, since a rename cannot cross file systems.
// It is the target's name with a dot before it and a suffix after it. A target with no usable file
// name ("/", "" or "dir/..") gets output.pdf in that place.
TEST(PlanHelpers, TemporaryPathBesideTarget) {
  struct Case {
    const char* target;
    const char* temp;
  } cases[] = {
      {"/out/a.pdf", "/out/.a.pdf.quorvan-tmp"}, {"a.pdf", ".a.pdf.quorvan-tmp"},
      {"/", "./.output.pdf.quorvan-tmp"},        {"", "./.output.pdf.quorvan-tmp"},
      {"dir/..", "dir/.output.pdf.quorvan-tmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(temporary_path_for(c.target).string(), c.temp) << c.target;
}

// Fractions are of the page as shown, measured from its lower left corner, and the result is in
// the page's own unturned points. The last argument is the least side a rectangle may have.
TEST(PlanHelpers, ShownRectAndAlpha) {
  core::PageGeometry g{0, 0, 600, 800, 90};
  // Turned by 90, the 600 x 800 page shows 800 wide and 600 high. The shown x runs up the page:
  // 0.25 and 0.35 of 800 are 200 and 280. The shown y runs against the page's x: 0.5 to 0.7 up
  // leaves 0.3 to 0.5 of 600, so 180 to 300.
  pdf::Rect r = shown_to_page_rect(g, 0.25f, 0.5f, 0.1f, 0.2f, 0.5f);
  EXPECT_FLOAT_EQ(r.left, 180);
  EXPECT_FLOAT_EQ(r.bottom, 200);
  EXPECT_FLOAT_EQ(r.right, 300);
  EXPECT_FLOAT_EQ(r.top, 280);
  // A width of 0 and a height that is not a number both come out as the least side of 0.5, so a
  // bad size cannot reach the page as an empty or NaN rectangle.
  pdf::Rect thin = shown_to_page_rect(core::PageGeometry{0, 0, 600, 800, 0}, 0.5f, 0.5f, 0, NAN, 0.5f);
  EXPECT_FLOAT_EQ(thin.right - thin.left, 0.5f);
  EXPECT_FLOAT_EQ(thin.top - thin.bottom, 0.5f);
  // Opacity is clamped to 0..1 before scaling, and 0.5 * 255 = 127.5 rounds up to 128. NaN becomes
  // 0, fully transparent; comparisons with NaN are false, so a plain clamp would not be enough to
  // ensure that.
  EXPECT_EQ(alpha_of(1.5f), 255);
  EXPECT_EQ(alpha_of(-0.2f), 0);
  EXPECT_EQ(alpha_of(0.5f), 128);
  EXPECT_EQ(alpha_of(NAN), 0);
}

// Mixes what the byte-copying roads do not take together: interleaved sources, falling order, a
// repeated page and turns. The save has to import the pages and put them in the plan's order.
TEST_F(ApplyPlan, TwoDocumentsReorderedAndRotated) {
  const auto a = s.open(corpus("text-latex-4pages.pdf"));
  const auto b = s.open(corpus("rotate-20p-mixed.pdf"));
  EditPlan plan;
  plan.pages = {page_of(a, 2), page_of(b, 0, 90), page_of(a, 0, 180), page_of(b, 3, 270), page_of(a, 2)};
  const fs::path out = dir / "merged.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_EQ(r->page_count, 5u);
  EXPECT_EQ(r->byte_len, fs::file_size(out));
  EXPECT_EQ(testkit::run_tool("qpdf --show-npages " + testkit::quote(out)).out, "5\n");
  // Compared as a whole text, so a renamed key, another key order or an added field shows up here.
  EXPECT_EQ(json::to_text(*r), "{\"path\":" + json::to_text(out.string()) +
                                   ",\"byteLen\":" + std::to_string(r->byte_len) +
                                   ",\"pageCount\":5,\"road\":\"imported\",\"warnings\":[]}");
  EXPECT_TRUE(qpdf_check_ok(out));
  auto src_b = qpdf_rotations(corpus("rotate-20p-mixed.pdf"));
  auto rot = qpdf_rotations(out);
  ASSERT_EQ(rot.size(), 5u);
  // The plan's turn is added to the one the page already has, and the sum is taken modulo 360. The
  // pages of the first source have no turn of their own, so theirs is the plan's alone.
  EXPECT_EQ(rot[0], 0);
  EXPECT_EQ(rot[1], (src_b[0] + 90) % 360);
  EXPECT_EQ(rot[2], 180);
  EXPECT_EQ(rot[3], (src_b[3] + 270) % 360);
  // The tools count pages from 1 and the plan from 0: the plan's first page, index 2, is page 3 of
  // the source.
  EXPECT_EQ(pdftotext_page(out, 1), pdftotext_page(corpus("text-latex-4pages.pdf"), 3));
  EXPECT_EQ(pdftotext_page(out, 3), pdftotext_page(corpus("text-latex-4pages.pdf"), 1));
  EXPECT_EQ(pdftotext_page(out, 5), pdftotext_page(corpus("text-latex-4pages.pdf"), 3));
  // The output alone in the folder shows that the temporary file was renamed, not copied and left.
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"merged.pdf"});
}

// Pages of one source in another order share one copy of the source's resources: the reversed or
// pair-swapped 2415-page manual stays about the size of the same pages saved in order, each page showing
// the page the plan names.
TEST_F(ApplyPlan, ReorderedPagesDoNotMultiplySharedResources) {
  const fs::path manual = corpus("large-r-refman-2415p.pdf");
  const auto m = s.open(manual);
  constexpr std::uint32_t n = 2415;
  EditPlan in_order;
  for (std::uint32_t i = 0; i < n; ++i) in_order.pages.push_back(page_of(m, i));
  ASSERT_TRUE(s.apply(in_order, dir / "in-order.pdf"));
  // The in-order save is the yardstick rather than the source, so the limit below measures what
  // reordering adds and not what saving does.
  const double baseline = static_cast<double>(fs::file_size(dir / "in-order.pdf"));
  struct Case {
    const char* name;
    // Maps a page of the output to the page of the source it must show. Reversed, 0 gives 2414.
    // Swapped, 0 gives 1 and 1 gives 0; 2415 is odd, so the last page, 2414, has no partner and
    // stays.
    std::uint32_t (*source_page)(std::uint32_t);
  } cases[] = {
      {"reversed.pdf", [](std::uint32_t i) { return n - 1 - i; }},
      {"swapped.pdf", [](std::uint32_t i) { return i + 1 < n ? (i % 2 == 0 ? i + 1 : i - 1) : i; }},
  };
  for (const auto& c : cases) {
    EditPlan plan;
    for (std::uint32_t i = 0; i < n; ++i) plan.pages.push_back(page_of(m, c.source_page(i)));
    const fs::path out = dir / c.name;
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    // Were the shared fonts and pictures copied once for each break in the page order, the swapped
    // plan, which breaks at nearly every page, would go far past this tenth.
    EXPECT_LT(static_cast<double>(fs::file_size(out)), 1.1 * baseline) << c.name;
    EXPECT_TRUE(qpdf_check_ok(out)) << c.name;
    // Both ends, a neighbour of the first page and one from the middle: reading the text of 2415
    // pages twice over would take too long, and the last index is the unpaired page of the swapped
    // plan.
    for (std::uint32_t i : {0u, 1u, 1200u, n - 1}) {
      EXPECT_EQ(pdftotext_page(out, static_cast<int>(i) + 1),
                pdftotext_page(manual, static_cast<int>(c.source_page(i)) + 1))
          << c.name << " page " << i;
    }
  }
}

// A page deleted from a file with object streams: the output keeps them and a compressed cross-reference,
// so it stays about the source's size, and every reader shows the kept pages as the source did. A source
// below PDF 1.5 keeps its plain objects and table.
TEST_F(ApplyPlan, DeletingAPageKeepsTheSourcesCompactness) {
  // One page is deleted from each file: an early one, the first, or one in the middle, so the
  // shift of the later pages is tested from different places.
  struct Case {
    const char* file;
    std::uint32_t deleted;
    bool packed;
    bool had_object_streams;  // copied from its own bytes, so the deleted page's objects go
  } cases[] = {
      {"large-r-refman-2415p.pdf", 5, true, true},
      {"cjk-ctex-manual-175p.pdf", 2, true, true},
      {"cyrillic-ugost2008-28p.pdf", 0, true, false},
      {"form-filled-values-3p.pdf", 1, false, false},
  };
  for (const auto& c : cases) {
    const fs::path source = corpus(c.file);
    const auto id = s.open(source);
    const auto count =
        static_cast<std::uint32_t>(std::stoi(testkit::run_tool("qpdf --show-npages " + testkit::quote(source)).out));
    EditPlan plan;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (i != c.deleted) plan.pages.push_back(page_of(id, i));
    }
    const fs::path out = dir / (std::string("without-page-") + c.file);
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << c.file << ": " << core::core_error_display(r.error());
    EXPECT_TRUE(qpdf_check_ok(out)) << c.file;
    const std::string xref = testkit::run_tool("qpdf --show-xref " + testkit::quote(out)).out;
    // qpdf lists an object that lives in an object stream as compressed, so one such entry tells
    // the packed form from the plain one. The check runs both ways: the unpacked source must not
    // gain object streams.
    EXPECT_EQ(xref.find(": compressed;") != std::string::npos, c.packed) << c.file;
    if (c.packed) {
      EXPECT_LE(static_cast<double>(fs::file_size(out)), 1.05 * static_cast<double>(fs::file_size(source))) << c.file;
    }
    EXPECT_EQ(testkit::run_tool("pdfinfo " + testkit::quote(out) + " | awk '/^Pages:/ {print $2}'").out,
              std::to_string(count - 1) + "\n")
        << c.file;
    // The output has count - 1 pages, so its last index is count - 2.
    const std::uint32_t last = count - 2;
    for (std::uint32_t i : {0u, last}) {
      // Pages before the deleted one keep their index and later ones move down by one. With page 0
      // deleted, output page 0 is source page 1.
      const std::uint32_t from = i < c.deleted ? i : i + 1;
      EXPECT_EQ(pdftotext_page(out, static_cast<int>(i) + 1), pdftotext_page(source, static_cast<int>(from) + 1))
          << c.file << " page " << i;
    }
    EXPECT_TRUE(render_poppler(out, static_cast<int>(last) + 1, dir.path())) << c.file;
    EXPECT_TRUE(render_mupdf(out, static_cast<int>(last) + 1, dir.path())) << c.file;
    if (!c.had_object_streams) continue;
    // The deleted page and its content streams do not stay behind in the file.
    std::istringstream pages(testkit::run_tool("qpdf --show-pages " + testkit::quote(source)).out);
    // The object numbers of the deleted page, as qpdf lists them for the source: the page's own
    // object, then the objects listed under it.
    std::vector<std::string> own;
    bool in_deleted = false;
    for (std::string line; std::getline(pages, line);) {
      // A line starting with "page " opens the next page's block, so the flag holds for the
      // indented lines after it until the following page begins. qpdf counts from 1, hence deleted
      // + 1.
      if (line.starts_with("page ")) in_deleted = line.starts_with("page " + std::to_string(c.deleted + 1) + ":");
      const std::size_t ref = line.find(" 0 R");
      if (!in_deleted || ref == std::string::npos) continue;
      // Takes the number that stands before " 0 R". In "page 6: 41 0 R" the last space or colon
      // before the reference is the one ahead of 41, so the text between the two is "41".
      own.push_back(line.substr(line.find_last_of(" :", ref - 1) + 1, ref - line.find_last_of(" :", ref - 1) - 1));
    }
    // Without the page and at least one content stream found, the loop below would have next to
    // nothing to look for and would pass however the file was written.
    ASSERT_GE(own.size(), 2u) << c.file;
    // The line break before the number keeps 41 from being found inside 141. The numbers are the
    // source's, so the check relies on this copy keeping object numbers as they were.
    for (const std::string& n : own) EXPECT_EQ(xref.find("\n" + n + "/0: "), std::string::npos) << c.file << ": " << n;
  }
}

// A turn may be any multiple of 90, larger than a full circle too, and is reduced only after it is
// added to the page's own turn.
TEST_F(ApplyPlan, RotationsAreQuarterTurns) {
  const auto b = s.open(corpus("rotate-20p-mixed.pdf"));
  const auto src = qpdf_rotations(corpus("rotate-20p-mixed.pdf"));
  // The wrap shows only with this page's own turn: 270 + 65520 = 65790 is past 65535 and would
  // wrap to 254, which is no quarter turn. Summed in full, it is 270 again modulo 360.
  ASSERT_EQ(src[2], 270);
  // 450 is a quarter turn; 65520 a whole number of turns, summed without wrapping at 16 bits.
  EditPlan plan;
  plan.pages = {page_of(b, 0, 450), page_of(b, 2, 65520), page_of(b, 3, 360)};
  auto r = s.apply(plan, dir / "turned.pdf");
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_EQ(qpdf_rotations(dir / "turned.pdf"), (std::vector<int>{(src[0] + 90) % 360, 270, src[3]}));
  // A turn that is no multiple of 90 degrees is refused before anything is written.
  testkit::write_file(dir / "target.pdf", "old");
  // The smallest odd turn, half a quarter, and the largest value the 16-bit field holds, which is
  // 15 past a multiple of 90.
  for (std::uint16_t degrees : {45, 65535, 1}) {
    plan.pages = {page_of(b, 0), page_of(b, 1, degrees)};
    r = s.apply(plan, dir / "target.pdf");
    ASSERT_FALSE(r) << degrees;
    EXPECT_EQ(r.error().kind, core::ErrorKind::Malformed);
    // The bad turn is on the plan's second page, index 1, and the message counts pages from 1 for
    // the reader.
    EXPECT_EQ(r.error().text,
              "страницу 2 можно повернуть только на угол, кратный 90°, а не на " + std::to_string(degrees) + "°");
    EXPECT_EQ(testkit::read_file(dir / "target.pdf"), "old");
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"target.pdf", "turned.pdf"}));
  }
}

// The index is checked against the source's page count whichever road the order of the pages would
// lead to, and the folder stays empty because no temporary file has been created by then.
TEST_F(ApplyPlan, PageIndexPastSourceEndIsRefusedBeforeComposing) {
  const auto a = s.open(corpus("text-latex-4pages.pdf"));
  for (auto pages : {std::vector<PlannedPage>{page_of(a, 0), page_of(a, 4)},     // copy road
                     std::vector<PlannedPage>{page_of(a, 9), page_of(a, 0)}}) {  // import road
    EditPlan plan;
    plan.pages = pages;
    auto r = s.apply(plan, dir / "out.pdf");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, core::ErrorKind::NoSuchPage);
    EXPECT_EQ(r.error().count, 4u);
    // The error carries the index as the plan gave it, from 0, and the source's count. The first
    // plan starts with a good page and fails on index 4; the second starts with the bad index 9.
    EXPECT_EQ(r.error().page, pages[0].page_index == 0 ? 4u : 9u);
    EXPECT_TRUE(folder_names(dir.path()).empty());
  }
}

// Each plan breaks one rule, and both the kind and the text of the refusal are compared. The
// folder must stay empty, so these checks have to come before the temporary file is created.
TEST_F(ApplyPlan, RefusalsBeforeAnyFile) {
  const auto a = s.open(corpus("text-latex-4pages.pdf"));
  struct Case {
    const char* name;
    EditPlan plan;
    core::ErrorKind kind;
    std::string text;
  };
  EditPlan closed;
  // Two of the documents are not open, and 77 comes first in the plan. The refusal names 55, the
  // lower id, so the answer does not depend on the order of the pages.
  closed.pages = {page_of(77, 0), page_of(a, 0), page_of(55, 0)};
  EditPlan no_signature;
  no_signature.pages = {page_of(a, 0)};
  no_signature.stamps = {Stamp{9, 0, 0, 0, 0.1f, 0, 1}};
  EditPlan empty;
  EditPlan markup_on_empty;
  // No page exists for the mark to stand on, and that is what gets reported: the marks' pages are
  // checked before the plan is found to be empty.
  markup_on_empty.markups = {Markup{}};
  EditPlan stamp_past_end;
  // The picture is in the library, so the stamp passes the signature check and fails on its page:
  // index 1 in a plan of one page.
  s.library[4] = solid_image(2, 2, 0, 0, 0);
  stamp_past_end.pages = {page_of(a, 0)};
  stamp_past_end.stamps = {Stamp{4, 1, 0, 0, 0.1f, 0, 1}};
  const Case cases[] = {
      {"closed", closed, core::ErrorKind::Malformed, "документ 55 уже закрыт"},
      {"signature", no_signature, core::ErrorKind::Malformed, "подпись 9 не найдена в библиотеке"},
      {"empty", empty, core::ErrorKind::Malformed, "план пустой: в документе не осталось ни одной страницы"},
      {"markup", markup_on_empty, core::ErrorKind::NoSuchPage, ""},
      {"stamp", stamp_past_end, core::ErrorKind::NoSuchPage, ""},
  };
  for (const auto& c : cases) {
    auto r = s.apply(c.plan, dir / "out.pdf");
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, c.kind) << c.name;
    EXPECT_EQ(r.error().text, c.text) << c.name;
    EXPECT_TRUE(folder_names(dir.path()).empty()) << c.name;
  }
}

// A copy made from bytes must take them from the file that was opened. Reading the path again at
// save time would give the pages of whatever file stands there now.
TEST_F(ApplyPlan, CopyReadsTheOpenDocumentNotWhatNowStandsAtItsPath) {
  const fs::path src = dir / "src.pdf";
  testkit::write_file(src, testkit::read_file(corpus("text-latex-4pages.pdf")));
  const auto a = s.open(src);
  // Another program replaces the file after it was opened.
  testkit::write_file(dir / "other.pdf", testkit::read_file(corpus("text-libreoffice-1page-truetype.pdf")));
  // The rename puts a new file under the old name, while the file opened before lives on for
  // whoever holds it open. Overwriting the file in place would have changed the open document's
  // bytes as well.
  fs::rename(dir / "other.pdf", src);
  EditPlan plan;
  plan.pages = {page_of(a, 1), page_of(a, 3)};
  auto r = s.apply(plan, dir / "out.pdf");
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_EQ(pdftotext_page(dir / "out.pdf", 2), pdftotext_page(corpus("text-latex-4pages.pdf"), 4));
  // Even when the file is gone.
  fs::remove(src);
  r = s.apply(plan, dir / "out2.pdf");
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_EQ(pdftotext_page(dir / "out2.pdf", 1), pdftotext_page(corpus("text-latex-4pages.pdf"), 2));
}

// A file whose open answered from its own bytes (as the window opens one) saves from what the open read: the
// same file as from a reading made for the save, and the same again when saved twice.
TEST_F(ApplyPlan, AFileOpenedFromItsBytesSavesAsFromAFreshReading) {
  const fs::path src = dir / "src.pdf";
  testkit::write_file(src, testkit::read_file(corpus("text-latex-4pages.pdf")));
  const auto fresh = s.open(src);
  auto opened = core::open_file_with_info(src, std::nullopt);
  ASSERT_TRUE(opened);
  const auto scanned = s.registry.insert(std::move(opened->document));
  ASSERT_TRUE(s.registry.get(scanned));
  // Guards the comparison: with no scan kept from the open, this document would save by the same
  // path as the other one and the test would prove nothing.
  ASSERT_TRUE((*s.registry.get(scanned))->scan);
  const Annotation highlight{AnnotationKind::Highlight, 0, 0.1f, 0.7f, 0.3f, 0.03f, {255, 255, 0}, 0.5f, "", {}};
  struct Case {
    const char* what;
    bool highlighted;
    const char* road;
  };
  const Case cases[] = {{"a page dropped", false, "kept-pages"},
                        {"a page dropped and a highlight", true, "kept-pages-update"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops page index 1 of four, so the output's pages 1, 2 and 3 are the source's 1, 3 and 4,
    // which is what the text check below works out.
    auto plan_of = [&](std::uint32_t id) {
      EditPlan p{{page_of(id, 0), page_of(id, 2), page_of(id, 3)}};
      if (c.highlighted) p.annotations = {highlight};
      return p;
    };
    std::vector<fs::path> outs;
    // The scanned document comes twice, so a save that used up or altered what the open had read
    // would show in the third file.
    for (const std::uint32_t id : {fresh, scanned, scanned}) {
      outs.push_back(dir / ("opened" + std::to_string(n++) + ".pdf"));
      auto r = s.apply(plan_of(id), outs.back());
      ASSERT_TRUE(r) << core::core_error_display(r.error());
      EXPECT_EQ(r->road, c.road);
      EXPECT_TRUE(qpdf_check_ok(outs.back()));
      EXPECT_TRUE(render_mupdf(outs.back(), 3, dir.path()));
      for (const int page : {1, 2, 3}) {
        EXPECT_EQ(pdftotext_page(outs.back(), page), pdftotext_page(src, page == 1 ? 1 : page + 1)) << page;
      }
    }
    // Identical bytes are asked of the plain copy alone; the highlighted one is held to its road,
    // its text and qpdf's check.
    if (!c.highlighted) {
      EXPECT_EQ(testkit::read_file(outs[1]), testkit::read_file(outs[0]));
      EXPECT_EQ(testkit::read_file(outs[2]), testkit::read_file(outs[0]));
    }
  }
}

// The target is also the source. The save must put a new file in its place and leave the opened
// one readable, or the second round would have nothing to copy from.
TEST_F(ApplyPlan, SavingOverTheOpenFileKeepsThatDocumentWorking) {
  const fs::path target = dir / "doc.pdf";
  testkit::write_file(target, testkit::read_file(corpus("text-latex-4pages.pdf")));
  ::chmod(target.c_str(), 0640);
  const auto a = s.open(target);
  // By the second round the path holds a file of two pages, yet the plan still names index 2. It
  // succeeds only if the pages come from the document as opened.
  for (int round = 0; round < 2; ++round) {
    EditPlan plan;
    plan.pages = {page_of(a, 0), page_of(a, 2)};
    plan.markups = {Markup{MarkupKind::Highlight, 0, 0.1f, 0.1f, 0.2f, 0.05f, {255, 255, 0}, 0.5f}};
    auto r = s.apply(plan, target);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_TRUE(qpdf_check_ok(target));
    EXPECT_EQ(qpdf_rotations(target).size(), 2u);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The new file takes over the permissions of the one it replaces; otherwise a save would
    // change who may read the document.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The open document still reads its own (old) file: four pages, and the copy of the next round
    // comes from it.
    auto doc = s.registry.get(a);
    ASSERT_TRUE(doc);
    pdf::PdfiumLock lock;
    EXPECT_EQ((*doc)->document.page_count(lock), 4);
    // Index 3 is not in the saved file, so its objects can come only from the old bytes. Counting
    // them makes PDFium load the page, which the page count alone would not.
    auto objects = core::read_page<int>(**doc, lock, 3, [&](pdf::Page& p) -> core::Result<int> {
      return pdf::api(lock).FPDFPage_CountObjects(p.get());
    });
    ASSERT_TRUE(objects);
    EXPECT_GT(*objects, 0);
  }
  EXPECT_EQ(pdftotext_page(target, 2), pdftotext_page(corpus("text-latex-4pages.pdf"), 3));
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"doc.pdf"});
}

// A failure at every step leaves the target as it was, the open documents unchanged and no temporary file.
TEST_F(ApplyPlan, CrashSafetyAtEveryStep) {
  const auto form = s.open(corpus("form-all-field-types.pdf"));
  const auto text = s.open(corpus("text-latex-4pages.pdf"));
  s.library[0] = solid_image(4, 4, 0, 160, 0);
  const fs::path target = dir / "target.pdf";
  const std::string old_bytes = "old target bytes";
  testkit::write_file(target, old_bytes);
  // The plan carries something for every composing step in the list below. A step with nothing to
  // do might not reach its fault point, and the save would then succeed where a failure is
  // expected.
  EditPlan plan;
  plan.pages = {page_of(form, 0, 90)};
  plan.fills = {FieldFill{"text", "новое"}};
  plan.objects = {ObjectEdit{0, 0, ObjectOp{ObjectOp::Move{1, 1}}}};
  plan.markups = {Markup{MarkupKind::Cover, 0, 0.8f, 0.9f, 0.1f, 0.05f, {0, 0, 0}, 1}};
  plan.annotations = {Annotation{AnnotationKind::Square, 0, 0.5f, 0.5f, 0.1f, 0.1f, {0, 0, 255}, 1, "", {}}};
  plan.numbering = Numbering{NumberPlace::BottomCenter, "{n}", 1, 0, 0, 10, 20, {0, 0, 0}};
  plan.crop = Crop{0.01f, 0.01f, 0.01f, 0.01f, false, 0, 0};
  plan.stamps = {Stamp{0, 0, 0.1f, 0.1f, 0.1f, 0, 1}};
  plan.inks = {Ink{0, {{{0.1f, 0.1f}, {0.2f, 0.2f}}}, {255, 0, 0}, 2, 1, false}};
  plan.callouts = {Callout{0, 0.6f, 0.1f, 0.2f, 0.05f, FractionPoint{0.5f, 0.05f}, {0, 0, 255}, "note", {}}};
  const char* steps[] = {"read",    "create",      "compose", "rotation", "fills",     "objects",
                         "markups", "annotations", "inks",    "callouts", "numbering", "crop",
                         "stamps",  "save",        "write",   "flush",    "move"};
  auto request = json::to_text(std::string("x"));
  for (const char* step : steps) {
    // Fails the save at the one step whose name matches and lets the earlier ones run, so the
    // clean-up is tested with more work done each time. The hook holds a reference to the loop's
    // variable and is replaced on every pass.
    set_fault_hook_for_test([&](std::string_view at) { return at == step; });
    bool failed = false;
    // Reading the plan from its text comes before apply, so its fault point is reached by calling
    // the reader directly.
    if (std::string_view(step) == "read") {
      failed = !read_edit_plan("{\"pages\":[]}");
    } else {
      auto r = s.apply(plan, target);
      failed = !r;
      // A failure of the file being written says so, not that a file could not be opened.
      const std::string_view at = step;
      if (!r && (at == "create" || at == "write" || at == "flush" || at == "move")) {
        EXPECT_TRUE(core::core_error_display(r.error()).starts_with("не удалось записать файл: ")) << step;
      }
    }
    EXPECT_TRUE(failed) << step;
    EXPECT_EQ(testkit::read_file(target), old_bytes) << step;
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"target.pdf"}) << step;
  }
  set_fault_hook_for_test({});
  EXPECT_EQ(s.registry.size(), 2u);
  for (std::uint32_t id : {form, text}) {
    auto doc = s.registry.get(id);
    ASSERT_TRUE(doc);
    // Fills, object edits and marks are made for the output. Had they touched the open document,
    // it would count as edited and later saves of it would carry them.
    EXPECT_FALSE((*doc)->live_edited);
  }
  // With no fault the same plan saves, and the source still shows its old value.
  auto r = s.apply(plan, target);
  // Also shows that the failures above came from the hook and not from a fault in this large plan.
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(qpdf_check_ok(target));
  EXPECT_EQ(qpdf_rotations(target), std::vector<int>{90});
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"target.pdf"});
}

// A written file that does not read strictly never replaces the target, though PDFium would open it: a byte
// lost in the middle of what PDFium's road wrote shifts every offset after it.
TEST_F(ApplyPlan, AWrittenFileThatDoesNotReadStrictlyIsRefused) {
  const auto a = s.open(corpus("text-latex-4pages.pdf"));
  const fs::path target = dir / "target.pdf";
  testkit::write_file(target, "old target bytes");
  EditPlan plan;
  // The turn matters: it sends the plan to PDFium's road, the one whose output the lost byte is
  // meant to hurt.
  plan.pages = {page_of(a, 0, 90), page_of(a, 1)};
  int writes = 0;
  // The counter moves only when the step's name matches, as && stops before it otherwise. One byte
  // is therefore lost in the whole save, at the first chance.
  set_fault_hook_for_test([&](std::string_view at) { return at == "lost byte" && writes++ == 0; });
  auto r = s.apply(plan, target);
  set_fault_hook_for_test({});
  ASSERT_FALSE(r);
  EXPECT_TRUE(core::core_error_display(r.error()).starts_with("не удалось записать файл: записанный файл повреждён: "))
      << core::core_error_display(r.error());
  EXPECT_EQ(testkit::read_file(target), "old target bytes");
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"target.pdf"});
  // Unhurt, the same plan saves.
  r = s.apply(plan, target);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(qpdf_check_ok(target));
}

// A source that already fails the strict reading saves when its copy fails it only as the source does: a
// page annotation that refers to an absent object.
TEST_F(ApplyPlan, ASourceWithADanglingReferenceStillSaves) {
  // Four objects, numbered from 1 in the order given, so the annotation's popup, object 9, does
  // not exist. A check that refused every dangling reference would make such a file impossible to
  // save.
  const fs::path src = dir / "dangling.pdf";
  testkit::write_file(
      src, testkit::pdf_of_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
                                    "/Annots [4 0 R] >>",
                                    "<< /Type /Annot /Subtype /Text /Rect [9 9 30 30] /Popup 9 0 R >>"}));
  const auto a = s.open(src);
  // A turn can change which road takes the plan, so the same source is saved both with and without
  // one.
  for (std::uint16_t rotation : {0, 90}) {
    EditPlan plan;
    plan.pages = {page_of(a, 0, rotation)};
    const fs::path out = dir / "out.pdf";
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << rotation << ": " << core::core_error_display(r.error());
    EXPECT_EQ(qpdf_rotations(out), std::vector<int>{rotation}) << rotation;
  }
}

TEST_F(ApplyPlan, ALinkPlantedAtTheTemporaryNameIsNotFollowed) {
  const auto a = s.open(corpus("text-latex-4pages.pdf"));
  const fs::path victim = dir / "victim.txt";
  testkit::write_file(victim, "keep me");
  // This is the very name temporary_path_for gives for out.pdf. Opening it for writing in the
  // ordinary way would follow the link and overwrite the other file.
  fs::create_symlink(victim, dir / ".out.pdf.quorvan-tmp");
  EditPlan plan;
  plan.pages = {page_of(a, 0)};
  // The save writes a file of its own under a unique name, past the planted link, which stays.
  auto r = s.apply(plan, dir / "out.pdf");
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(qpdf_check_ok(dir / "out.pdf"));
  EXPECT_TRUE(fs::is_symlink(dir / ".out.pdf.quorvan-tmp"));
  EXPECT_EQ(testkit::read_file(victim), "keep me");
}

// What qpdf --check says of a file, its name and the positions left out.
std::set<std::string> qpdf_complaints(const fs::path& pdf) {
  // A set, so complaints that differ only in name, position or number fall together, and two files
  // can be compared by kind of complaint and not by how often it occurs.
  std::set<std::string> out;
  // qpdf writes its warnings to the error stream, so the two streams are joined before reading.
  std::istringstream in(testkit::run_tool("qpdf --check " + testkit::quote(pdf) + " 2>&1").out);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("WARNING") && !line.starts_with("ERROR")) continue;
    if (const std::size_t at = line.find(pdf.string()); at != std::string::npos) line.erase(at, pdf.string().size());
    // Cuts the bracketed position that follows the name: "WARNING:  (object 5 0, offset 120):
    // expected" becomes "WARNING: : expected". A bracket with no "): " after it belongs to the
    // message, and the break keeps the loop from finding it forever.
    for (std::size_t open = line.find(" ("); open != std::string::npos; open = line.find(" (")) {
      const std::size_t close = line.find("): ", open);
      if (close == std::string::npos) break;
      line.erase(open, close - open + 1);
    }
    std::erase_if(line, [](char c) { return c >= '0' && c <= '9'; });  // object numbers change in a copy
    out.insert(line);
  }
  return out;
}

// The entries that a copy must carry over unchanged. An entry that is absent gives no line, so two
// files that both lack it compare equal.
std::string info_of(const fs::path& pdf) {
  std::istringstream in(testkit::run_tool("pdfinfo " + testkit::quote(pdf) + " 2>/dev/null").out);
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("Title") || line.starts_with("Author") || line.starts_with("Producer")) out += line + "\n";
  return out;
}

// A copy of a damaged source comes out no worse: its version, its information dictionary and pages kept,
// and nothing qpdf finds wrong that the source did not have already (a rebuilt cross-reference table
// above all).
TEST_F(ApplyPlan, CopiesOfDamagedSourcesComeOutNoWorse) {
  for (const char* tool : {"pdfinfo", "pdftoppm", "mutool"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  const char* files[] = {"outline-pdf20-utf8.pdf", "bad-no-startxref-recoverable.pdf", "bad-broken-lzw-stream.pdf",
                         "text-pdf20-incremental-save.pdf"};
  for (const char* name : files) {
    const fs::path src = corpus(name);
    const auto a = s.open(src);
    EditPlan plan;
    plan.pages = {page_of(a, 0)};
    const fs::path out = dir / "out.pdf";
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << name << ": " << core::core_error_display(r.error());
    // The first eight bytes are the header with its version, such as %PDF-1.7. Compared as text, a
    // higher version sorts later, so the copy may raise the version but not lower it.
    const std::string head = testkit::read_file(out).substr(0, 8), source_head = testkit::read_file(src).substr(0, 8);
    EXPECT_GE(head, source_head) << name;
    auto known = qpdf_complaints(src);
    for (const std::string& line : qpdf_complaints(out)) EXPECT_TRUE(known.contains(line)) << name << ": " << line;
    // Stricter than the comparison before it: a copy must not be called damaged even when the
    // source is.
    for (const std::string& line : qpdf_complaints(out)) EXPECT_EQ(line.find("damaged"), std::string::npos) << name;
    EXPECT_EQ(info_of(out), info_of(src)) << name;
    auto reopened = core::open_document_file(out, std::nullopt);
    ASSERT_TRUE(reopened) << name;
    EXPECT_EQ((*reopened)->document.page_count(pdf::PdfiumLock()), 1) << name;
    // What poppler and mupdf draw of the source they draw of the copy.
    for (const std::string& tool : {std::string("pdftoppm -r 10"), std::string("mutool draw -q -r 10 -o m.png")}) {
      // Tells by the exit code whether the tool can draw the file. It runs inside the temporary
      // folder because both tools leave their pictures in the current one; pdftoppm also needs a
      // name to start its files with. A source that the tool cannot draw sets no demand on the
      // copy.
      auto draws = [&](const fs::path& f) {
        return testkit::run_tool("cd " + testkit::quote(dir.path()) + " && " + tool + " " + testkit::quote(f) +
                                 (tool.starts_with("pdftoppm") ? " p" : "") + " >/dev/null 2>&1")
                   .exit_code == 0;
      };
      if (draws(src)) {
        EXPECT_TRUE(draws(out)) << name << ", " << tool;
      }
    }
  }
}

}  // namespace
}  // namespace quorvan::plan::test

namespace quorvan::plan::test {
namespace {

// The answer names the road that wrote the file, each kind of plan the first road of the table that takes
// it; an ordinary save carries no warnings.
TEST_F(ApplyPlan, TheAnswerNamesTheRoadThatWroteTheFile) {
  const auto text = s.open(corpus("text-latex-4pages.pdf"));
  const auto other = s.open(corpus("outline-latex-with-links.pdf"));
  const auto signed_file = s.open(corpus("sig-single-detached.pdf"));
  // The document's pages in order with nothing dropped, which is what the update and whole-merge
  // roads require.
  auto all_of = [&](std::uint32_t id) {
    std::vector<PlannedPage> pages;
    const int n = (*s.registry.get(id))->document.page_count(core::pdf::PdfiumLock());
    for (int i = 0; i < n; ++i) pages.push_back(page_of(id, static_cast<std::uint32_t>(i)));
    return pages;
  };
  const Annotation highlight{AnnotationKind::Highlight, 0, 0.1f, 0.7f, 0.3f, 0.03f, {255, 255, 0}, 0.5f, "", {}};
  s.library[3] = solid_image(8, 4, 200, 30, 30);
  struct Case {
    const char* what;
    EditPlan plan;
    const char* road;
  };
  std::vector<Case> cases;
  cases.push_back({"a page dropped", EditPlan{{page_of(text, 0), page_of(text, 2)}}, "kept-pages"});
  {
    EditPlan p{{page_of(text, 0), page_of(text, 2)}};
    p.annotations = {highlight};
    cases.push_back({"a page dropped and a highlight", p, "kept-pages-update"});
  }
  {
    EditPlan p{all_of(text)};
    for (const PlannedPage& q : all_of(other)) p.pages.push_back(q);
    cases.push_back({"two whole files", p, "merged"});
  }
  {
    EditPlan p{all_of(text)};
    p.annotations = {highlight};
    cases.push_back({"a highlight", p, "update"});
  }
  {
    // PDFium reads it by rebuilding its cross-reference: an update would chain to the damage.
    const auto damaged = s.open(corpus("bad-no-startxref-recoverable.pdf"));
    EditPlan p{all_of(damaged)};
    p.annotations = {highlight};
    cases.push_back({"a highlight on a damaged file", p, "source-copy"});
  }
  {
    EditPlan p{all_of(text)};
    p.pages[1].rotation_deg = 90;
    cases.push_back({"a page turned", p, "source-copy"});
  }
  {
    EditPlan p{all_of(text)};
    // Both update roads for unsigned files can carry a stamp; AddedUpdate comes first in the
    // table, so a single one is written there.
    p.stamps = {Stamp{3, 0, 0.1f, 0.1f, 0.2f, 0, 1}};
    cases.push_back({"a stamp", p, "update"});
  }
  {
    // A watermark: the update of its pages writes the picture once.
    const auto long_file = s.open(corpus("outline-page-labels-30p.pdf"));
    EditPlan p{all_of(long_file)};
    // The stamps share one library picture, and i is the page's place in the plan, so each of the
    // 30 pages gets one.
    for (std::uint64_t i = 0; i < p.pages.size(); ++i) p.stamps.push_back(Stamp{3, i, 0.3f, 0.4f, 0.4f, 45, 0.3f});
    cases.push_back({"a stamp on each of 30 pages", p, "overlay-update"});
    EditPlan numbered{all_of(long_file)};
    numbered.numbering = Numbering{NumberPlace::BottomRight, "{n}", 1, 0, 29, 10, 20, {0, 0, 0}};
    numbered.crop = Crop{0.1f, 0.1f, 0.1f, 0.1f, false, 0, 29};
    // The case takes its own copy of the plan, so switching on by_content just below changes the
    // next case and not this one.
    cases.push_back({"numbers and a crop", numbered, "overlay-update"});
    // The bounds of each page's content are PDFium's to find.
    numbered.crop->by_content = true;
    cases.push_back({"numbers and a crop to the content", numbered, "source-copy"});
  }
  {
    const auto damaged = s.open(corpus("bad-no-startxref-recoverable.pdf"));
    EditPlan p{all_of(damaged)};
    p.numbering = Numbering{NumberPlace::BottomRight, "{n}", 1, 0, 0, 10, 20, {0, 0, 0}};
    cases.push_back({"numbers on a damaged file", p, "source-copy"});
  }
  {
    // A page's frame is not known from the file's bytes once it is turned.
    EditPlan p{all_of(text)};
    p.pages[1].rotation_deg = 90;
    p.numbering = Numbering{NumberPlace::BottomRight, "{n}", 1, 0, 3, 10, 20, {0, 0, 0}};
    cases.push_back({"numbers on a page turned", p, "source-copy"});
  }
  {
    // Falling order rules out the single-source roads, as single_source_pages requires rising
    // indexes, so the pages are imported.
    EditPlan p{{page_of(text, 1), page_of(text, 0)}};
    cases.push_back({"pages reordered", p, "imported"});
  }
  cases.push_back({"pages of two files, some left out, one file taken twice",
                   EditPlan{{page_of(text, 2), page_of(text, 3), page_of(other, 1), page_of(text, 0)}},
                   "merged-parts"});
  {
    EditPlan p{{page_of(text, 0), page_of(other, 0), page_of(text, 1)}};
    // Runs of two files, as in the case above, but with an addition. The highlight takes the plan
    // past merged-parts, on to the import.
    p.annotations = {highlight};
    cases.push_back({"pages of two files interleaved", p, "imported"});
  }
  {
    // The update goes after the signed bytes and leaves them as they are; rewriting the file would
    // break the signature.
    EditPlan p{all_of(signed_file)};
    p.annotations = {highlight};
    cases.push_back({"a highlight on a signed file", p, "signed-update"});
  }
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path out = dir / ("road" + std::to_string(n++) + ".pdf");
    auto r = s.apply(c.plan, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_EQ(r->road, c.road);
    // A warning would mean the save lost or changed something worth telling, so a road that writes
    // the file but warns fails here too.
    EXPECT_EQ(r->warnings, std::vector<std::string>());
    EXPECT_TRUE(qpdf_check_ok(out));
    // The page reads both from the answer as the runner writes it.
    const std::string answer = json::to_text(*r);
    EXPECT_NE(answer.find("\"road\":\"" + std::string(c.road) + "\""), std::string::npos) << answer;
    EXPECT_NE(answer.find("\"warnings\":[]"), std::string::npos) << answer;
  }
}

}  // namespace
}  // namespace quorvan::plan::test
