// Live edits change only the object they name: after a move, a resize, a delete (the object hidden, then
// deleted by the save, as the window's plan does it) or a new fill or stroke colour, the rest of the page
// draws and reads in poppler and mupdf as the source does, its colours, layers and images included; and the
// window, which draws the open document through PDFium, shows the same before the save.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf-core/editing/live_content.h"
#include "pdf-core/editing/live_content_write.h"
#include "pdf-core/editing/live_edit.h"
#include "pdf-core/editing/text_insertion.h"
#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/plan/fault_hook.h"
#include "pdf-core/plan/tests/plan_test_support.h"
#include "pdf-core/plan/tests/unchanged_page.h"
#include "pdf-core/reading/objects.h"
#include "pdf-core/reading/render.h"

namespace quorvan::plan::test {
namespace {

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

  // A case's source written, checked and opened twice: once to edit, once as the window showed it before.
  struct Opened {
    fs::path src, out;
    std::uint32_t id = 0, untouched = 0;
    core::OwnedDocument* doc = nullptr;
  };
  Opened open_case(const std::string& name, const std::string& pdf) {
    Opened o{dir / (name + ".pdf"), dir / (name + "-out.pdf")};
    testkit::write_file(o.src, pdf);
    EXPECT_TRUE(qpdf_check_ok(o.src)) << "the source";
    o.id = s.open(o.src), o.untouched = s.open(o.src);
    o.doc = core::registry_get(s.registry, o.id).value();
    return o;
  }

  // The window draws the edited page as it drew the source outside `changed` (grown by `margin` points);
  // the drawing of the edited one.
  std::optional<Ppm> expect_window_alike_outside(const Opened& o, const std::vector<Area>& changed, float margin) {
    auto shown = window_drawing(*o.doc);
    auto was = window_drawing(*core::registry_get(s.registry, o.untouched).value());
    EXPECT_TRUE(shown && was) << "the window";
    if (!shown || !was) return std::nullopt;
    EXPECT_EQ(differing_outside(*was, *shown, changed, 200, 200, margin), 0) << "the window";
    return shown;
  }

