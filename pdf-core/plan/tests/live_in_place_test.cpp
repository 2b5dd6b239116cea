// Live edits change only the object they name: after a move, a resize or a delete (the object hidden, then
// deleted by the save, as the window's plan does it) the rest of the page draws and reads in poppler and
// mupdf as the source does, its colours, layers and images included; and the window, which draws the open
// document through PDFium, shows the same before the save.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pdf-core/editing/live_edit.h"
#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/plan/tests/plan_test_support.h"
#include "pdf-core/plan/tests/unchanged_page.h"
#include "pdf-core/reading/render.h"

namespace quorvan::plan::test {
namespace {

// The page as the window draws it: PDFium's drawing of the open document, 200 pixels across.
std::optional<Ppm> window_drawing(core::OwnedDocument& doc) {
  auto bmp = core::render_page_bitmap(doc, 0, core::WidthTarget{200});
  if (!bmp) return std::nullopt;
  Ppm p{static_cast<int>(bmp->width), static_cast<int>(bmp->height), {}};
  for (std::size_t i = 0; i + 3 < bmp->pixel_bytes(); i += 4)
    p.rgb.append(reinterpret_cast<const char*>(bmp->pixels()) + i, 3);
  return p;
}

struct Edit {
  enum Kind { Move, Resize, Delete } kind = Move;
  std::uint32_t object = 0;
  float x = 0, y = 0;  // the move, or the new size
};

class LiveInPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::use_dev_pdfium();
    for (const char* tool : {"qpdf", "pdftotext", "pdftoppm", "mutool"})
      if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  }

  Session s;
  testkit::TempDir dir;
};

