// Objects added in edit mode (a text box in a font file, a picture) are written after the page's own
// content, which stays as read: outside the added objects' boxes the page draws and reads in poppler and mupdf
// as the source does, its spot and CMYK colours and its layer that is off included, while the added text reads
// in both and its font is embedded as what it is, and the picture shows.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "pdf-core/editing/live_content_write.h"
#include "pdf-core/editing/live_edit.h"
#include "pdf-core/editing/picture_insertion.h"
#include "pdf-core/editing/text_insertion.h"
#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/plan/tests/plan_test_support.h"
#include "pdf-core/plan/tests/unchanged_page.h"

namespace quorvan::plan::test {
namespace {

// Both readers draw the picture's blue in `at`, and none in `not_at`.
void expect_picture(const fs::path& out, const Area& at, const std::optional<Area>& not_at) {
  testkit::TempDir pictures;
  for (auto render : {&render_poppler, &render_mupdf}) {
    const char* who = render == &render_poppler ? "poppler" : "mupdf";
    auto drawn = (*render)(out, 1, pictures.path());
    ASSERT_TRUE(drawn) << who;
    EXPECT_GT(pixels_near(*drawn, at, {0, 0, 255}, 20), 0) << who << ": the picture";
    if (not_at) {
      EXPECT_EQ(pixels_near(*drawn, *not_at, {0, 0, 255}, 20), 0) << who << ": where it was";
    }
  }
}

class AddedObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::use_dev_pdfium();
    for (const char* tool : {"qpdf", "pdftotext", "pdftoppm", "pdffonts", "mutool"})
      if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
    if (!fs::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  }

