// The looks of the annotations a save adds, as poppler, mupdf and this program draw the saved file: a
// highlight leaves the text under it readable, and every kind is drawn alike by all three.

#include <gtest/gtest.h>

#include <functional>

#include "pdf-core/annotations/markup_blending.h"
#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/plan/tests/plan_test_support.h"

namespace quorvan::plan::test {
namespace {
using testkit::corpus;

class Appearances : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::use_dev_pdfium();
    for (const char* tool : {"qpdf", "pdftoppm", "pdftotext", "mutool"})
      if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  }
  Session s;
  testkit::TempDir dir;
};

struct Reader {
  const char* name;
  std::function<std::optional<Ppm>(const fs::path&)> render;
};
std::vector<Reader> readers(const fs::path& scratch) {
  return {
      {"poppler", [scratch](const fs::path& f) { return render_poppler(f, 1, scratch); }},
      {"mupdf", [scratch](const fs::path& f) { return render_mupdf(f, 1, scratch); }},
      {"own", [](const fs::path& f) { return render_own(f, 0); }},
  };
}

// Pixels of the area clearly away from white.
int marked_pixels(const Ppm& p, const Area& a) {
  return static_cast<int>(p.width * a.width * p.height * a.height) - pixels_near(p, a, {255, 255, 255}, 30);
}

TEST_F(Appearances, AHighlightLeavesTheTextUnderItReadable) {
  const fs::path src = corpus("text-latex-4pages.pdf");
  const PageWords words = pdftotext_words(src, 1);
  const Color yellow{255, 222, 87};
  const float alpha = 0.45f;
  EditPlan plan;
  plan.pages = {page_of(s.open(src), 0)};
  std::vector<Area> marked;
  for (const char* word : {"meaning.", "should", "printed"}) {
    const Word* w = words.find(word);
    ASSERT_TRUE(w) << word;
    const Area a = words.area_of(*w);
    marked.push_back(a);
    plan.annotations.push_back(
        Annotation{AnnotationKind::Highlight, 0, a.x, a.y, a.width, a.height, yellow, alpha, "", {}});
  }
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(qpdf_check_ok(out));
  EXPECT_EQ(uncompressed(out).find(core::kTranslucentMark), std::string::npos);
  // The text is still there for poppler's and mupdf's text.
  EXPECT_NE(pdftotext_page(out, 1).find("should show what a printed"), std::string::npos);

  // The highlight as a marker leaves it over white: the colour at its alpha, multiplied into the paper.
  std::array<int, 3> over_white{};
  for (int i = 0; i < 3; ++i) over_white[i] = static_cast<int>(255 * (1 - alpha) + yellow[i] * alpha);
  for (const Reader& reader : readers(dir.path())) {
    SCOPED_TRACE(reader.name);
    auto before = reader.render(src), after = reader.render(out);
    ASSERT_TRUE(before && after);
    for (const Area& a : marked) {
      // The glyphs: pixels far darker than the highlight's colour, as many as without it.
      const int glyphs = pixels_near(*before, a, {0, 0, 0}, 100);
      ASSERT_GT(glyphs, 10);
      EXPECT_GE(pixels_near(*after, a, {0, 0, 0}, 100), glyphs * 8 / 10);
      // And the highlight itself between them.
      EXPECT_GT(pixels_near(*after, a, over_white, 25), marked_pixels(*before, a) / 4 + 10);
    }
  }
}

// Each kind, opaque and translucent, marks about as many pixels of its place in every reader.
TEST_F(Appearances, EveryKindIsDrawnAlikeByEveryReader) {
  const fs::path src = corpus("text-latex-4pages.pdf");
  const auto a = s.open(src);
  struct Case {
    const char* name;
    std::function<void(EditPlan&, const Area&, float opacity)> add;
  } cases[] = {
      {"highlight",
       [](EditPlan& p, const Area& r, float o) {
         p.annotations.push_back({AnnotationKind::Highlight, 0, r.x, r.y, r.width, r.height, {255, 120, 0}, o, "", {}});
       }},
      {"underline",
       [](EditPlan& p, const Area& r, float o) {
         p.annotations.push_back({AnnotationKind::Underline, 0, r.x, r.y, r.width, r.height, {214, 40, 32}, o, "", {}});
       }},
      {"strike",
       [](EditPlan& p, const Area& r, float o) {
         p.annotations.push_back({AnnotationKind::Strikeout, 0, r.x, r.y, r.width, r.height, {214, 40, 32}, o, "", {}});
       }},
      {"squiggly",
       [](EditPlan& p, const Area& r, float o) {
         p.annotations.push_back({AnnotationKind::Squiggly, 0, r.x, r.y, r.width, r.height, {214, 40, 32}, o, "", {}});
       }},
      {"square",
       [](EditPlan& p, const Area& r, float o) {
         p.annotations.push_back({AnnotationKind::Square, 0, r.x, r.y, r.width, r.height, {30, 96, 200}, o, "", {}});
       }},
      {"note",
       [](EditPlan& p, const Area& r, float o) {
         p.annotations.push_back({AnnotationKind::Note, 0, r.x, r.y, 0, 0, {255, 222, 87}, o, "записка", {}});
       }},
      {"ink",
       [](EditPlan& p, const Area& r, float o) {
         p.inks.push_back(Ink{0, {{{r.x, r.y}, {r.x + r.width, r.y + r.height}}}, {22, 140, 74}, 3, o, false});
       }},
      {"callout",
       [](EditPlan& p, const Area& r, float) {
         p.callouts.push_back(Callout{0, r.x, r.y, r.width, r.height, {}, {30, 96, 200}, "Выноска text", {}, {}});
       }},
  };
  // The lower part of the first page is blank.
  for (float opacity : {1.0f, 0.5f}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(opacity));
      const Area place{0.2f, 0.1f, 0.3f, 0.04f};
      EditPlan plan;
      plan.pages = {page_of(a, 0)};
      c.add(plan, place, opacity);
      const fs::path out = dir / "out.pdf";
      auto r = s.apply(plan, out);
      ASSERT_TRUE(r) << core::core_error_display(r.error());
      EXPECT_TRUE(qpdf_check_ok(out));
      const Area around{place.x - 0.02f, place.y - 0.02f, place.width + 0.06f, place.height + 0.06f};
      std::vector<int> counts;
      for (const Reader& reader : readers(dir.path())) {
        auto picture = reader.render(out);
        ASSERT_TRUE(picture) << reader.name;
        counts.push_back(marked_pixels(*picture, around));
        EXPECT_GT(counts.back(), 8) << reader.name;
      }
      const auto [low, high] = std::minmax_element(counts.begin(), counts.end());
      EXPECT_LE(*high, *low * 2 + 10) << counts[0] << " " << counts[1] << " " << counts[2];
    }
  }
}

}  // namespace
}  // namespace quorvan::plan::test