TEST_F(LiveInPlace, EverythingTheEditMissesDrawsAndReadsAsBefore) {
  // The boxes (old and new) of the objects edited.
  const Area secret = kOverSecret, secret_moved{0.575f, 0.165f, 0.4f, 0.135f};
  const Area band{0.1f, 0.6f, 0.8f, 0.3f}, band_up{0.1f, 0.65f, 0.8f, 0.3f};
  const Area picture{0.1f, 0.6f, 0.3f, 0.3f}, picture_down{0.1f, 0.3f, 0.3f, 0.3f};
  const Area scaled_up{0.075f, 0.265f, 0.4f, 0.135f};
  struct Case {
    const char* name;
    std::string pdf;
    Edit edit;
    std::vector<Area> changed;
    float margin;                                // points around them where pixels may differ
    std::string word;                            // the word edited: read where it went, or nowhere after a delete
    std::string kept;                            // content that must stay as it was written
    std::optional<std::pair<Area, Area>> probe;  // a pixel of the source's object and where it went
  } cases[] = {
      {"spot and CMYK colours, a word moved",
       spot_page(),
       {Edit::Move, 2, 100, 0},
       {secret, secret_moved},
       1,
       "SECRET",
       "/CS0 cs 0.8 scn",
       {}},
      {"a spot colour's rectangle moved",
       spot_page(),
       {Edit::Move, 0, 0, 10},
       {band, band_up},
       1,
       "",
       "/CS0 cs 1 scn",
       std::pair{Area{0.5f, 0.75f, 0, 0}, Area{0.5f, 0.8f, 0, 0}}},
      {"ICC-based colours, a word moved",
       icc_page(),
       {Edit::Move, 2, 100, 0},
       {secret, secret_moved},
       1,
       "SECRET",
       "/CS1 cs 0.1 0.4 0.9 sc",
       {}},
      {"a white background, a word moved",
       white_background_page(),
       {Edit::Move, 2, 100, 0},
       {secret, secret_moved},
       1,
       "SECRET",
       "1 1 1 rg 0 0 200 200 re f",
       {}},
      {"a layer that is off, a word moved",
       layered_page(),
       {Edit::Move, 3, 100, 0},
       {secret, secret_moved},
       1,
       "SECRET",
       "/OC /Off BDC",
       {}},
      // poppler smooths a scaled picture over a pixel beyond it.
      {"a picture drawn twice, one placement moved",
       twice_drawn_image_page(),
       {Edit::Move, 0, 0, -60},
       {picture, picture_down},
       2,
       "",
       "/Im1 Do",
       std::pair{Area{0.25f, 0.75f, 0, 0}, Area{0.25f, 0.45f, 0, 0}}},
      {"a picture drawn twice, one placement made smaller",
       twice_drawn_image_page(),
       {Edit::Resize, 0, 30, 30},
       {picture},
       2,
       "",
       "/Im1 Do",
       {}},
      {"a clip and a scale left on, a word moved",
       unbalanced_page(),
       {Edit::Move, 0, 0, 20},
       {secret, scaled_up},
       1,
       "SECRET",
       "2 0 0 2 0 0 cm",
       {}},
      {"spot and CMYK colours, a word deleted",
       spot_page(),
       {Edit::Delete, 2},
       {secret},
       1,
       "SECRET",
       "/CS0 cs 0.8 scn",
       {}},
      {"a spot colour's rectangle deleted", spot_page(), {Edit::Delete, 0}, {band}, 1, "", "/CS0 cs 0.8 scn", {}},
      {"ICC-based colours, a word deleted",
       icc_page(),
       {Edit::Delete, 2},
       {secret},
       1,
       "SECRET",
       "/CS1 cs 0.1 0.4 0.9 sc",
       {}},
      {"a white background, a word deleted",
       white_background_page(),
       {Edit::Delete, 2},
       {secret},
       1,
       "SECRET",
       "1 1 1 rg 0 0 200 200 re f",
       {}},
      {"a layer that is off, a word deleted",
       layered_page(),
       {Edit::Delete, 3},
       {secret},
       1,
       "SECRET",
       "/OC /Off BDC",
       {}},
      {"a picture drawn twice, one placement deleted",
       twice_drawn_image_page(),
       {Edit::Delete, 0},
       {picture},
       2,
       "",
       "/Im1 Do",
       {}},
      {"a clip and a scale left on, a word deleted",
       unbalanced_page(),
       {Edit::Delete, 0},
       {secret},
       1,
       "SECRET",
       "2 0 0 2 0 0 cm",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path src = dir / (std::string(c.name) + ".pdf"), out = dir / (std::string(c.name) + "-out.pdf");
    testkit::write_file(src, c.pdf);
    ASSERT_TRUE(qpdf_check_ok(src));
    const auto id = s.open(src), untouched = s.open(src);
    core::OwnedDocument* doc = core::registry_get(s.registry, id).value();
    const Edit& e = c.edit;
    EditPlan plan;
    plan.pages = {page_of(id, 0)};
    if (e.kind == Edit::Move) ASSERT_TRUE(core::edit_object_live(*doc, 0, e.object, core::live_op::Move{e.x, e.y}));
    if (e.kind == Edit::Resize) ASSERT_TRUE(core::edit_object_live(*doc, 0, e.object, core::live_op::Resize{e.x, e.y}));
    if (e.kind == Edit::Delete) {
      ASSERT_TRUE(core::edit_object_live(*doc, 0, e.object, core::live_op::SetHidden{true}));
      plan.objects = {ObjectEdit{0, e.object, ObjectOp{ObjectOp::Delete{}}}};
    }

    // The window before the save.
    auto shown = window_drawing(*doc);
    auto was = window_drawing(*core::registry_get(s.registry, untouched).value());
    ASSERT_TRUE(shown && was);
    EXPECT_EQ(differing_outside(*was, *shown, c.changed, 200, 200, c.margin), 0) << "the window";

    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_TRUE(r->warnings.empty()) << r->warnings.front();
    EXPECT_TRUE(qpdf_check_ok(out));
    expect_drawn_alike_outside(src, out, c.changed, 200, 200, c.margin);
    const std::vector<std::string> edited = c.word.empty() ? std::vector<std::string>{} : std::vector{c.word};
    expect_read_alike_but(src, out, edited);
    EXPECT_NE(uncompressed(out).find(c.kept), std::string::npos) << "the content as it was written";
    if (!c.word.empty() && e.kind == Edit::Delete) expect_gone(out, c.word);
    if (!c.word.empty() && e.kind == Edit::Move) {
      const auto find = [&](const PageWords& words) -> std::optional<Word> {
        for (const Word& w : words.words)
          if (w.text == c.word) return w;
        return std::nullopt;
      };
      const auto before = find(pdftotext_words(src, 1)), after = find(pdftotext_words(out, 1));
      ASSERT_TRUE(before && after);
      EXPECT_NEAR(after->x_min, before->x_min + e.x, 0.05f);
      EXPECT_NEAR(after->y_min, before->y_min - e.y, 0.05f);
      EXPECT_NE(mupdf_text(out).find(c.word), std::string::npos);
    }
    if (c.probe) {
      testkit::TempDir a, b;
      for (auto render : {&render_poppler, &render_mupdf}) {
        auto r0 = (*render)(src, 1, a.path());
        auto r1 = (*render)(out, 1, b.path());
        ASSERT_TRUE(r0 && r1);
        EXPECT_EQ(r1->at_fraction(c.probe->second.x, c.probe->second.y),
                  r0->at_fraction(c.probe->first.x, c.probe->first.y))
            << (render == &render_poppler ? "poppler" : "mupdf");
      }
    }
  }
}

}  // namespace
}  // namespace quorvan::plan::test