  Session s;
  testkit::TempDir dir;
};

TEST_F(AddedObjects, ThePageAroundThemDrawsAndReadsAsRead) {
  const std::string font_file = testkit::read_file(kDejaVuSans);
  const std::vector<std::uint8_t> font(font_file.begin(), font_file.end());
  // An 8 x 8 blue picture, placed 30 x 20 points large at 125, 15 (125..155 x 15..35).
  std::vector<std::uint8_t> blue;
  for (int i = 0; i < 64; ++i) blue.insert(blue.end(), {0, 0, 255, 255});
  const core::RgbaPixels pixels{blue, 8, 8};
  // The free corner of both pages (x 120..190, y 0..80), where the added objects go.
  const Area corner{0.6f, 0.0f, 0.35f, 0.4f};
  const Area picture{0.64f, 0.09f, 0.13f, 0.08f}, word_at_90{0.075f, 0.42f, 0.6f, 0.1f};
  struct Case {
    const char* name;
    std::string pdf;
    bool text;                                // "ADDED" typed in at 125, 50
    bool text_deleted;                        // then hidden and deleted by the save
    bool picture;                             // the blue picture placed
    std::vector<core::LiveOp> picture_edits;  // made on the picture after
    Area picture_at;                          // where it shows then
    std::optional<Area> picture_not_at;       // where it no longer shows
    std::optional<std::uint32_t> recoloured;  // an object of the page's own filled red
    std::vector<Area> changed;                // beside the corner
    std::string kept;                         // content that must stay as it was written
  } cases[] = {
      {"a text box on a page of spot and CMYK colours",
       spot_page(),
       true,
       false,
       false,
       {},
       {},
       {},
       {},
       {},
       "/CS0 cs 1 scn 20 120 160 60 re f BT /F1 14 Tf /CS0 cs 0.8 scn"},
      {"a picture on a page with a layer that is off",
       layered_page(),
       false,
       false,
       true,
       {},
       picture,
       {},
       {},
       {},
       "/OC /Off BDC BT /F1 14 Tf 20 150 Td (HIDDENLAYER) Tj ET"},
      {"a text box and a picture, a word of the page's own recoloured",
       spot_page(),
       true,
       false,
       true,
       {},
       picture,
       {},
       1,
       {word_at_90},
       "0.1 0.7 0.2 0.05 k"},
      {"a picture moved up and made smaller, a text box deleted",
       layered_page(),
       true,
       true,
       true,
       {core::live_op::Move{0, 30}, core::live_op::Resize{20, 10}},
       {0.64f, 0.24f, 0.08f, 0.04f},
       Area{0.64f, 0.09f, 0.13f, 0.08f},
       {},
       {},
       "/OC /Off BDC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path src = dir / (std::string(c.name) + ".pdf"), out = dir / (std::string(c.name) + "-out.pdf");
    testkit::write_file(src, c.pdf);
    ASSERT_TRUE(qpdf_check_ok(src));
    const auto id = s.open(src);
    core::OwnedDocument* doc = core::registry_get(s.registry, id).value();
    EditPlan plan;
    plan.pages = {page_of(id, 0)};
    if (c.recoloured) {
      ASSERT_TRUE(core::edit_object_live(*doc, 0, *c.recoloured, core::live_op::SetFill{{255, 0, 0}, 255}));
    }
    if (c.text) {
      core::pdf::PdfiumLock lock;
      auto added = core::insert_text_object(*doc, 0, {"ADDED", {"DejaVu Sans", font}, 12, 125, 50, {0, 0, 0}}, lock);
      ASSERT_TRUE(added) << core::core_error_display(added.error());
      if (c.text_deleted) plan.objects = {ObjectEdit{0, *added, ObjectOp{ObjectOp::Delete{}}}};
    }
    if (c.text_deleted) {
      ASSERT_TRUE(core::edit_object_live(*doc, 0, plan.objects[0].object, core::live_op::SetHidden{true}));
    }
    if (c.picture) {
      std::uint32_t index = 0;
      {
        core::pdf::PdfiumLock lock;
        core::mark_live_edited(*doc, lock);  // as the window's command does
        auto added = core::insert_picture(*doc, 0, pixels, 125, 15, 30, 20, 0, lock);
        ASSERT_TRUE(added) << core::core_error_display(added.error());
        index = *added;
      }
      for (const core::LiveOp& op : c.picture_edits) ASSERT_TRUE(core::edit_object_live(*doc, 0, index, op));
    }

    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_TRUE(r->warnings.empty()) << r->warnings.front();
    EXPECT_TRUE(qpdf_check_ok(out));
    std::vector<Area> changed = c.changed;
    changed.push_back(corner);
    // The window drew the page as the save wrote it, and outside what changed as it drew the source.
    {
      auto shown = window_drawing(*doc);
      auto written = window_drawing(*core::registry_get(s.registry, s.open(out)).value());
      auto was = window_drawing(*core::registry_get(s.registry, s.open(src)).value());
      ASSERT_TRUE(shown && written && was);
      EXPECT_EQ(differing_outside(*written, *shown, {}, 200, 200, 0), 0) << "the window and the saved page";
      EXPECT_EQ(differing_outside(*was, *shown, changed, 200, 200, 1), 0) << "the window and the source";
    }
    expect_drawn_alike_outside(src, out, changed, 200, 200, 1);
    const bool text_shows = c.text && !c.text_deleted;
    expect_read_alike_but(src, out, {}, text_shows ? std::vector<std::string>{"ADDED"} : std::vector<std::string>{});
    EXPECT_NE(uncompressed(out).find(c.kept), std::string::npos) << "the content as it was written";

    const auto rows = font_rows(out, "DejaVuSans");
    if (text_shows) {
      EXPECT_NE(pdftotext_page(out, 1).find("ADDED"), std::string::npos);
      EXPECT_NE(mupdf_text(out).find("ADDED"), std::string::npos);
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_NE(rows[0].find("CID TrueType"), std::string::npos) << rows[0];
      EXPECT_NE(rows[0].find(" yes yes "), std::string::npos) << rows[0] << ": embedded and cut";
    } else {
      EXPECT_EQ(pdftotext_page(out, 1).find("ADDED"), std::string::npos);
      EXPECT_EQ(mupdf_text(out).find("ADDED"), std::string::npos);
      EXPECT_TRUE(rows.empty()) << rows[0];
    }
    if (c.picture) expect_picture(out, c.picture_at, c.picture_not_at);
  }
}

}  // namespace
}  // namespace quorvan::plan::test
