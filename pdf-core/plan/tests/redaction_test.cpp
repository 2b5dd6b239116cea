// Redaction covers: what lies beneath a cover must be gone from the saved file, not only hidden.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "base/text/unicode.h"

#include "pdf-core/editing/live_edit.h"
#include "pdf-core/pdf/rect.h"
#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/plan/output_file.h"
#include "pdf-core/plan/tests/plan_test_support.h"
#include "pdf-core/plan/tests/unchanged_page.h"

namespace quorvan::plan::test {
namespace {
using testkit::corpus;

// A 16 x 16 RGB picture whose every pixel differs from every other: (16 i + 1, 16 j + 1, 77), rows j from
// the top.
std::string pattern_pixels() {
  std::string out;
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 16; ++i) out += {static_cast<char>(16 * i + 1), static_cast<char>(16 * j + 1), '\x4d'};
  return out;
}
// The bytes of row j, pixels i0 .. i1 - 1.
std::string pattern_run(int j, int i0, int i1) { return pattern_pixels().substr((j * 16 + i0) * 3, (i1 - i0) * 3); }

struct Fixture {
  bool second_page = false;  // a second page that shows the same image uncovered
  bool soft_mask = false;    // the image has a soft mask (its left half transparent)
};

// Page 200 x 200: the picture drawn at 20..180 x 100..180, "SECRETWORD" on the baseline y 40, "KEEPWORD"
// on y 10, a link over the secret word and a note in the top-right corner.
std::string cover_fixture(const Fixture& f) {
  std::vector<std::string> objects;
  const std::string kids = f.second_page ? "[3 0 R 4 0 R]" : "[3 0 R]";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids " + kids + " /Count " + (f.second_page ? "2" : "1") + " >>");
  const std::string resources = "/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >>";
  objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + resources +
                    " /Contents 7 0 R /Annots [9 0 R 10 0 R] >>");
  objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + resources + " /Contents 8 0 R >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  objects.push_back(testkit::pdf_stream(pattern_pixels(),
                                        "/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB "
                                        "/BitsPerComponent 8" +
                                            std::string(f.soft_mask ? " /SMask 11 0 R" : "")));
  objects.push_back(
      testkit::pdf_stream("q 160 0 0 80 20 100 cm /Im1 Do Q BT /F1 12 Tf 20 40 Td (SECRETWORD) Tj ET "
                          "BT /F1 12 Tf 20 10 Td (KEEPWORD) Tj ET"));
  objects.push_back(testkit::pdf_stream("q 160 0 0 80 20 100 cm /Im1 Do Q"));
  objects.push_back(
      "<< /Type /Annot /Subtype /Link /Rect [20 38 60 52] /Border [0 0 0] "
      "/A << /S /URI /URI (http://secret.example/) >> >>");
  objects.push_back("<< /Type /Annot /Subtype /Text /Rect [170 170 190 190] /Contents (visible note) >>");
  std::string mask;
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 16; ++i) mask += i < 8 ? '\x00' : '\xff';
  objects.push_back(testkit::pdf_stream(
      mask, "/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8"));
  return testkit::pdf_of_objects(objects);
}

class Cover : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::use_dev_pdfium();
    for (const char* tool : {"qpdf", "pdftotext", "pdftoppm", "pdfimages", "mutool"})
      if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  }
  std::uint32_t open_fixture(const Fixture& f) {
    const fs::path src = dir / "src.pdf";
    testkit::write_file(src, cover_fixture(f));
    return s.open(src);
  }
  Session s;
  testkit::TempDir dir;
};

// x 20..60, y 30..120 of the 200-point page: the secret word, the link over it, and the image's lower-left
// pixels (columns 0..3 of rows 12..15).
const Markup kCover{MarkupKind::Cover, 0, 0.1f, 0.15f, 0.2f, 0.45f, {0, 0, 0}, 1};

