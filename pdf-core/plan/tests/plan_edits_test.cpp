// Whole plans on real documents, every kind of edit at once, judged by qpdf, poppler and mupdf.

#include <gtest/gtest.h>

#include <set>

#include "pdf-core/document/owned_document.h"
#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/plan/tests/plan_test_support.h"

namespace quorvan::plan::test {
namespace {
using testkit::corpus;

class PlanEdits : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::use_dev_pdfium();
    for (const char* tool : {"qpdf", "pdftotext", "pdftoppm"})
      if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  }
  Session s;
  testkit::TempDir dir;
};

// Something drawn in one colour inside an area of one output page, and how many of the area's pixels must
// show it (a share of the area, or a count for thin strokes and glyphs).
struct Seen {
  const char* what;
  int page;
  Area area;
  std::array<int, 3> color;
  float share = 0;  // of the area's pixels; 0: at least `pixels`
  int pixels = 6;
};

TEST_F(PlanEdits, EveryKindOfEditOnPagesOfTwoDocuments) {
  const fs::path latex = corpus("text-latex-4pages.pdf");  // 595 x 842, upright
  const fs::path turned = corpus("rotate-20p-mixed.pdf");  // 612 x 792, page 4 turned 90, page 1 upright
  const auto a = s.open(latex);
  const auto b = s.open(turned);
  s.library[7] = solid_image(30, 30, 200, 0, 200);

  EditPlan plan;
  // Reordered, from two documents, two of them turned further.
  plan.pages = {page_of(a, 1), page_of(b, 3), page_of(a, 0, 90), page_of(b, 0, 180)};
  // Page 0: the three markups, a stamp and an ink drawing in the margins.
  plan.markups = {
      Markup{MarkupKind::Highlight, 0, 0.02f, 0.80f, 0.08f, 0.04f, {255, 255, 0}, 1},
      Markup{MarkupKind::Underline, 0, 0.02f, 0.70f, 0.08f, 0.04f, {0, 200, 0}, 1},
      Markup{MarkupKind::Strike, 0, 0.02f, 0.60f, 0.08f, 0.04f, {0, 0, 255}, 1},
  };
  plan.stamps = {Stamp{7, 0, 0.02f, 0.30f, 0.08f, 0, 1}};
  plan.annotations = {Annotation{AnnotationKind::Note, 0, 0.90f, 0.70f, 0, 0, {0, 200, 200}, 1, "", {}}};
  plan.inks = {Ink{0, {{{0.90f, 0.20f}, {0.97f, 0.30f}}}, {255, 0, 0}, 3, 1, false}};
  // Page 1, turned: the six annotation kinds in a row.
  const float row = 0.70f;
  plan.annotations.insert(
      plan.annotations.end(),
      {
          Annotation{AnnotationKind::Highlight, 1, 0.05f, row, 0.08f, 0.05f, {255, 200, 0}, 1, "выделено", "  Автор  "},
          Annotation{AnnotationKind::Underline, 1, 0.20f, row, 0.08f, 0.05f, {0, 160, 0}, 1, "", {}},
          Annotation{AnnotationKind::Strikeout, 1, 0.35f, row, 0.08f, 0.05f, {0, 0, 255}, 1, "", {}},
          Annotation{AnnotationKind::Squiggly, 1, 0.50f, row, 0.08f, 0.05f, {255, 0, 255}, 1, "", {}},
          Annotation{AnnotationKind::Note, 1, 0.65f, row, 0.5f, 0.5f, {0, 200, 200}, 1, "заметка", {}},
          Annotation{AnnotationKind::Square, 1, 0.80f, row, 0.08f, 0.05f, {255, 0, 0}, 1, "", {}},
      });
  // Page 2, turned by the plan: a callout pointing at a spot, and a cover over its first word.
  plan.callouts = {
      Callout{2, 0.55f, 0.80f, 0.25f, 0.08f, FractionPoint{0.45f, 0.60f}, {0, 0, 255}, "Callout text", {}}};
  const PageWords shown = [&] {
    // The words of the turned page as poppler shows it, from a copy turned the same way.
    EditPlan turn;
    turn.pages = {page_of(a, 0, 90)};
    EXPECT_TRUE(s.apply(turn, dir / "turned.pdf"));
    return pdftotext_words(dir / "turned.pdf", 1);
  }();
  ASSERT_FALSE(shown.words.empty());
  const Word secret = shown.words.front();
  const Area secret_area = shown.area_of(secret);
  plan.markups.push_back(Markup{
      MarkupKind::Cover, 2, secret_area.x, secret_area.y, secret_area.width, secret_area.height, {40, 40, 40}, 1});
  // Every page numbered; the last one cropped at its sides.
  plan.numbering = Numbering{NumberPlace::BottomCenter, "Page {n} of {всего}", 1, 0, 3, 12, 20, {200, 0, 0}};
  plan.crop = Crop{0.1f, 0.05f, 0, 0, false, 3, 3};

  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_EQ(r->page_count, 4u);
  EXPECT_EQ(r->byte_len, fs::file_size(out));
  EXPECT_TRUE(qpdf_check_ok(out));

  // Pages and rotations as qpdf reads them.
  const auto src_rot = qpdf_rotations(turned);
  EXPECT_EQ(qpdf_rotations(out), (std::vector<int>{0, src_rot[3], 90, (src_rot[0] + 180) % 360}));

  // Text: each page's own words, the number label, the covered word gone.
  const std::string p0 = pdftotext_page(out, 1);
  EXPECT_NE(p0.find("Page 1 of 4"), std::string::npos) << p0;
  const PageWords src1 = pdftotext_words(latex, 2);
  ASSERT_FALSE(src1.words.empty());
  EXPECT_NE(p0.find(src1.words[5].text), std::string::npos);
  EXPECT_NE(pdftotext_page(out, 4).find("Page 4 of 4"), std::string::npos);
  const PageWords after = pdftotext_words(out, 3);
  for (const Word& w : after.words) {
    const bool under = w.x_max > secret.x_min + 1 && w.x_min < secret.x_max - 1 && w.y_max > secret.y_min + 1 &&
                       w.y_min < secret.y_max - 1;
    EXPECT_FALSE(under) << "left under the cover: " << w.text;
  }

  // The annotations of page 1: their kinds, the quadrilaterals of the text markups, the author.
  const auto annots = qpdf_annotations(out, 1);
  std::multiset<std::string> kinds;
  for (const auto& an : annots) {
    const std::string kind = an["/Subtype"].get<std::string>();
    kinds.insert(kind);
    if (kind == "/Highlight" || kind == "/Underline" || kind == "/StrikeOut" || kind == "/Squiggly") {
      ASSERT_TRUE(an.contains("/QuadPoints")) << kind;
      EXPECT_EQ(an["/QuadPoints"].size(), 8u) << kind;
    }
    if (kind == "/Highlight") {
      EXPECT_EQ(an["/T"], "u:Автор");
      EXPECT_EQ(an["/Contents"], "u:выделено");
    }
    if (kind == "/Text") {
      EXPECT_EQ(an["/Contents"], "u:заметка");
    }
    EXPECT_TRUE(an.contains("/M") && an.contains("/CreationDate")) << kind;
    // Printed, and drawn from an appearance of its own in every reader.
    EXPECT_EQ(an.value("/F", 0), 4) << kind;
    EXPECT_TRUE(an.contains("/AP")) << kind;
  }
  EXPECT_EQ(kinds,
            (std::multiset<std::string>{"/Highlight", "/Underline", "/StrikeOut", "/Squiggly", "/Text", "/Square"}));
  std::multiset<std::string> page0_kinds;
  for (const auto& an : qpdf_annotations(out, 0)) page0_kinds.insert(an["/Subtype"].get<std::string>());
  EXPECT_EQ(page0_kinds.count("/Ink"), 1u);
  EXPECT_EQ(page0_kinds.count("/Text"), 1u);
  std::multiset<std::string> page2_kinds;
  for (const auto& an : qpdf_annotations(out, 2)) page2_kinds.insert(an["/Subtype"].get<std::string>());
  EXPECT_EQ(page2_kinds.count("/FreeText"), 1u);

  // The crop: the last page as shown loses 15 % of its width and none of its height.
  auto last = render_poppler(out, 4, dir.path());
  ASSERT_TRUE(last);
  EXPECT_NEAR(last->width, 612 * 0.85, 1.5);
  EXPECT_NEAR(last->height, 792, 1.5);

  // Every placed item is drawn where it was placed.
  // Seen by poppler; the note on the turned page by mupdf (poppler keeps notes upright and moves them).
  const float note_w = 20.0f / 792, note_h = 20.0f / 612;
  const Seen seen[] = {
      {"note", 0, {0.90f, 0.70f, 20.0f / 595, 20.0f / 842}, {0, 200, 200}, 0, 10},
      {"highlight", 0, {0.02f, 0.80f, 0.08f, 0.04f}, {255, 255, 0}, 0.8f},
      {"underline", 0, {0.02f, 0.70f, 0.08f, 0.04f}, {0, 200, 0}, 0.8f},
      {"strike", 0, {0.02f, 0.60f, 0.08f, 0.04f}, {0, 0, 255}, 0.8f},
      {"stamp", 0, {0.025f, 0.305f, 0.07f, 0.045f}, {200, 0, 200}, 0.8f},
      {"ink", 0, {0.89f, 0.19f, 0.09f, 0.12f}, {255, 0, 0}, 0, 20},
      {"number 1", 0, {0.35f, 0.0f, 0.3f, 0.05f}, {200, 0, 0}, 0, 10},
      {"highlight annotation", 1, {0.05f, row, 0.08f, 0.05f}, {255, 200, 0}, 0.5f},
      {"underline annotation", 1, {0.05f + 0.15f, row - 0.01f, 0.08f, 0.07f}, {0, 160, 0}, 0, 10},
      {"strikeout annotation", 1, {0.35f, row - 0.01f, 0.08f, 0.07f}, {0, 0, 255}, 0, 10},
      {"squiggly annotation", 1, {0.50f, row - 0.01f, 0.08f, 0.07f}, {255, 0, 255}, 0, 10},
      {"square", 1, {0.80f, row, 0.08f, 0.05f}, {255, 0, 0}, 0, 30},
      {"number 2", 1, {0.35f, 0.0f, 0.3f, 0.06f}, {200, 0, 0}, 0, 10},
      {"callout", 2, {0.55f, 0.80f, 0.25f, 0.08f}, {0, 0, 255}, 0, 30},
      {"callout pointer", 2, {0.44f, 0.59f, 0.11f, 0.22f}, {0, 0, 255}, 0, 10},
      {"cover", 2, secret_area, {40, 40, 40}, 0.7f},
      {"number 3", 2, {0.35f, 0.0f, 0.3f, 0.06f}, {200, 0, 0}, 0, 10},
      {"number 4", 3, {0.30f, 0.0f, 0.4f, 0.05f}, {200, 0, 0}, 0, 10},
  };
  for (int page = 0; page < 4; ++page) {
    testkit::TempDir d;
    auto img = render_poppler(out, page + 1, d.path());
    ASSERT_TRUE(img) << page;
    for (const Seen& item : seen) {
      if (item.page != page) continue;
      const int n = pixels_near(*img, item.area, item.color, 45);
      const int area_pixels = static_cast<int>(item.area.width * img->width * item.area.height * img->height);
      if (item.share > 0) {
        EXPECT_GE(n, item.share * area_pixels) << item.what << " (" << n << " of " << area_pixels << ")";
      } else {
        EXPECT_GE(n, item.pixels) << item.what;
      }
    }
  }
  if (testkit::tool_available("mutool")) {
    auto img = render_mupdf(out, 2, dir.path());
    ASSERT_TRUE(img);
    EXPECT_GE(pixels_near(*img, Area{0.65f, row, note_w, note_h}, {0, 200, 200}, 45), 10) << "note on the turned page";
    // The annotation kinds in the colours and places chosen, by mupdf as well.
    for (const Seen& item : seen) {
      if (item.page != 1 || !std::string_view(item.what).ends_with("annotation")) continue;
      EXPECT_GE(pixels_near(*img, item.area, item.color, 45), 10) << item.what << " in mupdf";
    }
  }
}

