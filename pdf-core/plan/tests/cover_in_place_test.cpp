// Covers change only what they reach: the rest of the page draws and reads in poppler and mupdf exactly as
// the source does, its colours, layers and images included.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "pdf-core/editing/live_edit.h"
#include "pdf-core/editing/redaction.h"
#include "pdf-core/editing/text_insertion.h"
#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/plan/tests/plan_test_support.h"
#include "pdf-core/plan/tests/unchanged_page.h"

namespace quorvan::plan::test {
namespace {
using testkit::corpus;

class CoverInPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::use_dev_pdfium();
    for (const char* tool : {"qpdf", "pdftotext", "pdftoppm", "mutool"})
      if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  }

  // `out` judged against `src` (plain files of a w x h point page): outside `area` (grown by `margin`
  // points) both readers draw the page pixel for pixel as before and read the same words; `gone` is read by neither.
  void judge(const fs::path& src, const fs::path& out, const Area& area, float w, float h, float margin,
             const std::vector<std::string>& gone) {
    EXPECT_TRUE(qpdf_check_ok(out));
    expect_drawn_alike_outside(src, out, {area}, w, h, margin);
    expect_read_alike_but(src, out, gone);
    for (const std::string& g : gone) expect_gone(out, g);
  }

  Session s;
  testkit::TempDir dir;
};

TEST_F(CoverInPlace, EverythingTheCoverMissesDrawsAndReadsAsBefore) {
  struct Case {
    const char* name;
    std::string pdf;
    Area cover;
    float margin;  // points around the cover where pixels may differ
    std::vector<std::string> gone;
  } cases[] = {
      {"spot and CMYK colours", spot_page(), kOverSecret, 1, {"SECRET"}},
      {"ICC-based colours", icc_page(), kOverSecret, 1, {"SECRET"}},
      {"a white background under the text", white_background_page(), kOverSecret, 1, {"SECRET"}},
      {"a layer that is off", layered_page(), kOverSecret, 1, {"SECRET"}},
      // The covered picture's pixels reach one of its pixels (3.75 points) past the cover, and poppler
      // smooths a scaled picture over one more.
      {"a picture drawn twice", twice_drawn_image_page(), Area{0.05f, 0.55f, 0.15f, 0.15f}, 8, {}},
      // A content that leaves a clip and a scale behind: the cover's paint is drawn where it lies.
      {"a clip and a scale left on", unbalanced_page(), Area{0.5f, 0.7f, 0.1f, 0.1f}, 1, {}},
      {"a clip and a scale left on, over the word", unbalanced_page(), kOverSecret, 1, {"SECRET"}},
      {"an empty corner", spot_page(), Area{0.97f, 0.97f, 0.02f, 0.02f}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path src = dir / (std::string(c.name) + ".pdf"), out = dir / (std::string(c.name) + "-out.pdf");
    testkit::write_file(src, c.pdf);
    ASSERT_TRUE(qpdf_check_ok(src));
    const auto doc = s.open(src);
    EditPlan plan;
    plan.pages = {page_of(doc, 0)};
    plan.markups = {Markup{MarkupKind::Cover, 0, c.cover.x, c.cover.y, c.cover.width, c.cover.height, {0, 0, 0}, 1}};
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    judge(src, out, c.cover, 200, 200, c.margin, c.gone);
    // Black under the cover.
    auto drawn = render_poppler(out, 1, dir.path());
    ASSERT_TRUE(drawn);
    EXPECT_GT(pixels_near(*drawn, c.cover, {0, 0, 0}, 10), 0);
  }
}

// A cover that cannot change the content in place (dropping the word would move the word after it) has
// PDFium rebuild the page, and the save's answer says so for that page alone.
TEST_F(CoverInPlace, ACoverThatRebuildsThePageSaysSo) {
  const std::string leaning = page_pdf("BT /F1 14 Tf 20 40 Td (SECRET) Tj (AFTER) Tj ET", "");
  const Area over_secret_only{0.075f, 0.165f, 0.2f, 0.135f};
  struct Case {
    const char* name;
    std::string pdf;
    Area cover;
    bool warned;
  } cases[] = {
      {"a word the next one leans on", leaning, over_secret_only, true},
      {"a word of its own", spot_page(), kOverSecret, false},
  };
  const std::string warning = core::warning_cover_rebuilt_page(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path src = dir / (std::string(c.name) + ".pdf"), out = dir / (std::string(c.name) + "-out.pdf");
    testkit::write_file(src, c.pdf);
    const auto doc = s.open(src);
    EditPlan plan;
    plan.pages = {page_of(doc, 0), page_of(doc, 0)};
    plan.markups = {Markup{MarkupKind::Cover, 1, c.cover.x, c.cover.y, c.cover.width, c.cover.height, {0, 0, 0}, 1}};
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_EQ(r->warnings, c.warned ? std::vector{warning} : std::vector<std::string>{});
    EXPECT_TRUE(qpdf_check_ok(out));
    EXPECT_EQ(pdftotext_page(out, 2).find("SECRET"), std::string::npos);
    EXPECT_NE(pdftotext_page(out, 1).find("SECRET"), std::string::npos) << "the page taken without the cover";
  }
  EXPECT_NE(warning.find("страницы 2 "), std::string::npos);
}

// A cover over one placement of a picture blanks a copy: the other placement keeps every pixel.
TEST_F(CoverInPlace, TheOtherPlacementOfACoveredPictureKeepsItsPixels) {
  const fs::path src = dir / "twice.pdf", out = dir / "twice-out.pdf";
  testkit::write_file(src, twice_drawn_image_page());
  const auto doc = s.open(src);
  EditPlan plan;
  plan.pages = {page_of(doc, 0)};
  plan.markups = {Markup{MarkupKind::Cover, 0, 0.05f, 0.55f, 0.15f, 0.15f, {0, 0, 0}, 1}};
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  auto images = first_two_images(out, dir.path());
  ASSERT_TRUE(images);
  const auto& [first, second] = *images;
  // The cover (x 10..40, y 110..140) reaches the first placement's columns 0..5 of rows 10..15.
  EXPECT_EQ(first.at(0, 15), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(first.at(15, 0), (std::array<int, 3>{16 * 15 + 1, 1, 77}));
  EXPECT_EQ(second.at(0, 15), (std::array<int, 3>{1, 16 * 15 + 1, 77}));
}

// The worst case: a small cover in an empty corner of an encrypted one-word page.
TEST_F(CoverInPlace, AnEmptyCornerOfAnEncryptedPageAddsOnlyThePaint) {
  const fs::path src = corpus("enc-rc4-user-openpassword.pdf"), out = dir / "out.pdf";
  const std::string password = "openpassword";
  auto opened = core::open_document_file(src, password);
  ASSERT_TRUE(opened) << core::core_error_display(opened.error());
  const auto doc = s.registry.insert(std::move(*opened));
  EditPlan plan;
  plan.pages = {page_of(doc, 0)};
  const Area corner{0.97f, 0.01f, 0.02f, 0.02f};
  plan.markups = {Markup{MarkupKind::Cover, 0, corner.x, corner.y, corner.width, corner.height, {0, 0, 0}, 1}};
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_EQ(testkit::run_tool("qpdf --is-encrypted " + testkit::quote(out)).exit_code, 0) << "stays encrypted";
  const fs::path plain_src = dir / "plain-src.pdf", plain_out = dir / "plain-out.pdf";
  for (auto [from, to] : {std::pair{src, plain_src}, std::pair{out, plain_out}}) {
    ASSERT_EQ(testkit::run_tool("qpdf --password=" + password + " --decrypt " + testkit::quote(from) + " " +
                                testkit::quote(to))
                  .exit_code,
              0);
  }
  const PageWords words = pdftotext_words(plain_src, 1);
  ASSERT_FALSE(words.words.empty());
  judge(plain_src, plain_out, corner, words.width, words.height, 1, {});
}

}  // namespace
}  // namespace quorvan::plan::test