TEST_F(Cover, NothingBeneathSurvivesInTheFile) {
  const auto a = open_fixture({});
  EditPlan plan;
  plan.pages = {page_of(a, 0)};
  plan.markups = {kCover};
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(qpdf_check_ok(out));

  const std::string text = pdftotext_page(out, 1);
  EXPECT_EQ(text.find("SECRETWORD"), std::string::npos);
  EXPECT_NE(text.find("KEEPWORD"), std::string::npos);
  const std::string all = uncompressed(out);
  EXPECT_EQ(all.find("SECRETWORD"), std::string::npos);
  EXPECT_EQ(all.find("secret.example"), std::string::npos) << "the link wholly beneath stays in the file";
  EXPECT_NE(all.find("visible note"), std::string::npos);

  // The image data, in every object of the file: the covered pixels are nowhere, the others are kept.
  for (int j = 12; j < 16; ++j) EXPECT_EQ(all.find(pattern_run(j, 0, 4)), std::string::npos) << "row " << j;
  EXPECT_NE(all.find(pattern_run(12, 4, 16)), std::string::npos);
  EXPECT_NE(all.find(pattern_run(0, 0, 16)), std::string::npos);

  // The image as drawn: covered pixels painted in the cover's colour, the rest as it was.
  ASSERT_EQ(
      testkit::run_tool("pdfimages -f 1 -l 1 " + testkit::quote(out) + " " + testkit::quote(dir / "img")).exit_code, 0);
  auto img = read_ppm(dir / "img-000.ppm");
  ASSERT_TRUE(img);
  ASSERT_EQ(img->width, 16);
  for (int j = 0; j < 16; ++j) {
    for (int i = 0; i < 16; ++i) {
      const bool covered = i < 4 && j >= 12;
      const std::array<int, 3> expected =
          covered ? std::array<int, 3>{0, 0, 0} : std::array<int, 3>{16 * i + 1, 16 * j + 1, 77};
      EXPECT_EQ(img->at(i, j), expected) << i << "," << j;
    }
  }
  // The render: black under the cover, the image elsewhere.
  auto render = render_poppler(out, 1, dir.path());
  ASSERT_TRUE(render);
  EXPECT_GT(pixels_near(*render, Area{0.11f, 0.16f, 0.18f, 0.43f}, {0, 0, 0}, 10), 0);
}