// The edits of page objects that a page already holds, on a small page whose objects are known.
TEST_F(PlanEdits, ObjectEditsChangeTheObjectsTheyName) {
  const fs::path src = dir / "objects.pdf";
  // 0: text "MOVE", 1: text "DROP", 2: text "OLD", 3: a grey square, 4: a square to resize.
  testkit::write_file(src, testkit::tiny_pdf({testkit::TinyPage{
                               200, 200, 0, std::nullopt,
                               "BT /F1 12 Tf 20 170 Td (MOVE) Tj ET BT /F1 12 Tf 20 140 Td (DROP) Tj ET "
                               "BT /F1 12 Tf 20 110 Td (OLD) Tj ET 0.5 g 120 120 40 40 re f 0 g 20 20 20 20 re f",
                               ""}}));
  const auto a = s.open(src);
  EditPlan plan;
  plan.pages = {page_of(a, 0)};
  plan.objects = {
      ObjectEdit{0, 0, ObjectOp{ObjectOp::Move{100, -100}}},
      ObjectEdit{0, 1, ObjectOp{ObjectOp::Delete{}}},
      ObjectEdit{0, 2, ObjectOp{ObjectOp::SetText{"NEW"}}},
      ObjectEdit{0, 3, ObjectOp{ObjectOp::SetFill{{0, 0, 255}, 255}}},
      ObjectEdit{0, 4, ObjectOp{ObjectOp::Resize{60, 40}}},
      ObjectEdit{0, 1, ObjectOp{ObjectOp::Delete{}}},
      ObjectEdit{0, 99, ObjectOp{ObjectOp::Delete{}}},
  };
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(qpdf_check_ok(out));
  const PageWords words = pdftotext_words(out, 1);
  const Word* moved = words.find("MOVE");
  ASSERT_TRUE(moved);
  EXPECT_NEAR(moved->x_min, 120, 1);
  EXPECT_NEAR(200 - moved->y_max, 70, 4);  // the baseline went from 170 to 70
  EXPECT_FALSE(words.find("DROP"));
  EXPECT_FALSE(words.find("OLD"));
  EXPECT_TRUE(words.find("NEW"));
  auto img = render_poppler(out, 1, dir.path());
  ASSERT_TRUE(img);
  EXPECT_GE(pixels_near(*img, Area{0.62f, 0.62f, 0.16f, 0.16f}, {0, 0, 255}, 10), 900);
  // The small square now spans 20..80 x 20..60.
  EXPECT_GE(pixels_near(*img, Area{0.11f, 0.11f, 0.28f, 0.18f}, {0, 0, 0}, 10), 1800);
  EXPECT_EQ(pixels_near(*img, Area{0.42f, 0.11f, 0.1f, 0.18f}, {0, 0, 0}, 10), 0);

  // Moving an object the page lacks is refused with the page's count; the target keeps its bytes.
  const std::string before = testkit::read_file(out);
  plan.objects = {ObjectEdit{0, 9, ObjectOp{ObjectOp::Move{1, 1}}}};
  r = s.apply(plan, out);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "на странице нет объекта 9 (всего 5)");
  EXPECT_EQ(testkit::read_file(out), before);
  plan.objects = {ObjectEdit{0, 3, ObjectOp{ObjectOp::SetText{"X"}}}};
  r = s.apply(plan, out);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "менять содержимое можно только у текстового объекта");
}

