// Covers change only what they reach: the rest of the page draws and reads in poppler and mupdf exactly as
// the source does, its colours, layers and images included.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "pdf-core/editing/live_edit.h"
#include "pdf-core/editing/text_insertion.h"
#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/plan/tests/plan_test_support.h"

namespace quorvan::plan::test {
namespace {
using testkit::corpus;

const std::string kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// A 200 x 200 page of `content` over the objects 4.. of `more`, with `resources` beside the font /F1
// (object 4) and `catalog` entries.
std::string page_pdf(const std::string& content, const std::string& resources, std::vector<std::string> more = {},
                     const std::string& catalog = "") {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R " + catalog + " >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R >> " + resources +
          " >> /Contents 5 0 R >>",
      kFont,
      testkit::pdf_stream(content),
  };
  objects.insert(objects.end(), more.begin(), more.end());
  return testkit::pdf_of_objects(objects);
}

// "SECRET" in 14-point Helvetica on the baseline y 40 from x 20 (to x 77), alone in its text object.
const std::string kSecret = "BT /F1 14 Tf 20 40 Td (SECRET) Tj ET ";
// x 15..95, y 33..60 of the 200-point page: the secret word and nothing else drawn.
const Area kOverSecret{0.075f, 0.165f, 0.4f, 0.135f};

std::string spot_page() {
  return page_pdf("/CS0 cs 1 scn 20 120 160 60 re f BT /F1 14 Tf /CS0 cs 0.8 scn 20 90 Td (SPOTWORD) Tj ET " + kSecret +
                      "BT /F1 12 Tf 0.1 0.7 0.2 0.05 k 20 12 Td (CMYKWORD) Tj ET",
                  "/ColorSpace << /CS0 [/Separation /Orange /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
                  "/C0 [0 0 0 0] /C1 [0 0.6 0.9 0] /N 1 >>] >>");
}

// An RGB profile from the corpus (the output intent of a PDF/A file).
std::string rgb_profile() {
  return testkit::run_tool("qpdf --show-object=7 --filtered-stream-data " +
                           testkit::quote(corpus("font-type1c-pdfa.pdf")))
      .out;
}

std::string icc_page() {
  return page_pdf(
      "/CS1 cs 0.9 0.3 0.1 sc 20 120 160 60 re f BT /F1 14 Tf /CS1 cs 0.1 0.4 0.9 sc 20 90 Td "
      "(ICCWORD) Tj ET " +
          kSecret,
      "/ColorSpace << /CS1 [/ICCBased 6 0 R] >>", {testkit::pdf_stream(rgb_profile(), "/N 3")});
}

std::string white_background_page() {
  return page_pdf("1 1 1 rg 0 0 200 200 re f 0 g BT /F1 14 Tf 20 90 Td (ABOVEWORD) Tj ET " + kSecret +
                      "BT /F1 14 Tf 20 12 Td (BELOWWORD) Tj ET",
                  "");
}

// Layer "Off" is hidden by default, "On" shown.
std::string layered_page() {
  return page_pdf(
      "/OC /Off BDC BT /F1 14 Tf 20 150 Td (HIDDENLAYER) Tj ET 1 0 0 rg 20 110 60 25 re f EMC "
      "/OC /On BDC 0 0 1 rg BT /F1 14 Tf 20 90 Td (SHOWNLAYER) Tj ET EMC 0 g " +
          kSecret,
      "/Properties << /On 6 0 R /Off 7 0 R >>", {"<< /Type /OCG /Name (On) >>", "<< /Type /OCG /Name (Off) >>"},
      "/OCProperties << /OCGs [6 0 R 7 0 R] /D << /ON [6 0 R] /OFF [7 0 R] /Order [6 0 R 7 0 R] >> >>");
}

// One 16 x 16 picture drawn twice: at 20..80 x 120..180 and at 120..180 x 120..180.
std::string twice_drawn_image_page() {
  std::string pixels;
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 16; ++i) pixels += {static_cast<char>(16 * i + 1), static_cast<char>(16 * j + 1), '\x4d'};
  return page_pdf(
      "q 60 0 0 60 20 120 cm /Im1 Do Q q 60 0 0 60 120 120 cm /Im1 Do Q BT /F1 14 Tf 20 40 Td "
      "(KEEPWORD) Tj ET",
      "/XObject << /Im1 6 0 R >>",
      {testkit::pdf_stream(pixels,
                           "/Type /XObject /Subtype /Image /Width 16 /Height 16 "
                           "/ColorSpace /DeviceRGB /BitsPerComponent 8")});
}