TEST_F(Cover, AnImageSharedWithAnotherPageStaysWholeThere) {
  const auto a = open_fixture({.second_page = true});
  EditPlan plan;
  plan.pages = {page_of(a, 0), page_of(a, 1)};
  plan.markups = {kCover};
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  auto images = first_two_images(out, dir.path());
  ASSERT_TRUE(images);
  EXPECT_EQ(images->first.at(0, 15), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(images->second.rgb, pattern_pixels());
}

TEST_F(Cover, ASoftMaskIsKeptAndLosesTheCoveredShape) {
  const auto a = open_fixture({.soft_mask = true});
  EditPlan plan;
  plan.pages = {page_of(a, 0)};
  plan.markups = {kCover};
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(qpdf_check_ok(out));
  // The transparent left half still shows the white page, the opaque right half the picture.
  auto render = render_poppler(out, 1, dir.path());
  ASSERT_TRUE(render);
  EXPECT_GT(pixels_near(*render, Area{0.35f, 0.75f, 0.1f, 0.1f}, {255, 255, 255}, 5), 50);
  EXPECT_EQ(pixels_near(*render, Area{0.65f, 0.75f, 0.1f, 0.1f}, {255, 255, 255}, 5), 0);
  auto list = testkit::run_tool("pdfimages -list " + testkit::quote(out)).out;
  EXPECT_NE(list.find("smask"), std::string::npos) << list;
}

TEST_F(Cover, AnnotationsWhollyBeneathGoOthersStay) {
  const auto a = s.open(corpus("annot-square-highlight-popup.pdf"));
  auto count_annots = [](const fs::path& pdf) { return qpdf_annotations(pdf, 0).size(); };
  const std::size_t before = count_annots(corpus("annot-square-highlight-popup.pdf"));
  ASSERT_GT(before, 0u);
  EditPlan plan;
  plan.pages = {page_of(a, 0)};
  // A cover over the whole page takes every annotation; one over a corner takes none.
  plan.markups = {Markup{MarkupKind::Cover, 0, 0, 0, 0.01f, 0.01f, {0, 0, 0}, 1}};
  auto r = s.apply(plan, dir / "corner.pdf");
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_EQ(count_annots(dir / "corner.pdf"), before);
  plan.markups = {Markup{MarkupKind::Cover, 0, 0, 0, 1, 1, {0, 0, 0}, 1}};
  r = s.apply(plan, dir / "all.pdf");
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_EQ(count_annots(dir / "all.pdf"), 0u);
}

TEST_F(Cover, ALinkAndTheTextBeneathItGo) {
  const fs::path src = corpus("link-libreoffice-uri.pdf");
  const auto a = s.open(src);
  ASSERT_NE(uncompressed(src).find("martin-thoma.com"), std::string::npos);
  // The link's rectangle, 92..218 x 771..785 of the 595 x 842 page, with a point to spare.
  EditPlan plan;
  plan.pages = {page_of(a, 0)};
  plan.markups = {Markup{
      MarkupKind::Cover, 0, 91.0f / 595.304f, 770.0f / 841.89f, 128.0f / 595.304f, 16.5f / 841.89f, {0, 0, 0}, 1}};
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(qpdf_check_ok(out));
  EXPECT_TRUE(qpdf_annotations(out, 0).empty());
  EXPECT_EQ(uncompressed(out).find("martin-thoma.com"), std::string::npos);
  EXPECT_EQ(pdftotext_page(out, 1).find("awesome"), std::string::npos);
}

// Replacement text in the content's marks is text too: pdftotext reads it in place of the glyphs.
TEST_F(Cover, MarkedReplacementTextGoesWithItsText) {
  const fs::path src = dir / "marked.pdf";
  testkit::write_file(src, testkit::tiny_pdf({testkit::TinyPage{
                               200, 200, 0, std::nullopt,
                               "/Span << /ActualText (HIDDENWORD) /MCID 0 >> BDC BT /F1 12 Tf 20 40 Td (abc) Tj ET EMC "
                               "/Span << /ActualText (SHOWNWORD) >> BDC BT /F1 12 Tf 20 150 Td (def) Tj ET EMC",
                               ""}}));
  ASSERT_NE(pdftotext_page(src, 1).find("HIDDENWORD"), std::string::npos);
  const auto a = s.open(src);
  EditPlan plan;
  plan.pages = {page_of(a, 0)};
  plan.markups = {kCover};
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_EQ(uncompressed(out).find("HIDDENWORD"), std::string::npos);
  EXPECT_EQ(pdftotext_page(out, 1).find("HIDDENWORD"), std::string::npos);
  EXPECT_NE(pdftotext_page(out, 1).find("SHOWNWORD"), std::string::npos);
}

TEST_F(Cover, TextOfARealDocumentIsGoneFromTheFile) {
  const fs::path src = corpus("text-latex-4pages.pdf");
  const auto a = s.open(src);
  const PageWords words = pdftotext_words(src, 1);
  ASSERT_FALSE(words.words.empty());
  // The first word of the page and one far below it.
  const Word& first = words.words.front();
  const Word* far = nullptr;
  for (const Word& w : words.words)
    if (w.y_min > first.y_max + 200 && w.text.size() > 4) far = far ? far : &w;
  ASSERT_TRUE(far);
  const Area area = words.area_of(first);
  EditPlan plan;
  plan.pages = {page_of(a, 0), page_of(a, 1)};
  plan.markups = {Markup{MarkupKind::Cover, 0, area.x, area.y, area.width, area.height, {20, 20, 20}, 1}};
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(qpdf_check_ok(out));
  // No word left where the cover lies; the far word still where it was.
  const PageWords after = pdftotext_words(out, 1);
  for (const Word& w : after.words) {
    const bool under = w.x_max > first.x_min + 1 && w.x_min < first.x_max - 1 && w.y_max > first.y_min + 1 &&
                       w.y_min < first.y_max - 1;
    EXPECT_FALSE(under) << w.text;
  }
  bool kept = false;
  for (const Word& w : after.words)
    kept =
        kept || (w.text == far->text && std::abs(w.x_min - far->x_min) < 0.5f && std::abs(w.y_min - far->y_min) < 0.5f);
  EXPECT_TRUE(kept) << far->text;
  auto render = render_poppler(out, 1, dir.path());
  ASSERT_TRUE(render);
  EXPECT_GT(pixels_near(*render, area, {20, 20, 20}, 8), 0);
}

// Pixels of render `a` outside `area` (grown by `margin` of the page on each side) that no pixel of `b`
// within one pixel matches to `tolerance`: the kept glyphs are placed from PDFium's origins, which may
// sit a fraction of a point from where other readers put them.
int differing_outside(const Ppm& a, const Ppm& b, const Area& area, float margin, int tolerance) {
  auto near = [&](std::array<int, 3> c0, std::array<int, 3> c1) {
    return std::abs(c0[0] - c1[0]) <= tolerance && std::abs(c0[1] - c1[1]) <= tolerance &&
           std::abs(c0[2] - c1[2]) <= tolerance;
  };
  int differ = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const float fx = (x + 0.5f) / a.width, fy = 1 - (y + 0.5f) / a.height;
      if (fx > area.x - margin && fx < area.x + area.width + margin && fy > area.y - margin &&
          fy < area.y + area.height + margin) {
        continue;
      }
      bool matched = false;
      for (int dy = -1; dy <= 1 && !matched; ++dy) {
        for (int dx = -1; dx <= 1 && !matched; ++dx) {
          const int u = std::clamp(x + dx, 0, b.width - 1), v = std::clamp(y + dy, 0, b.height - 1);
          matched = near(a.at(x, y), b.at(u, v));
        }
      }
      differ += !matched;
    }
  }
  return differ;
}

bool letters_only(const std::string& word) {
  for (char32_t c : base::utf8_to_u32(word))
    if (c < 0x80 && !std::isalpha(static_cast<int>(c))) return false;
  return !word.empty();
}