// Numbers and a crop in one plan: the numbers stand inside the cropped page, so poppler finds them in the
// text of the crop box, wherever they are placed and however deep the crop.
TEST_F(PlanEdits, NumbersStandInsideTheCrop) {
  const auto a = s.open(corpus("text-latex-4pages.pdf"));
  struct Case {
    NumberPlace place;
    Crop crop;
  } cases[] = {
      {NumberPlace::BottomCenter, Crop{0.1f, 0.1f, 0.1f, 0.2f, false, 0, 3}},
      {NumberPlace::TopRight, Crop{0, 0.3f, 0.25f, 0, false, 0, 3}},
      {NumberPlace::BottomLeft, Crop{0, 0, 0, 0, true, 0, 3}},
  };
  for (const auto& c : cases) {
    EditPlan plan;
    for (std::uint32_t p = 0; p < 4; ++p) plan.pages.push_back(page_of(a, p));
    plan.numbering = Numbering{c.place, "Seite-{n}", 1, 0, 3, 10, 12, {0, 0, 0}};
    plan.crop = c.crop;
    const fs::path out = dir / "out.pdf";
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_TRUE(qpdf_check_ok(out));
    for (int p = 1; p <= 4; ++p) {
      const std::string text = testkit::run_tool("pdftotext -cropbox -f " + std::to_string(p) + " -l " +
                                                 std::to_string(p) + " " + testkit::quote(out) + " - 2>/dev/null")
                                   .out;
      EXPECT_NE(text.find("Seite-" + std::to_string(p)), std::string::npos)
          << static_cast<int>(c.place) << ", page " << p;
    }
  }
}

}  // namespace
}  // namespace quorvan::plan::test
