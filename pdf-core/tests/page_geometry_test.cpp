/*
 * Checks the frame read from a page and the mapping from the page as shown back to the page as
 * stored. Small PDFs are built in memory and opened, and each frame is read under a lock taken for
 * that one read. The frame keeps the stored sides beside the turn, while the document summary
 * gives the sides as shown, so a quarter turn swaps them in one and not in the other.
 */
#include "pdf-core/document/owned_document.h"
#include "pdf-core/document/page_geometry.h"

#include <gtest/gtest.h>

#include "pdf-core/document/document_info.h"
#include "pdf-core/document/open.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {

// Loads PDFium before the open, so tests that start here need no setup of their own. The caller
// owns the document.
std::unique_ptr<OwnedDocument> open_tiny(const std::vector<testkit::TinyPage>& pages) {
  testkit::use_dev_pdfium();
  auto doc = open_document_bytes({testkit::tiny_pdf(pages), "tiny.pdf"});
  EXPECT_TRUE(doc) << core_error_display(doc.error());
  return std::move(*doc);
}

PageGeometry geometry_of(OwnedDocument& doc, std::uint32_t index) {
  pdf::PdfiumLock lock;
  auto g = read_page<PageGeometry>(doc, lock, index,
                                   [&](pdf::Page& p) -> Result<PageGeometry> { return page_geometry(p.get(), lock); });
  EXPECT_TRUE(g);
  return *g;
}

TEST(PageGeometry, VisibleOriginAndTurnedSides) {
  testkit::TinyPage cropped;
  cropped.crop_box = std::vector<float>{10, 20, 300, 400};
  testkit::TinyPage reversed;
  // The same box with its corners swapped; the origin must still be the lower value of each pair,
  // 10 and 20.
  reversed.crop_box = std::vector<float>{300, 400, 10, 20};
  testkit::TinyPage turned;
  turned.rotate = 90;
  auto doc = open_tiny({cropped, {}, reversed, turned});
  auto g0 = geometry_of(*doc, 0);
  EXPECT_EQ(g0.origin_x, 10);
  EXPECT_EQ(g0.origin_y, 20);
  auto g1 = geometry_of(*doc, 1);
  EXPECT_EQ(g1.origin_x, 0);
  EXPECT_EQ(g1.origin_y, 0);
  auto g2 = geometry_of(*doc, 2);
  EXPECT_EQ(g2.origin_x, 10);
  EXPECT_EQ(g2.origin_y, 20);
  auto g3 = geometry_of(*doc, 3);
  EXPECT_EQ(g3.width, 612);
  EXPECT_EQ(g3.height, 792);
  EXPECT_EQ(g3.rotation_deg, 90);

  auto info = document_info_of(*doc);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->pages[3].width_pt, 792);
  EXPECT_EQ(info->pages[3].height_pt, 612);
  EXPECT_EQ(info->pages[3].rotation_deg, 90);
  EXPECT_EQ(json::to_text(info->pages[3]), R"({"index":3,"widthPt":792.0,"heightPt":612.0,"rotationDeg":90})");
}

TEST(PageGeometry, ShownPageMapping) {
  PageGeometry g{0, 0, 612, 792, 90};
  // At 90 degrees the shown page's upward direction runs left on the stored one: x is 612 - 0.2 *
  // 612 = 489.6 and y is 0.1 * 792 = 79.2.
  auto p = g.fraction_to_page(0.1f, 0.2f);
  EXPECT_NEAR(p.x, 489.6, 1e-3);
  EXPECT_NEAR(p.y, 79.2, 1e-3);
  g.rotation_deg = 0;
  p = g.fraction_to_page(0.1f, 0.2f);
  EXPECT_NEAR(p.x, 61.2, 1e-3);
  EXPECT_NEAR(p.y, 158.4, 1e-3);
  // The stored corner that each turn brings to the shown lower left, for a box of 100 by 200 at
  // 10, 20.
  struct Case {
    std::uint16_t r;
    float x, y;
  } corners[] = {{0, 10, 20}, {90, 10 + 100, 20}, {180, 10 + 100, 20 + 200}, {270, 10, 20 + 200}};
  for (const auto& c : corners) {
    SCOPED_TRACE(c.r);
    PageGeometry h{10, 20, 100, 200, c.r};
    auto o = h.shown_to_page(0, 0);  // the shown page's lower-left corner
    EXPECT_EQ(o.x, c.x);
    EXPECT_EQ(o.y, c.y);
  }
}

TEST(PageGeometry, SummaryFastAndSlowRoadsAgree) {
  // /Rotate 90 in the file sends it down the slow road; the unturned file takes the fast one.
  std::vector<testkit::TinyPage> pages(3);
  pages[1].rotate = 180;
  pages[2].width = 300;
  auto slow = open_tiny(pages);
  auto info = document_info_of(*slow);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->pages[1].rotation_deg, 180);
  EXPECT_EQ(info->pages[2].width_pt, 300);
  pages[1].rotate = 360;
  auto fast = open_tiny(pages);
  info = document_info_of(*fast);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->pages[1].rotation_deg, 0);
}

TEST(PageGeometry, PageAccessRuleRefusesIndexPastEnd) {
  auto doc = open_tiny(std::vector<testkit::TinyPage>(2));
  pdf::PdfiumLock lock;
  // Indexes start at 0, so 2 is the first one past the end. The callback would succeed, so the
  // failure has to come from the index.
  auto st = with_page(*doc, lock, 2, [](pdf::Page&) -> Status { return {}; });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), CoreError::no_such_page(2, 2));
}

}  // namespace
}  // namespace quorvan::core