// The words of the first line of the page with at least five words of letters alone, in reading order.
std::vector<Word> first_long_line(const PageWords& page) {
  std::vector<Word> line;
  for (std::size_t i = 0; i < page.words.size(); ++i) {
    const Word& w = page.words[i];
    if (!line.empty() && std::abs(w.y_max - line.back().y_max) < 0.5f && w.x_min > line.back().x_max) {
      line.push_back(w);
    } else {
      if (line.size() >= 5 &&
          std::all_of(line.begin() + 1, line.begin() + 3, [](const Word& x) { return letters_only(x.text); })) {
        return line;
      }
      line = {w};
    }
  }
  return line.size() >= 5 ? line : std::vector<Word>{};
}

// A cover over two words in the middle of a line takes those words and nothing else: the rest of the line
// reads and draws as before, in poppler and in mupdf.
TEST_F(Cover, TwoWordsOfALineGoTheRestOfTheLineStays) {
  const std::string line_pdf = testkit::tiny_pdf(
      {testkit::TinyPage{300, 200, 0, std::nullopt,
                         "BT /F1 12 Tf 0.6 Tc 20 100 Td [(alpha) -300 (bravo charlie ) 150 (delta) -200 ( echo)] TJ ET "
                         "BT /F1 12 Tf 0 Tc 20 60 Td (a line below) Tj ET",
                         ""}});
  struct Case {
    const char* name;
    std::string pdf;  // empty: the corpus file
    const char* corpus_file;
    int page;
  } cases[] = {
      {"one spaced and kerned string", line_pdf, "", 1},
      {"a LaTeX document", "", "text-latex-4pages.pdf", 1},
      {"a Cyrillic document", "", "cyrillic-ugost2008-28p.pdf", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path src = c.pdf.empty() ? corpus(c.corpus_file) : dir / (std::string(c.name) + ".pdf");
    if (!c.pdf.empty()) testkit::write_file(src, c.pdf);
    const PageWords before = pdftotext_words(src, c.page);
    const std::vector<Word> line = first_long_line(before);
    ASSERT_GE(line.size(), 5u);
    // The middle band of words 1 and 2: every letter's ink crosses it, no other line's does.
    const Word &a = line[1], &b = line[2];
    const float h = a.y_max - a.y_min;
    Word covered{"", a.x_min - 0.3f, a.y_min + 0.45f * h, b.x_max + 0.3f, a.y_min + 0.75f * h};
    const Area area = before.area_of(covered);
    const auto doc = s.open(src);
    EditPlan plan;
    plan.pages = {page_of(doc, static_cast<std::uint32_t>(c.page - 1))};
    plan.markups = {Markup{MarkupKind::Cover, 0, area.x, area.y, area.width, area.height, {0, 0, 0}, 1}};
    const fs::path out = dir / (std::string(c.name) + "-out.pdf");
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_TRUE(qpdf_check_ok(out));

    const PageWords after = pdftotext_words(out, 1);
    for (const Word& w : after.words) {
      const bool under =
          w.x_max > covered.x_min && w.x_min < covered.x_max && w.y_max > a.y_min + 1 && w.y_min < a.y_max - 1;
      EXPECT_FALSE(under) << w.text;
    }
    // Every other word of the page is still there, where it was.
    std::size_t kept = 0;
    for (const Word& w : before.words) {
      if ((w.x_min == a.x_min && w.y_min == a.y_min) || (w.x_min == b.x_min && w.y_min == b.y_min)) {
        continue;
      }
      const bool found = std::any_of(after.words.begin(), after.words.end(), [&](const Word& x) {
        return x.text == w.text && std::abs(x.x_min - w.x_min) < 0.6f && std::abs(x.y_min - w.y_min) < 0.6f;
      });
      EXPECT_TRUE(found) << w.text << " at " << w.x_min << "," << w.y_min;
      kept += found;
    }
    EXPECT_EQ(kept + 2, before.words.size());
    if (!c.pdf.empty()) {
      const std::string all = uncompressed(out);
      EXPECT_EQ(all.find("bravo"), std::string::npos);
      EXPECT_EQ(all.find("charlie"), std::string::npos);
    }

    // Drawn as before outside the two words (whose glyphs go whole, the parts the cover leaves visible
    // too), black under the cover.
    const Area words = before.area_of(Word{"", a.x_min, a.y_min, b.x_max, a.y_max});
    testkit::TempDir was, is;
    for (auto render : {&render_poppler, &render_mupdf}) {
      auto r0 = (*render)(src, c.page, was.path());
      auto r1 = (*render)(out, 1, is.path());
      ASSERT_TRUE(r0 && r1);
      ASSERT_EQ(r0->width, r1->width);
      EXPECT_LT(differing_outside(*r0, *r1, words, 0.004f, 96), 8);
      EXPECT_GT(pixels_near(*r1, area, {0, 0, 0}, 10), 0);
    }
  }
}

TEST_F(Cover, AScanKeepsItsPixelsOutsideTheCover) {
  const fs::path src = corpus("scan-huckfinn-page-pd.pdf");
  const auto a = s.open(src);
  EditPlan plan;
  plan.pages = {page_of(a, 0)};
  const Area area{0.3f, 0.4f, 0.3f, 0.2f};
  plan.markups = {Markup{MarkupKind::Cover, 0, area.x, area.y, area.width, area.height, {255, 0, 0}, 1}};
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(qpdf_check_ok(out));
  auto before = render_poppler(src, 1, dir.path());
  ASSERT_TRUE(before);
  testkit::TempDir other;
  auto after = render_poppler(out, 1, other.path());
  ASSERT_TRUE(after);
  ASSERT_EQ(before->width, after->width);
  EXPECT_GT(pixels_near(*after, Area{0.32f, 0.42f, 0.26f, 0.16f}, {255, 0, 0}, 10), 1000);
  // Outside the cover the page is what it was.
  int differ = 0;
  for (int y = 0; y < before->height; y += 3) {
    for (int x = 0; x < before->width; x += 3) {
      const float fx = static_cast<float>(x) / before->width, fy = 1 - static_cast<float>(y) / before->height;
      if (fx > area.x - 0.02f && fx < area.x + area.width + 0.02f && fy > area.y - 0.02f &&
          fy < area.y + area.height + 0.02f) {
        continue;
      }
      auto c0 = before->at(x, y), c1 = after->at(x, y);
      if (std::abs(c0[0] - c1[0]) > 24 || std::abs(c0[1] - c1[1]) > 24 || std::abs(c0[2] - c1[2]) > 24) ++differ;
    }
  }
  EXPECT_LT(differ, 20);
}

TEST_F(Cover, RefusedWhereWhatLiesBeneathCannotBeCleared) {
  struct Case {
    const char* name;
    std::string pdf;
    core::ErrorKind kind;
  };
  // Text inside a form object that the cover only partly overlaps, and a Type3 text the cover cuts: its
  // first glyph of four, at x 60..72, y 40..49, under the cover's right edge at x 70.
  const std::string form = testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Fm1 5 0 R >> >> "
      "/Contents 4 0 R >>",
      testkit::pdf_stream("q 1 0 0 1 0 0 cm /Fm1 Do Q"),
      testkit::pdf_stream("BT /F1 12 Tf 20 40 Td (INSIDEFORM) Tj ET BT /F1 12 Tf 20 150 Td (FAR) Tj ET",
                          "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /Font << /F1 6 0 R >> >>"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  });
  const std::string type3 = testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /T3 5 0 R >> >> >>",
      testkit::pdf_stream("BT /T3 12 Tf 60 40 Td (aaaa) Tj ET"),
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
      "/LastChar 97 /Widths [1000] /Resources << >> >>",
      testkit::pdf_stream("1000 0 0 0 750 750 d1 0 0 750 750 re f"),
  });
  const Case cases[] = {
      {"form", form, core::ErrorKind::Unsupported},
      {"type3", type3, core::ErrorKind::Unsupported},
  };
  for (const auto& c : cases) {
    const fs::path src = dir / (std::string(c.name) + ".pdf");
    testkit::write_file(src, c.pdf);
    const auto a = s.open(src);
    const fs::path target = dir / (std::string(c.name) + "-target.pdf");
    testkit::write_file(target, "old");
    EditPlan plan;
    plan.pages = {page_of(a, 0)};
    plan.markups = {Markup{MarkupKind::Cover, 0, 0.05f, 0.15f, 0.3f, 0.15f, {0, 0, 0}, 1}};
    auto r = s.apply(plan, target);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, c.kind) << c.name << ": " << core::core_error_display(r.error());
    EXPECT_EQ(testkit::read_file(target), "old") << c.name;
    EXPECT_FALSE(fs::exists(temporary_path_for(target))) << c.name;
    // A highlight on the same page is no cover and is made.
    plan.markups[0].kind = MarkupKind::Highlight;
    r = s.apply(plan, target);
    EXPECT_TRUE(r) << c.name;
  }
}