namespace quorvan::plan::test {
namespace {

// A layer that is off stays off after live edits of other objects: added text and a moved word. The carried
// /OCProperties must list the layers the imported page names, PDFium's copies, or readers show them.
TEST_F(CoverInPlace, ALayerThatIsOffStaysOffAfterLiveEdits) {
  if (!fs::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const std::string font_file = testkit::read_file(kDejaVuSans);
  const std::vector<std::uint8_t> font(font_file.begin(), font_file.end());
  struct Case {
    const char* name;
    bool add_text, move;
  } cases[] = {{"added text", true, false}, {"a moved word", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path src = dir / "layered.pdf", out = dir / (std::string(c.name) + ".pdf");
    testkit::write_file(src, layered_page());
    const auto id = s.open(src);
    core::OwnedDocument* doc = core::registry_get(s.registry, id).value();
    if (c.add_text) {
      core::pdf::PdfiumLock lock;
      const core::NewText text{"ADDED", {"DejaVu Sans", font}, 12, 120, 20, {0, 0, 0}};
      auto r = core::insert_text_object(*doc, 0, text, lock);
      ASSERT_TRUE(r) << core::core_error_display(r.error());
    }
    // Object 3 is "SECRET" (the hidden word, the hidden rectangle and the shown word come first).
    if (c.move) {
      ASSERT_TRUE(core::edit_object_live(*doc, 0, 3, core::live_op::Move{100, 0}));
    }
    EditPlan plan;
    plan.pages = {page_of(id, 0)};
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    // What changed: the added text at 120..200 x 15..35, or the word's old and new places.
    const Area changed = c.add_text ? Area{0.6f, 0.075f, 0.4f, 0.1f} : Area{0.075f, 0.165f, 0.9f, 0.135f};
    expect_drawn_alike_outside(src, out, {changed}, 200, 200, 1);
    // Each reader reads the hidden layer's word as it does in the source.
    auto reads = [](const std::string& text, const char* word) { return text.find(word) != std::string::npos; };
    EXPECT_EQ(reads(pdftotext_page(out, 1), "HIDDENLAYER"), reads(pdftotext_page(src, 1), "HIDDENLAYER"));
    EXPECT_EQ(reads(mupdf_text(out), "HIDDENLAYER"), reads(mupdf_text(src), "HIDDENLAYER"));
    EXPECT_TRUE(reads(mupdf_text(out), "SHOWNLAYER"));
  }
}

}  // namespace
}  // namespace quorvan::plan::test