  // The case's page saved after its retyping: with no warning, checked, holding `written`, drawn as the source
  // outside `changed` (a w x h page), and read by both readers with the words `gone` replaced by those of
  // `now`.
  void expect_saved_retyped(const Opened& o, const std::vector<Area>& changed, float w, float h,
                            const std::string& written, const std::vector<std::string>& gone, const std::string& now) {
    EditPlan plan;
    plan.pages = {page_of(o.id, 0)};
    auto r = s.apply(plan, o.out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_TRUE(r->warnings.empty()) << r->warnings.front();
    EXPECT_TRUE(qpdf_check_ok(o.out));
    EXPECT_NE(uncompressed(o.out).find(written), std::string::npos) << "the content as it was written";
    expect_drawn_alike_outside(o.src, o.out, changed, w, h, 1);
    struct Reading {
      const char* who;
      std::string src, out;
    } readings[] = {{"poppler", pdftotext_page(o.src, 1), pdftotext_page(o.out, 1)},
                    {"mupdf", mupdf_text(o.src), mupdf_text(o.out)}};
    for (const Reading& reading : readings) {
      std::vector<std::string> expected = words_of(reading.src);
      for (const std::string& word : gone) {
        auto it = std::find(expected.begin(), expected.end(), word);
        ASSERT_NE(it, expected.end()) << word;
        expected.erase(it);
      }
      for (const std::string& word : words_of(now)) expected.push_back(word);
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(words_of(reading.out), expected) << reading.who;
    }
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
    const Opened o = open_case(c.name, c.pdf);
    const fs::path &src = o.src, &out = o.out;
    core::OwnedDocument* doc = o.doc;
    const Edit& e = c.edit;
    EditPlan plan;
    plan.pages = {page_of(o.id, 0)};
    if (e.kind == Edit::Move) {
      ASSERT_TRUE(core::edit_object_live(*doc, 0, e.object, core::live_op::Move{e.x, e.y}));
    }
    if (e.kind == Edit::Resize) {
      ASSERT_TRUE(core::edit_object_live(*doc, 0, e.object, core::live_op::Resize{e.x, e.y}));
    }
    if (e.kind == Edit::Delete) {
      ASSERT_TRUE(core::edit_object_live(*doc, 0, e.object, core::live_op::SetHidden{true}));
      plan.objects = {ObjectEdit{0, e.object, ObjectOp{ObjectOp::Delete{}}}};
    }

    // The window before the save.
    ASSERT_TRUE(expect_window_alike_outside(o, c.changed, c.margin));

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

// Pixels of the area near `color`, a text's smoothed edges among them.
int showing(const Ppm& p, const Area& a, std::array<int, 3> color) { return pixels_near(p, a, color, 90); }

TEST_F(LiveInPlace, ANewColourPaintsTheObjectAndNothingElse) {
  const std::array<std::uint8_t, 3> red{255, 0, 0}, blue{0, 0, 255};
  const Area band{0.1f, 0.6f, 0.8f, 0.3f}, word_at_90{0.075f, 0.42f, 0.6f, 0.1f};
  const Area cmyk_word{0.075f, 0.035f, 0.5f, 0.085f}, wide_stroke{0.08f, 0.08f, 0.39f, 0.34f};
  const Area clipping{0.1f, 0.55f, 0.35f, 0.3f}, secret_moved{0.575f, 0.165f, 0.4f, 0.135f};
  struct Case {
    const char* name;
    std::string pdf;
    std::uint32_t object;
    bool stroke;
    std::array<std::uint8_t, 3> color;
    float width;                // a stroke's, as the window sends it with its colour
    std::vector<Area> changed;  // where pixels may differ
    Area shows;                 // where the new colour shows
    std::vector<Area> stays;    // points among the changed that keep the source's pixel
    std::string kept;           // content that must stay as it was written
    float move = 0;             // moved right by so many points first
    std::uint8_t alpha = 255;   // the opacity it is given
  } cases[] = {
      {"a spot colour's rectangle filled", spot_page(), 0, false, red, 0, {band}, band, {}, "/CS0 cs 0.8 scn"},
      // The word after it is drawn in the spot colour the edited one set.
      {"a word in a spot colour filled, the next word keeps the colour",
       spot_page(),
       1,
       false,
       blue,
       0,
       {word_at_90},
       word_at_90,
       {},
       "/CS0 cs 0.8 scn"},
      {"a CMYK word filled", spot_page(), 3, false, red, 0, {cmyk_word}, cmyk_word, {}, "0.1 0.7 0.2 0.05 k"},
      {"an ICC-based word filled, the next word keeps the colour",
       icc_page(),
       1,
       false,
       red,
       0,
       {word_at_90},
       word_at_90,
       {},
       "/CS1 cs 0.1 0.4 0.9 sc"},
      {"a word in a layer that is on filled, the layer that is off stays off",
       layered_page(),
       2,
       false,
       red,
       0,
       {word_at_90},
       word_at_90,
       {},
       "/OC /Off BDC"},
      {"a spot colour's stroke made red and wider, the next keeps colour and width",
       stroked_page(),
       0,
       true,
       red,
       8,
       {wide_stroke},
       wide_stroke,
       {},
       "/CS0 CS 1 SCN 4 w"},
      // The rectangle after it draws in the CMYK colour the edited one set, inside the clip it set.
      {"a CMYK rectangle that clips filled, its clip and the colour after it kept",
       stroked_page(),
       3,
       false,
       red,
       0,
       {clipping},
       {0.1f, 0.55f, 0.15f, 0.1f},
       {{0.375f, 0.775f, 0, 0}},
       "0.6 0 0.9 0.1 k"},
      {"a word moved and filled",
       spot_page(),
       2,
       false,
       red,
       0,
       {kOverSecret, secret_moved},
       secret_moved,
       {},
       "/CS0 cs 0.8 scn",
       100},
      {"a spot colour's rectangle filled half opaque",
       spot_page(),
       0,
       false,
       blue,
       0,
       {band},
       band,
       {},
       "/CS0 cs 0.8 scn",
       0,
       128},
      {"a spot colour's stroke made half opaque, the next keeps its opacity",
       stroked_page(),
       0,
       true,
       blue,
       4,
       {wide_stroke},
       wide_stroke,
       {},
       "/CS0 CS 1 SCN 4 w",
       0,
       128},
      // The rectangle after it draws opaque, inside the clip it set.
      {"a CMYK rectangle that clips made half opaque, its clip and the opacity after it kept",
       stroked_page(),
       3,
       false,
       blue,
       0,
       {clipping},
       {0.1f, 0.55f, 0.15f, 0.1f},
       {{0.375f, 0.775f, 0, 0}},
       "0.6 0 0.9 0.1 k",
       0,
       128},
      // Under an opacity its inherited resources set, the words after it stay see-through.
      {"a word made opaque over a half opaque page, the next word keeps the page's opacity",
       translucent_page(),
       1,
       false,
       red,
       0,
       {word_at_90},
       word_at_90,
       {},
       "/GS0 gs"},
      {"a word in a spot colour made half opaque, the next word keeps its opacity",
       spot_page(),
       1,
       false,
       blue,
       0,
       {word_at_90},
       word_at_90,
       {},
       "/CS0 cs 0.8 scn",
       0,
       128},
      // The opacity in force is not known: the word goes in a q/Q of its own, its font set again after it.
      {"a word made half opaque after a state the page does not name, the word after it kept",
       unnamed_state_page(),
       1,
       false,
       blue,
       0,
       {word_at_90},
       word_at_90,
       {},
       "ET Q /F1 14 Tf",
       0,
       128},
      // Its text object split after it: the next line starts where it did, in the font set again.
      {"a word made half opaque after a state the page does not name, the next line of its text object kept",
       page_pdf("/GS9 gs 0 1 0 rg BT /F1 14 Tf 20 90 Td (HALFWORD) Tj 0 -50 Td (SECRET) Tj ET", ""),
       0,
       false,
       blue,
       0,
       {word_at_90},
       word_at_90,
       {},
       "ET Q /F1 14 Tf BT 1 0 0 1 20 90 Tm",
       0,
       128},
      // Its clip set again after its q/Q: the rectangle after it draws opaque, inside the clip.
      {"a rectangle that clips made half opaque after a state the page does not name, its clip kept",
       unnamed_state_clip_page(),
       1,
       false,
       blue,
       0,
       {clipping},
       {0.1f, 0.55f, 0.15f, 0.1f},
       {{0.375f, 0.775f, 0, 0}},
       "Q 20 110 70 60 re W n",
       0,
       128},
      // The opacity in force is not known, and nothing is drawn after the word.
      {"the last word made half opaque after a state the page does not name",
       unnamed_state_page(),
       2,
       false,
       blue,
       0,
       {kOverSecret},
       kOverSecret,
       {},
       "/GS9 gs",
       0,
       128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Opened o = open_case(c.name, c.pdf);
    const fs::path &src = o.src, &out = o.out;
    if (c.move != 0) {
      ASSERT_TRUE(core::edit_object_live(*o.doc, 0, c.object, core::live_op::Move{c.move, 0}));
    }
    if (c.stroke) {
      ASSERT_TRUE(core::edit_object_live(*o.doc, 0, c.object, core::live_op::SetStroke{c.color, c.alpha, c.width}));
    } else {
      ASSERT_TRUE(core::edit_object_live(*o.doc, 0, c.object, core::live_op::SetFill{c.color, c.alpha}));
    }
    // The colour at its opacity over white.
    std::array<int, 3> color{};
    for (int i = 0; i < 3; ++i) color[i] = 255 - (255 - c.color[i]) * c.alpha / 255;

    auto shown = expect_window_alike_outside(o, c.changed, 1);
    ASSERT_TRUE(shown);
    EXPECT_GT(showing(*shown, c.shows, color), 0) << "the window";

    EditPlan plan;
    plan.pages = {page_of(o.id, 0)};
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_TRUE(r->warnings.empty()) << r->warnings.front();
    EXPECT_TRUE(qpdf_check_ok(out));
    expect_drawn_alike_outside(src, out, c.changed, 200, 200, 1);
    expect_read_alike_but(src, out, c.move != 0 ? std::vector<std::string>{"SECRET"} : std::vector<std::string>{});
    EXPECT_NE(uncompressed(out).find(c.kept), std::string::npos) << "the content as it was written";
    testkit::TempDir a, b;
    for (auto render : {&render_poppler, &render_mupdf}) {
      const char* who = render == &render_poppler ? "poppler" : "mupdf";
      auto r0 = (*render)(src, 1, a.path());
      auto r1 = (*render)(out, 1, b.path());
      ASSERT_TRUE(r0 && r1);
      EXPECT_EQ(showing(*r0, c.shows, color), 0) << who << ": the source";
      EXPECT_GT(showing(*r1, c.shows, color), 0) << who;
      for (const Area& p : c.stays) EXPECT_EQ(r1->at_fraction(p.x, p.y), r0->at_fraction(p.x, p.y)) << who;
    }
  }
}

// The pixel of the area farthest from white.
std::array<int, 3> deepest_ink(const Ppm& p, const Area& a) {
  std::array<int, 3> out{255, 255, 255};
  const int x0 = static_cast<int>(a.x * p.width), x1 = static_cast<int>((a.x + a.width) * p.width);
  const int y0 = static_cast<int>((1 - a.y - a.height) * p.height), y1 = static_cast<int>((1 - a.y) * p.height);
  const auto depth = [](const std::array<int, 3>& c) { return 3 * 255 - c[0] - c[1] - c[2]; };
  for (int y = std::max(y0, 0); y < std::min(y1, p.height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, p.width); ++x)
      if (depth(p.at(x, y)) > depth(out)) out = p.at(x, y);
  return out;
}

// The pixel `was` seen through an opacity of `alpha` (0..255) over white.
std::array<int, 3> seen_through(std::array<int, 3> was, int alpha) {
  for (int& c : was) c = 255 - (255 - c) * alpha / 255;
  return was;
}

// Whether every point of `at` of `now` is the point of `was` seen through `alpha`.
void expect_seen_through(const Ppm& was, const Ppm& now, const std::vector<std::array<float, 2>>& at, int alpha,
                         const char* who) {
  for (const auto& [x, y] : at) {
    const auto want = seen_through(was.at_fraction(x, y), alpha), got = now.at_fraction(x, y);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 8) << who << " at " << x << ", " << y << " channel " << i;
  }
}

// An opacity on an image or a form goes in a q/Q of its own around its operator: the object shows at the new
// opacity, in the window as in both readers, and the rest of the page as read.
TEST_F(LiveInPlace, AnImageOrAFormTakesItsOpacityInPlace) {
  struct Case {
    const char* name;
    std::string pdf;
    std::uint32_t object;
    Area box;                              // where pixels may differ
    std::vector<std::array<float, 2>> at;  // points inside it, drawn by it alone
    std::string written;                   // the content as written around it
    bool strokes = false;                  // the state sets the stroke's opacity too
  } cases[] = {
      {"the first of an image drawn twice, the second kept opaque",
       twice_drawn_image_page(),
       0,
       {0.1f, 0.6f, 0.3f, 0.3f},
       {{0.15f, 0.65f}, {0.25f, 0.75f}, {0.35f, 0.85f}},
       "q 60 0 0 60 20 120 cm q /GSq1 gs /Im1 Do Q  Q"},
      {"a form, its fill and its border",
       form_page(),
       0,
       {0.085f, 0.585f, 0.83f, 0.33f},
       {{0.3f, 0.75f}, {0.7f, 0.75f}, {0.095f, 0.75f}},
       "q q /GSq1 gs /Fm1 Do Q  Q",
       true},
  };
  constexpr int kAlpha = 128;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Opened o = open_case(c.name, c.pdf);
    const auto look = core::objects_info_of(*o.doc, 0, std::vector<std::uint32_t>{c.object});
    ASSERT_TRUE(look && look->size() == 1);
    // The window sends the fill's colour as read with the new opacity.
    const auto fill = look->front().fill;
    const std::array<std::uint8_t, 3> color = fill ? fill->color : std::array<std::uint8_t, 3>{};
    ASSERT_TRUE(core::edit_object_live(*o.doc, 0, c.object, core::live_op::SetFill{color, kAlpha}));

    auto was = window_drawing(*core::registry_get(s.registry, o.untouched).value());
    auto shown = expect_window_alike_outside(o, {c.box}, 1);
    ASSERT_TRUE(shown && was);
    expect_seen_through(*was, *shown, c.at, kAlpha, "the window");

    EditPlan plan;
    plan.pages = {page_of(o.id, 0)};
    auto r = s.apply(plan, o.out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_TRUE(r->warnings.empty()) << r->warnings.front();
    EXPECT_TRUE(qpdf_check_ok(o.out));
    EXPECT_NE(uncompressed(o.out).find(c.written), std::string::npos) << "the content as it was written";
    expect_drawn_alike_outside(o.src, o.out, {c.box}, 200, 200, 1);
    expect_read_alike_but(o.src, o.out, {});
    QPDF saved;
    saved.processFile(o.out.string().c_str());
    QPDFObjectHandle saved_page = saved.getAllPages().front();
    QPDFObjectHandle state = saved_page.getKey("/Resources").getKey("/ExtGState").getKey("/GSq1");
    EXPECT_TRUE(state.isDictionary());
    if (state.isDictionary()) {
      EXPECT_NEAR(state.getKey("/ca").getNumericValue(), kAlpha / 255.0, 1e-4);
    }
    EXPECT_EQ(state.isDictionary() && state.hasKey("/CA"), c.strokes);
    testkit::TempDir a, b;
    for (auto render : {&render_poppler, &render_mupdf}) {
      const char* who = render == &render_poppler ? "poppler" : "mupdf";
      auto r0 = (*render)(o.src, 1, a.path());
      auto r1 = (*render)(o.out, 1, b.path());
      ASSERT_TRUE(r0 && r1);
      expect_seen_through(*r0, *r1, c.at, kAlpha, who);
    }
  }
}

// A text's words replaced: the text shows them where it stood, in its own colour and layer (in a font that has
// codes for them; else as PDFium writes that text alone), and the rest of the page stays as read.
TEST_F(LiveInPlace, ReplacedWordsShowInPlaceOfTheOldOnes) {
  const Area word_at_90{0.075f, 0.42f, 0.6f, 0.1f}, secret_moved{0.575f, 0.165f, 0.4f, 0.135f};
  struct Case {
    const char* name;
    std::string pdf;
    std::uint32_t object;
    std::string was, now;
    std::vector<Area> changed;
    std::string kept;  // content that must stay as it was written
    float move = 0;    // moved right by so many points first
  } cases[] = {
      // The word after it is drawn in the spot colour the edited one set.
      {"a word in a spot colour, the next word keeps the colour",
       spot_page(),
       1,
       "SPOTWORD",
       "NEWWORD",
       {word_at_90},
       "/CS0 cs 0.8 scn"},
      {"a word in an ICC-based colour", icc_page(), 1, "ICCWORD", "BLUEWORD", {word_at_90}, "/CS1 cs 0.1 0.4 0.9 sc"},
      {"a word in a layer that is on, the layer that is off stays off",
       layered_page(),
       2,
       "SHOWNLAYER",
       "NEWLAYER",
       {word_at_90},
       "/OC /Off BDC"},
      {"a word moved, then replaced",
       spot_page(),
       2,
       "SECRET",
       "PUBLIC",
       {kOverSecret, secret_moved},
       "/CS0 cs 0.8 scn",
       100},
      // Words Helvetica has no plain codes for (its apostrophe): PDFium's writing of that text alone takes the
      // old one's place, under the matrix in force there undone.
      {"words only PDFium can write, in a spot colour, the next word keeps the colour",
       spot_page(),
       1,
       "SPOTWORD",
       "it's",
       {word_at_90},
       "/CS0 cs 0.8 scn 20 90 Td"},
      {"words only PDFium can write, in an ICC-based colour",
       icc_page(),
       1,
       "ICCWORD",
       "it's",
       {word_at_90},
       "/CS1 cs 0.1 0.4 0.9 sc"},
      {"words only PDFium can write, in a layer that is on, the layer that is off stays off",
       layered_page(),
       2,
       "SHOWNLAYER",
       "it's",
       {word_at_90},
       "/OC /Off BDC"},
      {"words only PDFium can write, under a clip and a scale left on",
       unbalanced_page(),
       0,
       "SECRET",
       "it's",
       {kOverSecret},
       "2 0 0 2 0 0 cm"},
      {"a word moved, then given words only PDFium can write",
       spot_page(),
       2,
       "SECRET",
       "it's",
       {kOverSecret, secret_moved},
       "/CS0 cs 0.8 scn",
       100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Opened o = open_case(c.name, c.pdf);
    const fs::path &src = o.src, &out = o.out;
    if (c.move != 0) {
      ASSERT_TRUE(core::edit_object_live(*o.doc, 0, c.object, core::live_op::Move{c.move, 0}));
    }
    ASSERT_TRUE(core::edit_object_live(*o.doc, 0, c.object, core::live_op::SetText{c.now}));
    ASSERT_TRUE(expect_window_alike_outside(o, c.changed, 1));

    EditPlan plan;
    plan.pages = {page_of(o.id, 0)};
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_TRUE(r->warnings.empty()) << r->warnings.front();
    EXPECT_TRUE(qpdf_check_ok(out));
    expect_drawn_alike_outside(src, out, c.changed, 200, 200, 1);
    expect_read_alike_but(src, out, {c.was}, {c.now});
    EXPECT_NE(uncompressed(out).find(c.kept), std::string::npos) << "the content as it was written";
    const auto find = [](const PageWords& words, const std::string& text) -> std::optional<Word> {
      for (const Word& w : words.words)
        if (w.text == text) return w;
      return std::nullopt;
    };
    const auto before = find(pdftotext_words(src, 1), c.was), after = find(pdftotext_words(out, 1), c.now);
    ASSERT_TRUE(before && after);
    EXPECT_NEAR(after->x_min, before->x_min + c.move, 0.05f);
    EXPECT_NEAR(after->y_min, before->y_min, 0.05f);
    EXPECT_EQ(pdftotext_page(out, 1).find(c.was), std::string::npos);
    EXPECT_NE(mupdf_text(out).find(c.now), std::string::npos);
    EXPECT_EQ(mupdf_text(out).find(c.was), std::string::npos);
    // In the colour it was read in: the new words' deepest ink is the old ones'.
    testkit::TempDir pictures;
    for (auto render : {&render_poppler, &render_mupdf}) {
      SCOPED_TRACE(render == &render_poppler ? "poppler" : "mupdf");
      auto was = (*render)(src, 1, pictures.path());
      auto now = (*render)(out, 1, pictures.path());
      ASSERT_TRUE(was && now);
      EXPECT_GT(pixels_near(*now, c.changed.back(), deepest_ink(*was, c.changed.front()), 24), 0);
    }
    const std::string fonts = testkit::run_tool("pdffonts " + testkit::quote(out) + " 2>&1").out;
    EXPECT_EQ(fonts.find("rror"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find("arning"), std::string::npos) << fonts;
  }
}

// Two pages drawn by one content with the resources of their page tree: the page given an opacity gets the
// state it names in resources of its own, and the other is saved as it was read.
TEST_F(LiveInPlace, AnOpacityGoesToItsOwnPageAlone) {
  const Area band{0.1f, 0.6f, 0.8f, 0.3f};
  const std::string pdf = testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 /Resources << /Font << /F1 4 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>",
      kFont,
      testkit::pdf_stream("0 0 1 rg 20 120 160 60 re f " + kSecret),
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>",
  });
  const Opened o = open_case("shared", pdf);
  ASSERT_TRUE(core::edit_object_live(*o.doc, 0, 0, core::live_op::SetFill{{0, 0, 255}, 128}));
  EditPlan plan;
  plan.pages = {page_of(o.id, 0), page_of(o.id, 1)};
  auto r = s.apply(plan, o.out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(r->warnings.empty()) << r->warnings.front();
  EXPECT_TRUE(qpdf_check_ok(o.out));
  expect_drawn_alike_outside(o.src, o.out, {band}, 200, 200, 1);
  testkit::TempDir a, b;
  for (auto render : {&render_poppler, &render_mupdf}) {
    const char* who = render == &render_poppler ? "poppler" : "mupdf";
    auto edited = (*render)(o.out, 1, b.path());
    auto was = (*render)(o.src, 2, a.path());
    auto other = (*render)(o.out, 2, b.path());
    ASSERT_TRUE(edited && was && other);
    EXPECT_GT(pixels_near(*edited, band, {127, 127, 255}, 8), 0) << who << ": the band half opaque";
    EXPECT_EQ(differing_outside(*was, *other, {}, 200, 200, 0), 0) << who << ": the other page";
  }
  QPDF q;
  q.processFile(o.out.c_str());
  auto pages = QPDFPageDocumentHelper(q).getAllPages();
  ASSERT_EQ(pages.size(), 2u);
  // PDFium's own edit of the shared resources may name a state of its own there; none of the rewrite's.
  auto states = pages[1].getAttribute("/Resources", false);
  states = states.isDictionary() ? states.getKey("/ExtGState") : QPDFObjectHandle::newNull();
  if (states.isDictionary()) {
    for (const std::string& name : states.getKeys()) EXPECT_FALSE(name.starts_with("/GSq")) << name;
  }
}

// A TeX-made page's first line retyped in its embedded subset, whose font has no space: the words written in
// the font's own codes, the spaces as moves; and set back to the words read, the line as TeX wrote it.
TEST_F(LiveInPlace, WordsRetypedInAnEmbeddedFontShowInPlace) {
  constexpr float kWidth = 595.276f, kHeight = 841.89f;
  // The first line: x 100..506, its baseline at y 746.7 in 10.9-point type.
  const Area line{100 / kWidth, 740 / kHeight, 410 / kWidth, 18 / kHeight};
  const std::string read = testkit::read_file(testkit::corpus("text-latex-4pages.pdf"));
  struct Case {
    const char* name;
    std::optional<std::string> now;  // none: the words read
    std::string kept;                // content that must stay as it was written
  } cases[] = {
      {"new words of the subset's letters", "Here is other text, with words", "(will)-377(lo)-28(ok)"},
      {"the words read", std::nullopt, "[(Hello,)-280(here)-266(is)-266(some)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Opened o = open_case(c.name, read);
    const std::uint32_t first[] = {0};
    auto listed = core::objects_info_of(*o.doc, 0, first);
    ASSERT_TRUE(listed && listed->size() == 1 && listed->front().text);
    const std::string was = *listed->front().text;
    if (c.now) {
      ASSERT_TRUE(core::edit_object_live(*o.doc, 0, 0, core::live_op::SetText{*c.now}));
    } else {
      ASSERT_TRUE(core::edit_object_live(*o.doc, 0, 0, core::live_op::SetText{"Here"}));
      ASSERT_TRUE(core::edit_object_live(*o.doc, 0, 0, core::live_op::SetText{was}));
    }
    // Both readers read the page's words as before, but for the first line's: poppler's first line goes, the
    // typed words come.
    const std::string poppler = pdftotext_page(o.src, 1);
    const auto gone = c.now ? words_of(poppler.substr(0, poppler.find('\n'))) : std::vector<std::string>{};
    expect_saved_retyped(o, c.now ? std::vector{line} : std::vector<Area>{}, kWidth, kHeight, c.kept, gone,
                         c.now.value_or(""));
  }
}

// A Ghostscript-made page of TeX's fonts, CFF subsets without /ToUnicode and without a space: a line retyped
// in letters its subset has is written in the font's codes as readers read them (by WinAnsi, beside the
// glyph names /Differences gives), its word spaces as moves of the line's own word space.
TEST_F(LiveInPlace, WordsRetypedInAFontWithoutAMapShowInPlace) {
  constexpr float kWidth = 612, kHeight = 792;
  const std::string read = testkit::read_file(testkit::corpus("font-type1c-pdfa.pdf"));
  struct Case {
    const char* name;
    std::uint32_t object;
    std::string was, now;
    Area line;
    std::string written;  // in the saved content: the new codes, or the line's own word space among them
  } cases[] = {
      {"the title, in WinAnsi",
       0,
       "The Crazy Ones",
       "Cheery Tzars",
       {70 / kWidth, 704 / kHeight, 200 / kWidth, 20 / kHeight},
       "-341.836 <"},
      {"a line of the body, in the base encoding beside the differences",
       4,
       "The round pegs in the square holes.",
       "Here, the fine quiet ones.",
       {70 / kWidth, 650 / kHeight, 300 / kWidth, 18 / kHeight},
       "<66696E65>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Opened o = open_case(c.name, read);
    const std::uint32_t objects[] = {c.object};
    auto listed = core::objects_info_of(*o.doc, 0, objects);
    ASSERT_TRUE(listed && listed->size() == 1 && listed->front().text);
    ASSERT_EQ(*listed->front().text, c.was);
    ASSERT_TRUE(core::edit_object_live(*o.doc, 0, c.object, core::live_op::SetText{c.now}));
    // Both readers read the new words in place of the line's and every other word as before.
    expect_saved_retyped(o, {c.line}, kWidth, kHeight, c.written, words_of(c.was), c.now);
  }
}

// The window's undo sends the colour the object was listed with: the page is saved as it was read, its
// spot colours written as they were, not as the RGB PDFium lists them in.
TEST_F(LiveInPlace, AColourSetBackLeavesThePageAsRead) {
  struct Case {
    const char* name;
    std::string pdf;
    std::uint32_t object;
    bool stroke;
    std::string kept;
    std::uint8_t alpha = 255;  // of the edit undone
  } cases[] = {
      {"a spot colour's fill", spot_page(), 0, false, "/CS0 cs 1 scn 20 120 160 60 re f"},
      {"a spot colour's stroke and width", stroked_page(), 0, true, "/CS0 CS 1 SCN 4 w 20 20 70 60 re S"},
      {"a spot colour's fill and opacity", spot_page(), 0, false, "/CS0 cs 1 scn 20 120 160 60 re f", 100},
      {"an inherited opacity's word", translucent_page(), 1, false, "/GS0 gs 1 1 0 0 k", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path src = dir / (std::string(c.name) + ".pdf"), out = dir / (std::string(c.name) + "-out.pdf");
    testkit::write_file(src, c.pdf);
    const auto id = s.open(src);
    core::OwnedDocument* doc = core::registry_get(s.registry, id).value();
    const std::uint32_t index[] = {c.object};
    auto listed = core::objects_info_of(*doc, 0, index);
    ASSERT_TRUE(listed && listed->size() == 1);
    const core::ObjectInfo info = listed->front();
    if (c.stroke) {
      ASSERT_TRUE(info.stroke && info.stroke_width);
      ASSERT_TRUE(core::edit_object_live(*doc, 0, c.object, core::live_op::SetStroke{{255, 0, 0}, c.alpha, 9}));
      ASSERT_TRUE(core::edit_object_live(
          *doc, 0, c.object, core::live_op::SetStroke{info.stroke->color, info.stroke->alpha, *info.stroke_width}));
    } else {
      ASSERT_TRUE(info.fill);
      ASSERT_TRUE(core::edit_object_live(*doc, 0, c.object, core::live_op::SetFill{{255, 0, 0}, c.alpha}));
      ASSERT_TRUE(
          core::edit_object_live(*doc, 0, c.object, core::live_op::SetFill{info.fill->color, info.fill->alpha}));
    }
    EditPlan plan;
    plan.pages = {page_of(id, 0)};
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_TRUE(qpdf_check_ok(out));
    expect_drawn_alike_outside(src, out, {}, 200, 200, 0);
    const std::string bytes = uncompressed(out);
    EXPECT_NE(bytes.find(c.kept), std::string::npos);
    EXPECT_EQ(bytes.find(" rg"), std::string::npos) << "no colour of PDFium's";
    EXPECT_EQ(bytes.find(" RG"), std::string::npos) << "no colour of PDFium's";
    EXPECT_EQ(bytes.find("/GSq"), std::string::npos) << "no state of the edit's";
  }
}

// A cover or a highlight on a live-edited page goes into the page's own content beside the live edits: the
// save says nothing, the covered word is gone from the file, the edits show, and the rest of the page draws
// and reads in poppler and mupdf as the source does.
TEST_F(LiveInPlace, MarkupsAndLiveEditsOnOnePageGoInPlaceTogether) {
  const Area band{0.1f, 0.6f, 0.8f, 0.3f}, band_up{0.1f, 0.65f, 0.8f, 0.3f};
  const Area word_at_90{0.075f, 0.42f, 0.6f, 0.1f}, secret_moved{0.575f, 0.165f, 0.4f, 0.135f};
  const Area placement{0.6f, 0.6f, 0.3f, 0.3f}, placement_down{0.6f, 0.3f, 0.3f, 0.3f};
  const Area over_picture{0.05f, 0.55f, 0.15f, 0.15f};
  struct Case {
    const char* name;
    std::string pdf;
    std::uint32_t object;
    core::LiveOp op;
    bool deleted;  // the object hidden, then deleted by the save
    Markup markup;
    std::vector<Area> changed;  // where pixels may differ
    float margin;               // points around them
    std::vector<std::string> gone;
    std::vector<std::string> moved;              // words read elsewhere
    std::string kept;                            // content that must stay as it was written
    std::optional<std::pair<Area, Area>> probe;  // a pixel of the source's object and where it went
  };
  auto cover = [](const Area& a) { return Markup{MarkupKind::Cover, 0, a.x, a.y, a.width, a.height, {0, 0, 0}, 1}; };
  const Case cases[] = {
      {"spot colours, a rectangle moved, the word covered",
       spot_page(),
       0,
       core::live_op::Move{0, 10},
       false,
       cover(kOverSecret),
       {band, band_up, kOverSecret},
       1,
       {"SECRET"},
       {},
       "/CS0 cs 0.8 scn",
       std::pair{Area{0.5f, 0.75f, 0, 0}, Area{0.5f, 0.8f, 0, 0}}},
      {"spot colours, a word filled red, the word covered",
       spot_page(),
       1,
       core::live_op::SetFill{{255, 0, 0}, 255},
       false,
       cover(kOverSecret),
       {word_at_90, kOverSecret},
       1,
       {"SECRET"},
       {},
       "0.1 0.7 0.2 0.05 k",
       {}},
      {"ICC-based colours, a rectangle moved, the word covered",
       icc_page(),
       0,
       core::live_op::Move{0, 10},
       false,
       cover(kOverSecret),
       {band, band_up, kOverSecret},
       1,
       {"SECRET"},
       {},
       "/CS1 cs 0.1 0.4 0.9 sc",
       std::pair{Area{0.5f, 0.75f, 0, 0}, Area{0.5f, 0.8f, 0, 0}}},
      {"a layer that is off, a shown word filled, the word covered",
       layered_page(),
       2,
       core::live_op::SetFill{{255, 0, 0}, 255},
       false,
       cover(kOverSecret),
       {word_at_90, kOverSecret},
       1,
       {"SECRET"},
       {},
       "/OC /Off BDC",
       {}},
      // The covered picture's pixels reach one of its pixels past the cover, and poppler smooths a scaled
      // picture over one more.
      {"a picture drawn twice, one placement moved, the other covered",
       twice_drawn_image_page(),
       1,
       core::live_op::Move{0, -60},
       false,
       cover(over_picture),
       {placement, placement_down, over_picture},
       8,
       {},
       {},
       "/Im1 Do",
       std::pair{Area{0.75f, 0.75f, 0, 0}, Area{0.75f, 0.45f, 0, 0}}},
      {"a word moved, then covered where it went",
       spot_page(),
       2,
       core::live_op::Move{100, 0},
       false,
       cover(secret_moved),
       {kOverSecret, secret_moved},
       1,
       {"SECRET"},
       {},
       "/CS0 cs 0.8 scn",
       {}},
      {"a clip and a scale left on, the word moved, the rest covered",
       unbalanced_page(),
       0,
       core::live_op::Move{0, 20},
       false,
       cover(Area{0.05f, 0.03f, 0.4f, 0.1f}),
       {kOverSecret, {0.075f, 0.265f, 0.4f, 0.135f}, {0.05f, 0.03f, 0.4f, 0.1f}},
       1,
       {"LOWWORD"},
       {"SECRET"},
       "2 0 0 2 0 0 cm",
       {}},
      {"a rectangle deleted, the word covered",
       spot_page(),
       0,
       core::live_op::SetHidden{true},
       true,
       cover(kOverSecret),
       {band, kOverSecret},
       1,
       {"SECRET"},
       {},
       "/CS0 cs 0.8 scn",
       {}},
      // A half opaque highlight names a state of PDFium's, which the page's resources must keep.
      {"a rectangle moved, a word highlighted",
       spot_page(),
       0,
       core::live_op::Move{0, 10},
       false,
       Markup{MarkupKind::Highlight, 0, 0.075f, 0.035f, 0.5f, 0.085f, {255, 255, 0}, 0.5f},
       {band, band_up, {0.075f, 0.035f, 0.5f, 0.085f}},
       1,
       {},
       {},
       "/CS0 cs 0.8 scn",
       std::pair{Area{0.5f, 0.75f, 0, 0}, Area{0.5f, 0.8f, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Opened o = open_case(c.name, c.pdf);
    ASSERT_TRUE(core::edit_object_live(*o.doc, 0, c.object, c.op));
    EditPlan plan;
    plan.pages = {page_of(o.id, 0)};
    if (c.deleted) plan.objects = {ObjectEdit{0, c.object, ObjectOp{ObjectOp::Delete{}}}};
    plan.markups = {c.markup};
    auto r = s.apply(plan, o.out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_TRUE(r->warnings.empty()) << r->warnings.front();
    EXPECT_TRUE(qpdf_check_ok(o.out));
    expect_drawn_alike_outside(o.src, o.out, c.changed, 200, 200, c.margin);
    std::vector<std::string> unread = c.gone;
    unread.insert(unread.end(), c.moved.begin(), c.moved.end());
    expect_read_alike_but(o.src, o.out, unread);
    for (const std::string& g : c.gone) expect_gone(o.out, g);
    EXPECT_NE(uncompressed(o.out).find(c.kept), std::string::npos) << "the content as it was written";
    testkit::TempDir a, b;
    for (auto render : {&render_poppler, &render_mupdf}) {
      const char* who = render == &render_poppler ? "poppler" : "mupdf";
      auto r0 = (*render)(o.src, 1, a.path());
      auto r1 = (*render)(o.out, 1, b.path());
      ASSERT_TRUE(r0 && r1);
      const Area drawn{c.markup.x, c.markup.y, c.markup.width, c.markup.height};
      if (c.markup.kind == MarkupKind::Cover) {
        EXPECT_GT(pixels_near(*r1, drawn, {0, 0, 0}, 10), 0) << who << ": the cover";
      } else {
        EXPECT_GT(pixels_near(*r1, drawn, {255, 255, 127}, 12), 0) << who << ": the highlight";
      }
      if (c.probe) {
        EXPECT_EQ(r1->at_fraction(c.probe->second.x, c.probe->second.y),
                  r0->at_fraction(c.probe->first.x, c.probe->first.y))
            << who << ": the moved object";
      }
    }
  }
}

// The Google Docs page's Arial (a composite font) with its /W cut to the spaces, two lines of it in one
// string each: the line retyped in its letters is shown in a copy of the font given their widths,
// named on this page alone, and every other text in the font draws and reads as before.
TEST_F(LiveInPlace, WordsRetypedInACompositeFontLackingWidthsShowInACopyGivenThem) {
  constexpr float kWidth = 596, kHeight = 842;
  std::string source;
  {
    QPDF q;
    q.processFile(testkit::corpus("font-type3-google-docs.pdf").string().c_str());
    QPDFObjectHandle page = q.getAllPages().front();
    // Its Type3 texts left out: the engine edits no page that has them.
    page.replaceKey("/Contents", q.newStream("BT /F5 24 Tf 1 0 0 1 50 160 Tm <002800480051> Tj ET\n"
                                             "BT /F5 24 Tf 1 0 0 1 50 60 Tm <002800480051> Tj ET\n"));
    page.getKey("/Resources")
        .getKey("/Font")
        .getKey("/F5")
        .getKey("/DescendantFonts")
        .getArrayItem(0)
        .replaceKey("/W", QPDFObjectHandle::parse("[0 [750 0 0 277.83203 277.83203]]"));
    QPDFWriter w(q);
    w.setOutputMemory();
    w.setStaticID(true);
    w.write();
    auto buffer = w.getBufferSharedPointer();
    source.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  }
  // The line: from x 50 at its default widths, its baseline at y 60 in 24-point type.
  const Area line{45 / kWidth, 50 / kHeight, 100 / kWidth, 36 / kHeight};
  const Opened o = open_case("composite", source);
  std::uint32_t last = 0;
  {
    core::pdf::PdfiumLock lock;
    auto page = core::pdf::load_page_at(o.doc->document.get(), 0, lock);
    ASSERT_TRUE(page);
    last = static_cast<std::uint32_t>(core::kinds_of(page, lock).size() - 1);
  }
  const std::uint32_t objects[] = {last};
  auto listed = core::objects_info_of(*o.doc, 0, objects);
  ASSERT_TRUE(listed && listed->size() == 1 && listed->front().text);
  {
    auto edited = core::edit_object_live(*o.doc, 0, last, core::live_op::SetText{"nEe"});
    ASSERT_TRUE(edited) << core::core_error_display(edited.error()) << " in " << *listed->front().text;
  }
  const std::string copy = "/F5_w" + std::to_string(last);
  expect_window_alike_outside(o, {line}, 1);
  expect_saved_retyped(o, {line}, kWidth, kHeight, copy + " 24 Tf <005100280048> Tj /F5 24 Tf", {"Een"}, "nEe");
  // The copy is named by this page's own /Font; the font itself keeps its cut /W for the page's other text.
  QPDF saved;
  saved.processFile(o.out.string().c_str());
  QPDFObjectHandle saved_page = saved.getAllPages().front();
  QPDFObjectHandle fonts = saved_page.getKey("/Resources").getKey("/Font");
  ASSERT_TRUE(fonts.getKey(copy).isDictionary());
  EXPECT_EQ(fonts.getKey("/F5").getKey("/DescendantFonts").getArrayItem(0).getKey("/W").unparse(),
            "[ 0 [ 750 0 0 277.83203 277.83203 ] ]");
}

// Where the page numbers cannot be drawn over the written pages (a page tree qpdf reads otherwise than PDFium),
// PDFium draws them into the pages; a live-edited page with a cover still keeps its content as read, with the
// cover made in it.
TEST_F(LiveInPlace, ACoverOnALiveEditedPageGoesInPlaceWhenPDFiumDrawsTheNumbers) {
  const Opened o = open_case("numbered", spot_page());
  ASSERT_TRUE(core::edit_object_live(*o.doc, 0, 0, core::live_op::SetFill{{0, 0, 255}, 255}));
  EditPlan plan;
  plan.pages = {page_of(o.id, 0)};
  plan.markups = {Markup{MarkupKind::Cover, 0, 0.075f, 0.165f, 0.4f, 0.135f, {0, 0, 0}, 1}};
  plan.numbering = Numbering{NumberPlace::BottomRight, "{n}", 1, 0, 0, 10, 20, {0, 0, 0}};
  int refused = 0;
  set_fault_hook_for_test([&](std::string_view step) { return step == "overlays" && refused++ == 0; });
  auto r = s.apply(plan, o.out);
  set_fault_hook_for_test({});
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_EQ(refused, 1) << "the drawing over the pages refused";
  EXPECT_TRUE(qpdf_check_ok(o.out));
  for (const std::string& w : r->warnings) ADD_FAILURE() << w;
  expect_gone(o.out, "SECRET");
  const std::string written = uncompressed(o.out);
  EXPECT_NE(written.find("/CS0 cs 0.8 scn"), std::string::npos) << "the content as it was read";
  EXPECT_NE(written.find("0 0 1 rg"), std::string::npos) << "the new colour";
  expect_read_alike_but(o.src, o.out, {"SECRET"}, {"1"});
  EXPECT_NE(pdftotext_page(o.out, 1).find("1"), std::string::npos) << "the page number";
}

// A live-edited page that keeps the content PDFium regenerated says so in the save's answer, with why; one
// written in place says nothing.
TEST_F(LiveInPlace, APageThatPDFiumRebuildsSaysSo) {
  using core::LiveFall;
  const std::string leaning = page_pdf("BT /F1 14 Tf 20 40 Td (SECRET) Tj (AFTER) Tj ET", "");
  struct Case {
    const char* name;
    std::string pdf;
    std::uint32_t object;
    core::LiveOp op;
    bool covered;                 // a cover drawn on the page too
    std::optional<LiveFall> why;  // none: written in place
    bool added = false;           // a text added to the page too
  } cases[] = {
      {"a new opacity, written in place", spot_page(), 0, core::live_op::SetFill{{255, 0, 0}, 128}, false, {}},
      {"words the font has no plain codes for, written in place",
       spot_page(),
       1,
       core::live_op::SetText{"it's"},
       false,
       {}},
      {"a letter an embedded subset lacks, written in place",
       testkit::read_file(testkit::corpus("text-latex-4pages.pdf")),
       0,
       core::live_op::SetText{"Quiz"},
       false,
       {}},
      // The cover is made in the content as read, which does not draw PDFium's writing of the words yet.
      {"words the font has no plain codes for on a page with a cover", spot_page(), 1, core::live_op::SetText{"it's"},
       true, LiveFall::Drawn},
      {"words the font has no plain codes for, the next word leaning on them", leaning, 0,
       core::live_op::SetText{"it's"}, false, LiveFall::Edit},
      {"a word moved that the next one leans on", leaning, 1, core::live_op::Move{0, 20}, false, LiveFall::Content},
      {"a word moved on a page with a cover, written in place", spot_page(), 2, core::live_op::Move{100, 0}, true, {}},
      {"a word moved on a page with a cover and an added text", spot_page(), 2, core::live_op::Move{100, 0}, true,
       LiveFall::Drawn, true},
      {"a new colour, written in place", spot_page(), 0, core::live_op::SetFill{{255, 0, 0}, 255}, false, {}},
      {"an opacity after a state the page does not name, a word drawn after",
       unnamed_state_page(),
       1,
       core::live_op::SetFill{{0, 0, 0}, 128},
       false,
       {}},
      {"an opacity after a state the page does not name, nothing drawn after",
       unnamed_state_page(),
       2,
       core::live_op::SetFill{{0, 0, 0}, 128},
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path src = dir / (std::string(c.name) + ".pdf"), out = dir / (std::string(c.name) + "-out.pdf");
    testkit::write_file(src, c.pdf);
    const auto id = s.open(src);
    core::OwnedDocument* doc = core::registry_get(s.registry, id).value();
    ASSERT_TRUE(core::edit_object_live(*doc, 0, c.object, c.op));
    if (c.added) {
      const std::string font_file = testkit::read_file(kDejaVuSans);
      const std::vector<std::uint8_t> font(font_file.begin(), font_file.end());
      const core::NewText text{"ADDED", {"DejaVu Sans", font}, 12, 120, 150, {0, 0, 0}};
      core::pdf::PdfiumLock lock;
      auto added = core::insert_text_object(*doc, 0, text, lock);
      ASSERT_TRUE(added) << core::core_error_display(added.error());
    }
    EditPlan plan;
    // The page taken twice: each saved page says so by its own number.
    plan.pages = {page_of(id, 0), page_of(id, 0)};
    if (c.covered) plan.markups = {Markup{MarkupKind::Cover, 1, 0.075f, 0.035f, 0.5f, 0.085f, {0, 0, 0}, 1}};
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_TRUE(qpdf_check_ok(out));
    // The uncovered page of the covered case goes in place.
    for (std::uint64_t page : {1, 2}) {
      for (LiveFall why : {LiveFall::Content, LiveFall::Edit, LiveFall::Drawn}) {
        const bool wanted = c.why == why && (page == 2 || !c.covered);
        const std::string w = core::warning_live_rebuilt_page(page, why);
        EXPECT_EQ(std::count(r->warnings.begin(), r->warnings.end(), w), wanted ? 1 : 0) << w;
      }
    }
    if (!c.why) {
      EXPECT_TRUE(r->warnings.empty()) << r->warnings.front();
    }
    testkit::TempDir pictures;
    for (int page : {1, 2}) {
      EXPECT_TRUE(render_poppler(out, page, pictures.path())) << "poppler, page " << page;
      EXPECT_TRUE(render_mupdf(out, page, pictures.path())) << "mupdf, page " << page;
    }
  }
  EXPECT_NE(core::warning_live_rebuilt_page(2, LiveFall::Edit).find("странице 2 "), std::string::npos);
}

}  // namespace
}  // namespace quorvan::plan::test