// "SECRET" drawn as kSecret through a scale of 2, under a clip to the page's lower half, neither undone.
std::string unbalanced_page() {
  return page_pdf(
      "0 0 200 100 re W n 2 0 0 2 0 0 cm BT /F1 7 Tf 10 20 Td (SECRET) Tj ET "
      "BT /F1 6 Tf 10 6 Td (LOWWORD) Tj ET",
      "");
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  std::sort(out.begin(), out.end());
  return out;
}

std::string mupdf_text(const fs::path& pdf) {
  return testkit::run_tool("mutool draw -q -F txt -o - " + testkit::quote(pdf) + " 1").out;
}

// Pixels outside `area` grown by `margin` points that differ between two renders of a w x h point page.
int differing_outside(const Ppm& a, const Ppm& b, const Area& area, float w, float h, float margin) {
  int differ = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const float px = (x + 0.5f) * w / a.width, py = h - (y + 0.5f) * h / a.height;
      const float l = area.x * w - margin, r = (area.x + area.width) * w + margin;
      const float bottom = area.y * h - margin, top = (area.y + area.height) * h + margin;
      if (px > l && px < r && py > bottom && py < top) continue;
      differ += a.at(x, y) != b.at(x, y);
    }
  }
  return differ;
}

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
    testkit::TempDir was, is;
    for (auto render : {&render_poppler, &render_mupdf}) {
      auto r0 = (*render)(src, 1, was.path());
      auto r1 = (*render)(out, 1, is.path());
      ASSERT_TRUE(r0 && r1);
      ASSERT_EQ(r0->width, r1->width);
      ASSERT_EQ(r0->height, r1->height);
      EXPECT_EQ(differing_outside(*r0, *r1, area, w, h, margin), 0)
          << (render == &render_poppler ? "poppler" : "mupdf");
    }
    // poppler's words with their places, mupdf's as a list.
    const PageWords before = pdftotext_words(src, 1), after = pdftotext_words(out, 1);
    std::vector<std::string> kept;
    for (const Word& w : before.words) {
      if (std::find(gone.begin(), gone.end(), w.text) != gone.end()) continue;
      kept.push_back(w.text);
      const bool found = std::any_of(after.words.begin(), after.words.end(), [&](const Word& x) {
        return x.text == w.text && std::abs(x.x_min - w.x_min) < 0.01f && std::abs(x.y_min - w.y_min) < 0.01f;
      });
      EXPECT_TRUE(found) << w.text;
    }
    EXPECT_EQ(after.words.size(), kept.size());
    std::vector<std::string> expected = words_of(mupdf_text(src));
    for (const std::string& g : gone) {
      auto it = std::find(expected.begin(), expected.end(), g);
      EXPECT_NE(it, expected.end()) << g << " is not in the source";
      if (it != expected.end()) expected.erase(it);
    }
    EXPECT_EQ(words_of(mupdf_text(out)), expected);
    for (const std::string& g : gone) {
      EXPECT_EQ(pdftotext_page(out, 1).find(g), std::string::npos) << g;
      EXPECT_EQ(uncompressed(out).find(g), std::string::npos) << g << " stays in the file";
    }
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

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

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
    if (c.move) ASSERT_TRUE(core::edit_object_live(*doc, 0, 3, core::live_op::Move{100, 0}));
    EditPlan plan;
    plan.pages = {page_of(id, 0)};
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    // What changed: the added text at 120..200 x 15..35, or the word's old and new places.
    const Area changed = c.add_text ? Area{0.6f, 0.075f, 0.4f, 0.1f} : Area{0.075f, 0.165f, 0.9f, 0.135f};
    testkit::TempDir was, is;
    for (auto render : {&render_poppler, &render_mupdf}) {
      auto r0 = (*render)(src, 1, was.path());
      auto r1 = (*render)(out, 1, is.path());
      ASSERT_TRUE(r0 && r1);
      EXPECT_EQ(differing_outside(*r0, *r1, changed, 200, 200, 1), 0)
          << (render == &render_poppler ? "poppler" : "mupdf");
    }
    // Each reader reads the hidden layer's word as it does in the source.
    auto reads = [](const std::string& text, const char* word) { return text.find(word) != std::string::npos; };
    EXPECT_EQ(reads(pdftotext_page(out, 1), "HIDDENLAYER"), reads(pdftotext_page(src, 1), "HIDDENLAYER"));
    EXPECT_EQ(reads(mupdf_text(out), "HIDDENLAYER"), reads(mupdf_text(src), "HIDDENLAYER"));
    EXPECT_TRUE(reads(mupdf_text(out), "SHOWNLAYER"));
  }
}

}  // namespace
}  // namespace quorvan::plan::test