// A page with Type3 text (a document's flags, one glyph each) takes covers in its own content: a cover over a
// flag and the word before it, or over words alone, leaves every other word, the other flags and their
// fonts as they were, and the page drawn as before outside the cover.
TEST_F(Cover, ACoverOnAPageWithType3TextIsMadeInPlace) {
  const fs::path src = corpus("font-type3-google-docs.pdf");
  const PageWords before = pdftotext_words(src, 1);
  struct Case {
    const char* name;
    std::vector<std::string> covered;        // the words under the cover, as poppler reads them
    std::vector<std::string> mupdf_covered;  // and as mupdf does (a Type3 flag by its private character)
  } cases[] = {
      {"a flag and the word before it",
       {"Indonesia", "\xf0\x9f\x87\xae\xf0\x9f\x87\xa9"},
       {"Indonesia", "\xf3\xb0\x8f\x99"}},
      {"two words of a line", {"Readability", "counts."}, {"Readability", "counts."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Word box{"", 1e9f, 1e9f, -1e9f, -1e9f};
    for (const std::string& text : c.covered) {
      const Word* w = before.find(text);
      ASSERT_TRUE(w) << text;
      box.x_min = std::min(box.x_min, w->x_min + 0.5f), box.y_min = std::min(box.y_min, w->y_min + 0.5f);
      box.x_max = std::max(box.x_max, w->x_max - 0.5f), box.y_max = std::max(box.y_max, w->y_max - 0.5f);
    }
    const Area area = before.area_of(box);
    const auto doc = s.open(src);
    EditPlan plan;
    plan.pages = {page_of(doc, 0)};
    plan.markups = {Markup{MarkupKind::Cover, 0, area.x, area.y, area.width, area.height, {0, 0, 0}, 1}};
    const fs::path out = dir / (std::string(c.name) + "-out.pdf");
    auto r = s.apply(plan, out);
    ASSERT_TRUE(r) << core::core_error_display(r.error());
    EXPECT_TRUE(qpdf_check_ok(out));
    expect_drawn_alike_outside(src, out, {area}, before.width, before.height, 1);
    EXPECT_EQ(font_rows(out, "Type 3").size(), font_rows(src, "Type 3").size());
    // poppler reads every other word in its place, mupdf every other word.
    const PageWords after = pdftotext_words(out, 1);
    std::size_t kept = 0;
    for (const Word& w : before.words) {
      if (std::find(c.covered.begin(), c.covered.end(), w.text) != c.covered.end()) continue;
      const bool found = std::any_of(after.words.begin(), after.words.end(), [&](const Word& x) {
        return x.text == w.text && std::abs(x.x_min - w.x_min) < 0.01f && std::abs(x.y_min - w.y_min) < 0.01f;
      });
      EXPECT_TRUE(found) << w.text;
      ++kept;
    }
    EXPECT_EQ(after.words.size(), kept);
    std::vector<std::string> expected = words_of(mupdf_text(src));
    for (const std::string& w : c.mupdf_covered) {
      auto it = std::find(expected.begin(), expected.end(), w);
      ASSERT_NE(it, expected.end()) << w;
      expected.erase(it);
    }
    EXPECT_EQ(words_of(mupdf_text(out)), expected);
  }
}

// The page's question before a cover is drawn and the plan's refusal of it follow one rule, for a form
// moved, turned, and turned back around text turned inside it.
TEST_F(Cover, TheCheckAndThePlanJudgeAFormAlike) {
  auto form_pdf = [](const std::string& placement, const std::string& text) {
    return testkit::pdf_of_objects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R "
        "/Resources << /XObject << /Fm1 5 0 R >> /Font << /F1 6 0 R >> >> >>",
        testkit::pdf_stream("q " + placement + " cm /Fm1 Do Q"),
        testkit::pdf_stream(text,
                            "/Type /XObject /Subtype /Form /BBox [0 0 200 50] /Resources << /Font << /F1 6 0 R >> >>"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
  };
  const std::string plain = "BT /F1 12 Tf 10 10 Td (Hidden) Tj ET";
  // Turned by 45 degrees inside a form turned back by 45: upright on the page at about 150..186 x 476..490.
  const std::string slanted = "BT /F1 12 Tf 0.7071 0.7071 -0.7071 0.7071 50 20 Tm (Hidden) Tj ET";
  struct Case {
    const char* what;
    std::string placement, text;
    core::pdf::Rect cover;  // page space
    bool blocked;
  } cases[] = {
      {"moved form, over its text", "1 0 0 1 100 500", plain, {105, 505, 140, 530}, true},
      {"moved form, beside its text", "1 0 0 1 100 500", plain, {250, 505, 290, 540}, false},
      // Text at 10..47 x 10..19 of the form shows at about 281..290 x 310..347.
      {"turned form, over its text", "0 1 -1 0 300 300", plain, {275, 315, 295, 340}, true},
      {"turned form, beside its text", "0 1 -1 0 300 300", plain, {255, 420, 295, 480}, false},
      {"turned back, over the text", "0.7071 -0.7071 0.7071 0.7071 100 500", slanted, {155, 480, 175, 486}, true},
      // Inside the upright box of the text's box in the form, turned onto the page, but above the text.
      {"turned back, above the text", "0.7071 -0.7071 0.7071 0.7071 100 500", slanted, {155, 495, 180, 503}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path src = dir / "form.pdf";
    testkit::write_file(src, form_pdf(c.placement, c.text));
    const auto a = s.open(src);
    const float x = c.cover.left / 600, y = c.cover.bottom / 800;
    const float w = (c.cover.right - c.cover.left) / 600, h = (c.cover.top - c.cover.bottom) / 800;
    auto blocked = core::redaction_blocked(*s.registry.get(a).value(), 0, x, y, w, h);
    ASSERT_TRUE(blocked);
    EXPECT_EQ(*blocked, c.blocked);
    EditPlan plan;
    plan.pages = {page_of(a, 0)};
    plan.markups = {Markup{MarkupKind::Cover, 0, x, y, w, h, {0, 0, 0}, 1}};
    auto r = s.apply(plan, dir / "form-out.pdf");
    EXPECT_EQ(!r, c.blocked) << (r ? "" : core::core_error_display(r.error()));
    if (!r) {
      EXPECT_EQ(r.error().kind, core::ErrorKind::Unsupported);
    }
  }
}

// A tagged page 200 x 200 whose structure tree keeps alternate and actual text beside its content: "SECRETWORD"
// (MCID 0) and a blue figure (MCID 2) wholly under the cover, "PARTLY" (MCID 3) half under it, "KEEPWORD"
// (MCID 1) far from it, and a link over the secret word that the tree refers to.
std::string tagged_fixture() {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R /MarkInfo << /Marked true >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 12 0 R >> >> "
      "/Contents 13 0 R /Annots [11 0 R] /StructParents 0 /Tabs /S >>",
      "<< /Type /StructTreeRoot /K [5 0 R] /ParentTree << /Nums [0 [6 0 R 7 0 R 8 0 R 9 0 R] 1 10 0 R] >> "
      "/ParentTreeNextKey 2 >>",
      "<< /Type /StructElem /S /Document /P 4 0 R /K [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R] >>",
      "<< /Type /StructElem /S /P /P 5 0 R /Pg 3 0 R /K 0 /Alt (ALTSECRET) /ActualText (ACTUALSECRET) >>",
      "<< /Type /StructElem /S /P /P 5 0 R /Pg 3 0 R /K [1] /Alt (ALTKEPT) /ActualText (ACTUALKEPT) >>",
      "<< /Type /StructElem /S /Figure /P 5 0 R /K << /Type /MCR /Pg 3 0 R /MCID 2 >> /Alt (ALTFIGURE) "
      "/E (EXPANDEDFIGURE) >>",
      "<< /Type /StructElem /S /P /P 5 0 R /Pg 3 0 R /K [3] /ActualText (ACTUALPARTLY) >>",
      "<< /Type /StructElem /S /Link /P 5 0 R /Pg 3 0 R /K [<< /Type /OBJR /Obj 11 0 R >>] /Alt (ALTLINK) >>",
      "<< /Type /Annot /Subtype /Link /Rect [20 38 60 52] /Border [0 0 0] /StructParent 1 "
      "/A << /S /URI /URI (http://secret.example/) >> >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      testkit::pdf_stream("/P << /MCID 0 >> BDC BT /F1 12 Tf 20 40 Td (SECRETWORD) Tj ET EMC "
                          "/P << /MCID 1 >> BDC BT /F1 12 Tf 20 160 Td (KEEPWORD) Tj ET EMC "
                          "/Figure << /MCID 2 >> BDC 0 0 1 rg 40 60 30 15 re f EMC "
                          "/P << /MCID 3 >> BDC BT /F1 12 Tf 100 90 Td (PARTLY) Tj ET EMC"),
  };
  return testkit::pdf_of_objects(objects);
}

// The texts a tagged document keeps in its structure tree for covered content go with it; the tree stays
// whole for what the cover left.
TEST_F(Cover, StructureTreeTextOfCoveredContentGoes) {
  const fs::path src = dir / "tagged.pdf";
  testkit::write_file(src, tagged_fixture());
  ASSERT_TRUE(qpdf_check_ok(src));
  const auto a = s.open(src);
  EditPlan plan;
  plan.pages = {page_of(a, 0)};
  // x 15..110, y 30..100: all of "SECRETWORD", the figure, the link and the start of "PARTLY".
  plan.markups = {Markup{MarkupKind::Cover, 0, 0.075f, 0.15f, 0.475f, 0.35f, {0, 0, 0}, 1}};
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_TRUE(qpdf_check_ok(out));

  const std::string json = testkit::run_tool("qpdf --json --json-key=qpdf " + testkit::quote(out)).out;
  for (const char* gone : {"SECRETWORD", "ALTSECRET", "ACTUALSECRET", "ALTFIGURE", "EXPANDEDFIGURE", "ACTUALPARTLY",
                           "ALTLINK", "secret.example"}) {
    EXPECT_EQ(json.find(gone), std::string::npos) << gone;
  }
  for (const char* kept : {"ALTKEPT", "ACTUALKEPT"}) EXPECT_NE(json.find(kept), std::string::npos) << kept;
  for (const std::string& text :
       {pdftotext_page(out, 1), testkit::run_tool("mutool draw -q -F txt -o - " + testkit::quote(out) + " 1").out}) {
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    EXPECT_NE(text.find("KEEPWORD"), std::string::npos) << text;
    EXPECT_NE(text.find("LY"), std::string::npos) << text;
  }

  // The tree as qpdf reads it: each element by its type, the kept content still owned and in the parent tree.
  const auto doc = nlohmann::json::parse(json)["qpdf"][1];
  auto value = [&](const nlohmann::json& ref) { return doc["obj:" + ref.get<std::string>()]["value"]; };
  const auto root = value(value(doc["trailer"]["value"]["/Root"])["/StructTreeRoot"]);
  const auto document = value(root["/K"][0]);
  std::map<std::string, std::vector<nlohmann::json>> by_kind;
  for (const auto& kid : document["/K"]) by_kind[value(kid)["/S"].get<std::string>()].push_back(value(kid));
  ASSERT_EQ(by_kind["/P"].size(), 3u);
  EXPECT_FALSE(by_kind["/P"][0].contains("/K")) << "the secret word's content is gone";
  EXPECT_EQ(by_kind["/P"][1]["/K"], nlohmann::json::array({1}));
  EXPECT_EQ(by_kind["/P"][2]["/K"], nlohmann::json::array({3}));
  EXPECT_FALSE(by_kind["/Figure"].at(0).contains("/K"));
  EXPECT_EQ(by_kind["/Link"].at(0)["/K"], nlohmann::json::array());
  const auto nums =
      root["/ParentTree"].is_string() ? value(root["/ParentTree"])["/Nums"] : root["/ParentTree"]["/Nums"];
  ASSERT_EQ(nums.size(), 2u) << "the removed link's entry goes: " << nums.dump();
  const auto marks = nums[1].is_string() ? value(nums[1]) : nums[1];
  ASSERT_EQ(marks.size(), 4u);
  EXPECT_TRUE(marks[0].is_null() && marks[2].is_null()) << marks.dump();
  EXPECT_EQ(value(marks[1])["/K"], nlohmann::json::array({1}));
  EXPECT_EQ(value(marks[3])["/K"], nlohmann::json::array({3}));
  // The kept content still carries the numbers the tree gives it.
  const std::string content = uncompressed(out);
  EXPECT_NE(content.find("/MCID 1"), std::string::npos);
  EXPECT_NE(content.find("/MCID 3"), std::string::npos);
  EXPECT_EQ(content.find("/MCID 0"), std::string::npos);
}

// An encrypted tagged document loses the same texts, and stays encrypted.
TEST_F(Cover, StructureTreeTextOfCoveredContentGoesFromAnEncryptedFile) {
  const fs::path plain = dir / "tagged.pdf", src = dir / "locked.pdf";
  testkit::write_file(plain, tagged_fixture());
  const auto a = s.open_encrypted(plain, src, "secret owner 256", "secret");
  ASSERT_NE(a, 0u);
  EditPlan plan;
  plan.pages = {page_of(a, 0)};
  plan.markups = {Markup{MarkupKind::Cover, 0, 0.075f, 0.15f, 0.475f, 0.35f, {0, 0, 0}, 1}};
  const fs::path out = dir / "out.pdf";
  auto r = s.apply(plan, out);
  ASSERT_TRUE(r) << core::core_error_display(r.error());
  EXPECT_NE(testkit::run_tool("qpdf --show-encryption " + testkit::quote(out)).out.find("R = 6"), std::string::npos);
  const fs::path open_copy = dir / "open.pdf";
  ASSERT_EQ(
      testkit::run_tool("qpdf --password=secret --decrypt " + testkit::quote(out) + " " + testkit::quote(open_copy))
          .exit_code,
      0);
  EXPECT_TRUE(qpdf_check_ok(open_copy));
  const std::string json = testkit::run_tool("qpdf --json --json-key=qpdf " + testkit::quote(open_copy)).out;
  for (const char* gone : {"SECRETWORD", "ALTSECRET", "ACTUALSECRET", "ALTFIGURE", "ALTLINK", "secret.example"})
    EXPECT_EQ(json.find(gone), std::string::npos) << gone;
  for (const char* kept : {"ALTKEPT", "ACTUALKEPT"}) EXPECT_NE(json.find(kept), std::string::npos) << kept;
  const std::string text = testkit::run_tool("mutool draw -q -p secret -F txt -o - " + testkit::quote(out) + " 1").out;
  EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
  EXPECT_NE(text.find("KEEPWORD"), std::string::npos) << text;
}

}  // namespace
}  // namespace quorvan::plan::test
