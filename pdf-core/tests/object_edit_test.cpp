/*
 * Exercises the editing of page objects through PDFium, from refusing pages that cannot be rebuilt
 * to moving, resizing, recolouring, retyping and placing objects. A full edit runs in one order:
 * open the document, take the PDFium lock, load the page, call begin_page_edit, change objects
 * found by index, call generate_content, close the page and save. The saved file is then judged by
 * outside tools, which check its structure, its text or its pixels. Leaving out generate_content
 * after begin_page_edit drops the edit, and the refusal tests rely on that.
 */
#include "pdf-core/document/owned_document.h"
#include "pdf-core/editing/object_edit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pdf-core/document/open.h"
#include "pdf-core/editing/stamps.h"
#include "pdf-core/tests/edit_check.h"

namespace quorvan::core {
namespace {
using namespace edit_check;

// One page holding `n` text objects in a Type3 font (a font with no base name) and a rectangle.
std::string type3_pdf(int n) {
  // The rectangle is an object that must stay out of the count: the refusal has to name n, not n +
  // 1.
  std::string content = "0 0 1 rg 300 300 50 50 re f\n";
  // Rows are 12 points apart and start again after 60, so the highest baseline is 20 + 59 * 12 =
  // 728 on a page 800 high. Later texts overlap earlier ones but remain separate objects.
  for (int i = 0; i < n; ++i) content += "BT /T3 12 Tf 20 " + std::to_string(20 + (i % 60) * 12) + " Td (a) Tj ET\n";
  return testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 800] /Contents 4 0 R /Resources << /Font << /T3 5 0 R >> >> >>",
      testkit::pdf_stream(content),
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
      "/LastChar 97 /Widths [1000] /Resources << >> >>",
      testkit::pdf_stream("1000 0 0 0 750 750 d1 0 0 750 750 re f"),
  });
}

// A page with a black rectangle (10, 20)-(110, 70), a stroked line, a line of text in `font_name` and a
// filled rectangle of no height.
std::string shapes_pdf(const std::string& font_name = "Helvetica") {
  return testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      testkit::pdf_stream("0 0 0 rg 10 20 100 50 re f\n0 0 0 RG 0 w 150 250 m 250 250 l S\n"
                          "BT /F1 18 Tf 20 200 Td (Hello) Tj ET\n0 0 0 rg 150 150 100 0 re f"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /" + font_name + " /Encoding /WinAnsiEncoding >>",
  });
}
// Indices follow the order in which shapes_pdf paints, so reordering its content stream means
// changing these too.
constexpr int kRect = 0, kLine = 1, kText = 2, kFlat = 3;

class ObjectEdit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }
  // GoogleTest builds a new fixture object for each test, so two tests that both save "moved.pdf"
  // hold separate TempDir objects.
  testkit::TempDir dir;
};

TEST_F(ObjectEdit, Type3PagesAreRefusedWithCountedNoun) {
  // Russian picks the noun's form by the last digit: 1 takes the first form, 2 to 4 the second and
  // the rest the third. Numbers ending in 11 to 14 take the third regardless, so 21 and 22 differ
  // from 11 and 12, and 111 goes with 11.
  struct Case {
    int n;
    const char* noun;
  } cases[] = {{1, "надпись"},   {3, "надписи"},  {5, "надписей"}, {11, "надписей"}, {12, "надписей"},
               {14, "надписей"}, {21, "надпись"}, {22, "надписи"}, {111, "надписей"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    auto doc = open_bytes(type3_pdf(c.n));
    // The lock is taken after opening, because opening a document takes the same lock itself.
    pdf::PdfiumLock lock;
    pdf::Page page = pdf::load_page(doc->document.get(), 0, lock);
    ASSERT_TRUE(page);
    auto st = begin_page_edit(page, true, lock);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().kind, ErrorKind::Unsupported);
    EXPECT_EQ(st.error().text,
              "На этом листе " + std::to_string(c.n) + " " + c.noun +
                  " шрифтом Type3 — своими начертаниями из CAD. Пересобирая лист после правки, движок PDFium "
                  "такие надписи теряет, поэтому содержимое этого листа не правится. Пометки поверх листа "
                  "ставить можно");
  }
}

// A page that paints a shading of its own (`sh`), which PDFium's rebuild of the page drops, is refused before
// anything changes; one whose shading is a path's pattern fill is edited.
TEST_F(ObjectEdit, PagesWithAShadingOfTheirOwnAreRefused) {
  // Both cases use this red-to-blue shading, so they differ in how it is painted and not in what
  // is painted.
  const std::string axial =
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 300 0] /Function << /FunctionType 2 /Domain [0 1] "
      "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
  struct Case {
    const char* name;
    std::string content, resources;
    bool refused;
  } cases[] = {
      {"sh", "0 0 0 rg 10 20 100 50 re f\nq 0 0 300 100 re W n /Sh1 sh Q\n", "/Shading << /Sh1 " + axial + " >>", true},
      {"pattern fill", "/Pattern cs /P1 scn 10 20 100 50 re f\n",
       "/Pattern << /P1 << /PatternType 2 /Shading " + axial + " >> >>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = open_bytes(testkit::pdf_of_objects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << " + c.resources + " >> >>",
        testkit::pdf_stream(c.content),
    }));
    ASSERT_TRUE(doc);
    pdf::PdfiumLock lock;
    pdf::Page page = pdf::load_page(doc->document.get(), 0, lock);
    ASSERT_TRUE(page);
    auto st = begin_page_edit(page, true, lock);
    // Comparing the failure with the flag checks both directions, so a guard that refused every
    // page with a shading resource would fail on the pattern fill.
    EXPECT_EQ(!st, c.refused);
    if (!st) {
      EXPECT_EQ(st.error().kind, ErrorKind::Unsupported);
      EXPECT_EQ(st.error().text,
                "На этом листе есть градиентная заливка. Пересобирая лист после правки, движок PDFium такие "
                "заливки теряет, поэтому содержимое этого листа не правится. Пометки поверх листа ставить можно");
    }
  }
}

TEST_F(ObjectEdit, RealType3DocumentIsRefused) {
  auto doc = open_document_file(testkit::corpus("font-type3-google-docs.pdf"), std::nullopt);
  ASSERT_TRUE(doc);
  pdf::PdfiumLock lock;
  pdf::Page page = pdf::load_page((*doc)->document.get(), 0, lock);
  // The guard is called by itself here, without begin_page_edit around it.
  auto st = type3_edit_guard(page, lock);
  ASSERT_FALSE(st);
  // Searching backwards from position 0 can match only at the start, so this is a "starts with"
  // test. The count that follows is left open.
  EXPECT_EQ(st.error().text.rfind("На этом листе ", 0), 0u);
}

TEST_F(ObjectEdit, GuardedPageRegeneratesOnlyOnRequest) {
  auto doc = open_bytes(shapes_pdf());
  pdf::PdfiumLock lock;
  // The second load finds the page in Immediate mode again, so the mode belongs to the loaded page
  // and not to the document. Each new editing session therefore has to call begin_page_edit,
  // whichever value it passes for the flag.
  for (bool first : {true, false}) {
    pdf::Page page = pdf::load_page(doc->document.get(), 0, lock);
    ASSERT_EQ(page.regeneration(), pdf::Regeneration::Immediate);
    ASSERT_TRUE(begin_page_edit(page, first, lock));
    EXPECT_EQ(page.regeneration(), pdf::Regeneration::OnRequest);
  }
}

TEST_F(ObjectEdit, ResizeKeepsLowerLeftCorner) {
  auto doc = open_bytes(shapes_pdf());
  pdf::PdfiumLock lock;
  {
    pdf::Page page = pdf::load_page(doc->document.get(), 0, lock);
    ASSERT_TRUE(begin_page_edit(page, true, lock));
    auto* rect = pdf::api(lock).FPDFPage_GetObject(page.get(), kRect);
    // The rectangle grows from 100 x 50 to 200 x 100 about its lower-left corner (10, 20), which
    // puts the opposite corner at (210, 120).
    ASSERT_TRUE(resize_object(page, rect, 200, 100, lock));
    auto box = object_box(rect, lock);
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->min_x, 10, 1e-3);
    EXPECT_NEAR(box->min_y, 20, 1e-3);
    EXPECT_NEAR(box->max_x, 210, 1e-3);
    EXPECT_NEAR(box->max_y, 120, 1e-3);

    // A flat object keeps its height and takes the new width.
    auto* line = pdf::api(lock).FPDFPage_GetObject(page.get(), kFlat);
    // No factor stretches a height of zero to 50, so the height asked for is ignored. The result
    // is compared with the box read beforehand instead of with a literal zero.
    auto before = object_box(line, lock);
    ASSERT_TRUE(before);
    ASSERT_TRUE(resize_object(page, line, 50, 50, lock));
    auto after = object_box(line, lock);
    EXPECT_NEAR(after->width(), 50, 1e-3);
    EXPECT_NEAR(after->height(), before->height(), 1e-3);
    ASSERT_TRUE(page.generate_content(lock));
  }
  // The block above has closed the page, so the file shows what generate_content put into the
  // document.
  const auto path = dir / "resized.pdf";
  save_to(doc->document, path, lock);
  expect_qpdf_clean(path);
  auto r = render_with("pdftoppm", path, 1, dir);
  // At 300 rows one pixel is one point. Rows count from the top, so the height y on the page is
  // row 300 - y in the probes below.
  ASSERT_EQ(r.height, 300);
  // The point (200, 110) lies outside the old rectangle, which ended at (110, 70), and inside the
  // new one.
  EXPECT_FALSE(r.white(200, 300 - 110));  // inside the grown rectangle
  EXPECT_FALSE(r.white(15, 300 - 25));    // its corner stayed
  // The point x = 220 is just past the new right edge at 210, so growing too far would show.
  EXPECT_TRUE(r.white(220, 300 - 110));
}

TEST_F(ObjectEdit, ResizeRefusesSizesThatAreNotPositive) {
  auto doc = open_bytes(shapes_pdf());
  pdf::PdfiumLock lock;
  pdf::Page page = pdf::load_page(doc->document.get(), 0, lock);
  auto* rect = pdf::api(lock).FPDFPage_GetObject(page.get(), kRect);
  // NaN and infinity need a check of their own: NaN fails every comparison, so "w <= 0" would let
  // it through, and infinity is greater than zero.
  for (float w : {0.0f, -5.0f, NAN, INFINITY}) {
    SCOPED_TRACE(w);
    auto st = resize_object(page, rect, w, 10, lock);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), CoreError::malformed("размер должен быть больше нуля"));
    // The same object serves all four turns, so a refused call that had changed it even partly
    // would show here.
    auto box = object_box(rect, lock);
    EXPECT_NEAR(box->width(), 100, 1e-3);
    EXPECT_NEAR(box->height(), 50, 1e-3);
  }
}

TEST_F(ObjectEdit, MoveFillAndStrokeReachTheFile) {
  auto doc = open_bytes(shapes_pdf());
  pdf::PdfiumLock lock;
  {
    pdf::Page page = pdf::load_page(doc->document.get(), 0, lock);
    ASSERT_TRUE(begin_page_edit(page, true, lock));
    auto* rect = pdf::api(lock).FPDFPage_GetObject(page.get(), kRect);
    // The rectangle goes from x 10..110 to 110..210. The probe at x = 50 must then be blank and
    // the one at x = 160 painted, both at y = 45, the middle of its height.
    ASSERT_TRUE(move_object(page, rect, 100, 0, lock));
    ASSERT_TRUE(set_object_fill(page, rect, {255, 0, 0}, 255, lock));
    auto* line = pdf::api(lock).FPDFPage_GetObject(page.get(), kLine);
    // A width of 6 covers y 247 to 253 around the line at 250, while the original zero-width line
    // would not reach the probe at 252.
    ASSERT_TRUE(set_object_stroke(page, line, {0, 0, 255}, 255, 6, lock));
    ASSERT_TRUE(page.generate_content(lock));
  }
  const auto path = dir / "moved.pdf";
  save_to(doc->document, path, lock);
  expect_qpdf_clean(path);
  // Two independent renderers must agree, so the result does not rest on how one of them reads the
  // file.
  for (const char* tool : {"pdftoppm", "mutool"}) {
    SCOPED_TRACE(tool);
    auto r = render_with(tool, path, 1, dir);
    ASSERT_EQ(r.width, 300);
    EXPECT_TRUE(r.white(50, 300 - 45));  // where the rectangle was
    auto red = r.at(160, 300 - 45);
    // Thresholds are used instead of exact values, which leaves room for small differences in how
    // the tools render colours.
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[1], 60);
    auto blue = r.at(200, 300 - 252);  // 2 points above the line's middle: inside a 6-point stroke only
    EXPECT_GT(blue[2], 200);
    EXPECT_LT(blue[0], 60);
  }
}

TEST_F(ObjectEdit, SetTextChecksTheFontCanEncodeIt) {
  auto doc = open_bytes(shapes_pdf());
  pdf::PdfiumLock lock;
  {
    pdf::Page page = pdf::load_page(doc->document.get(), 0, lock);
    ASSERT_TRUE(begin_page_edit(page, true, lock));
    auto* text = pdf::api(lock).FPDFPage_GetObject(page.get(), kText);
    auto st = set_object_text(page, text, "Goodbye world", lock);
    // On failure the message adds the text read back from the object, which shows what the font's
    // codes really produced.
    ASSERT_TRUE(st) << st.error().text << " read back: " << text_object_text(page.get(), text, lock);
    ASSERT_TRUE(page.generate_content(lock));
  }
  const auto path = dir / "retyped.pdf";
  save_to(doc->document, path, lock);
  expect_qpdf_clean(path);
  // The outside tools count pages from 1 and load_page counts from 0, so both numbers mean the
  // same page.
  EXPECT_EQ(page_text(path, 1), "Goodbye world");
}

TEST_F(ObjectEdit, RefusedTextNeverReachesTheContent) {
  // The message names the font without its subset tag: "ABCDEF+Arial" is shown as "Arial".
  struct Case {
    const char* font;
    const char* shown;
  } cases[] = {{"Helvetica", "Шрифтом «Helvetica»"}, {"ABCDEF+Arial", "Шрифтом «Arial»"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.font);
    auto doc = open_bytes(shapes_pdf(c.font));
    pdf::PdfiumLock lock;
    // A first edit succeeds and is written; the second (the page now counts as edited) is refused.
    {
      pdf::Page page = pdf::load_page(doc->document.get(), 0, lock);
      ASSERT_TRUE(begin_page_edit(page, true, lock));
      ASSERT_TRUE(move_object(page, pdf::api(lock).FPDFPage_GetObject(page.get(), kRect), 5, 0, lock));
      ASSERT_TRUE(page.generate_content(lock));
    }
    {
      pdf::Page page = pdf::load_page(doc->document.get(), 0, lock);
      ASSERT_TRUE(begin_page_edit(page, false, lock));
      auto* text = pdf::api(lock).FPDFPage_GetObject(page.get(), kText);
      // This change succeeds and stays pending when the text is refused. It lets the test see that
      // closing the page discards the whole edit, not just the text.
      ASSERT_TRUE(resize_object(page, text, 300, 100, lock));
      auto st = set_object_text(page, text, "Привет", lock);
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error(), CoreError::unsupported(std::string(c.shown) +
                                                   " эту строку не набрать: он не знает, какими кодами писать её "
                                                   "знаки. Наберите строку заново другим шрифтом"));
      // The caller closes the page without regenerating it.
    }
    const auto path = dir / "refused.pdf";
    save_to(doc->document, path, lock);
    expect_qpdf_clean(path);
    EXPECT_EQ(page_text(path, 1), "Hello");
    // This load reads the document still in memory, so the refused edit must be absent there as
    // well as in the saved file.
    pdf::Page again = pdf::load_page(doc->document.get(), 0, lock);
    auto box = object_box(pdf::api(lock).FPDFPage_GetObject(again.get(), kText), lock);
    // "Hello" in Helvetica at size 18 is about 41 points wide, so 100 clearly separates it from
    // the refused width of 300.
    EXPECT_LT(box->width(), 100);  // the resize of the refused edit is gone too
  }
}

TEST_F(ObjectEdit, WhiteSpaceRemoval) {
  // The second row holds no-break, ideographic, line separator and narrow no-break characters, so
  // removal has to work on Unicode characters and not just on ASCII blanks.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"a b\tc\nd\re", "abcde"},
               {"x\u00A0y\u3000z\u2028w\u202F", "xyzw"},
               {"\u200B\u00AD", "\u200B\u00AD"},  // zero-width space and soft hyphen are not white space
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(without_white_space(c.in), c.out) << c.in;
}

TEST_F(ObjectEdit, ErrorValues) {
  EXPECT_EQ(error_not_text_object(), CoreError::malformed("менять содержимое можно только у текстового объекта"));
  // The index is printed as it was passed in, with no shift to counting from one.
  EXPECT_EQ(error_no_such_object(7), CoreError::malformed("на странице нет объекта 7"));
  EXPECT_EQ(error_retype_not_text(), CoreError::malformed("набрать заново можно только текстовый объект"));
}

// A picture 20 x 10 pixels: left half red, right half blue.
std::vector<std::uint8_t> two_colour_pixels() {
  std::vector<std::uint8_t> px;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      const bool left = x < 10;
      px.insert(px.end(), {std::uint8_t(left ? 255 : 0), 0, std::uint8_t(left ? 0 : 255), 255});
    }
  }
  return px;
}

TEST_F(ObjectEdit, PlacedObjectsStandUprightOnTurnedPages) {
  // The position is given on the page as shown and the box in unturned page space. For 90 degrees
  // on a 595 x 842 page, x = 595 - 20 - 50 = 525 and y = 10, with width and height swapped. For
  // 180 degrees, x = 595 - 10 - 100 = 485 and y = 842 - 20 - 50 = 772. A crop box adds its corner,
  // so (72, 100) becomes (82, 120).
  struct Case {
    int rotate;
    std::vector<float> crop;  // empty: none
    float x, y;
    float min_x, min_y, w, h;  // expected box in page space
  } cases[] = {
      {0, {}, 10, 20, 10, 20, 100, 50},    {0, {10, 20, 595, 842}, 72, 100, 82, 120, 100, 50},
      {90, {}, 10, 20, 525, 10, 50, 100},  {180, {}, 10, 20, 485, 772, 100, 50},
      {270, {}, 10, 20, 20, 732, 50, 100},
  };
  const auto pixels = two_colour_pixels();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rotate << " crop " << c.crop.size());
    testkit::TinyPage tp;
    tp.width = 595;
    tp.height = 842;
    tp.rotate = c.rotate;
    if (!c.crop.empty()) tp.crop_box = c.crop;
    auto doc = open_bytes(testkit::tiny_pdf({tp}));
    pdf::PdfiumLock lock;
    // Declared outside the block because the pixel checks need the shown height after the page is
    // closed.
    PageGeometry frame;
    {
      pdf::Page page = pdf::load_page(doc->document.get(), 0, lock);
      frame = page_geometry(page.get(), lock);
      // The 20 x 10 pixels are stretched to 100 x 50 points, so each colour is 50 points wide.
      auto made = image_object_from_rgba(doc->document.get(), {pixels, 20, 10}, 100, 50, lock);
      ASSERT_TRUE(made);
      // Once inserted, the object belongs to the page, so the test does not free it.
      pdf::api(lock).FPDFPage_InsertObject(page.get(), *made);
      // Without begin_page_edit the page keeps the Immediate mode it is loaded with, and so this
      // test makes no generate_content call.
      ASSERT_TRUE(place_rotated(page, frame, *made, c.x, c.y, lock));
      auto box = object_box(*made, lock);
      ASSERT_TRUE(box);
      EXPECT_NEAR(box->min_x, c.min_x, 1e-2);
      EXPECT_NEAR(box->min_y, c.min_y, 1e-2);
      EXPECT_NEAR(box->width(), c.w, 1e-2);
      EXPECT_NEAR(box->height(), c.h, 1e-2);
    }
    const auto path = dir / "placed.pdf";
    save_to(doc->document, path, lock);
    expect_qpdf_clean(path);
    // As shown: the picture's lower-left corner at (x, y) of the visible page, red left of blue.
    auto r = render_with("pdftoppm", path, 1, dir);
    // A quarter turn swaps the sides, so this is 595 for 90 and 270 degrees, 842 for an uncropped
    // upright page and 822 for the cropped one.
    const int sh = static_cast<int>(std::lround(frame.shown_height()));
    ASSERT_EQ(r.height, sh);
    // This row runs through the picture's middle, 25 points above its lower edge. With y = 20 on
    // the upright page it is 842 - 20 - 25 = 797.
    const int row = sh - static_cast<int>(c.y) - 25;
    // The offsets 25 and 75 are the centres of the red and the blue half.
    auto red = r.at(static_cast<int>(c.x) + 25, row);
    auto blue = r.at(static_cast<int>(c.x) + 75, row);
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[2], 60);
    EXPECT_GT(blue[2], 200);
    EXPECT_LT(blue[0], 60);
    // This probe is 5 points past the right edge, and the next is 5 points below the lower edge,
    // so a picture that is too large or misplaced fails.
    EXPECT_TRUE(r.white(static_cast<int>(c.x) + 105, row));
    EXPECT_TRUE(r.white(static_cast<int>(c.x) + 25, row + 30));
  }
}

// Real files with embedded subset fonts: a text their font can write is taken, one it cannot is refused
// and never reaches the file.
TEST_F(ObjectEdit, TextEditsOnRealFiles) {
  // The LaTeX object appears twice, so there the text alone decides between taking and refusing.
  // "Ж" is refused although the DejaVu Sans typeface has that letter: what counts is what the font
  // inside the file can write.
  struct Case {
    const char* file;
    int object;
    const char* text;
    const char* refused_font;  // null: accepted
  } cases[] = {
      {"text-latex-4pages.pdf", 0, "Hello", nullptr},
      {"text-latex-4pages.pdf", 0, "Привет", "CMR10"},
      {"cyrillic-ugost2008-28p.pdf", 2, "нота", nullptr},
      {"text-libreoffice-1page-truetype.pdf", 1, "Ж", "DejaVuSans"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " " << c.text);
    auto doc = open_document_file(testkit::corpus(c.file), std::nullopt);
    ASSERT_TRUE(doc);
    // Read from the corpus file itself, so the comparison does not depend on the document opened
    // for editing.
    const std::string before = page_text(testkit::corpus(c.file), 1);
    pdf::PdfiumLock lock;
    {
      pdf::Page page = pdf::load_page((*doc)->document.get(), 0, lock);
      ASSERT_TRUE(begin_page_edit(page, true, lock));
      auto st = set_object_text(page, pdf::api(lock).FPDFPage_GetObject(page.get(), c.object), c.text, lock);
      // The refused branch leaves out generate_content, and the page closes at the end of the
      // block with nothing written.
      if (c.refused_font) {
        ASSERT_FALSE(st);
        EXPECT_EQ(st.error(), CoreError::unsupported(std::string("Шрифтом «") + c.refused_font +
                                                     "» эту строку не набрать: он не знает, какими кодами писать её "
                                                     "знаки. Наберите строку заново другим шрифтом"));
      } else {
        ASSERT_TRUE(st) << st.error().text;
        ASSERT_TRUE(page.generate_content(lock));
      }
    }
    const auto path = dir / "edited.pdf";
    save_to((*doc)->document, path, lock);
    expect_qpdf_clean(path);
    const std::string after = page_text(path, 1);
    if (c.refused_font) {
      // The whole page text is compared, so damage to neighbouring text would show as well.
      EXPECT_EQ(after, before);
    } else {
      EXPECT_NE(after.find(c.text), std::string::npos) << after;
      // Finding the text is not enough, since the page might have contained it before the edit.
      EXPECT_NE(after, before);
    }
  }
}

TEST_F(ObjectEdit, MoveAndResizeOnARealFile) {
  auto doc = open_document_file(testkit::corpus("text-latex-4pages.pdf"), std::nullopt);
  ASSERT_TRUE(doc);
  const auto path = dir / "moved.pdf";
  ObjectBox moved_from, resized_from;
  {
    // The lock lives in this block so that it is released before open_bytes takes it again further
    // down.
    pdf::PdfiumLock lock;
    pdf::Page page = pdf::load_page((*doc)->document.get(), 0, lock);
    ASSERT_TRUE(begin_page_edit(page, true, lock));
    auto* line = pdf::api(lock).FPDFPage_GetObject(page.get(), 1);
    auto* other = pdf::api(lock).FPDFPage_GetObject(page.get(), 4);
    // Both boxes are read before anything changes, so the later comparisons start from the
    // original places.
    moved_from = object_box(line, lock).value();
    resized_from = object_box(other, lock).value();
    ASSERT_TRUE(move_object(page, line, 0, -300, lock));
    // Passing the object's own height back means that only the width is meant to change.
    ASSERT_TRUE(resize_object(page, other, 200, resized_from.height(), lock));
    ASSERT_TRUE(page.generate_content(lock));
    // Assigning an empty Page closes the loaded one while the lock is still held, so the document
    // is saved with no page open.
    page = pdf::Page();
    save_to((*doc)->document, path, lock);
  }
  expect_qpdf_clean(path);
  // Read back from the saved file (opening takes PDFIUM_LOCK itself).
  auto saved = open_bytes(testkit::read_file(path));
  ASSERT_TRUE(saved);
  pdf::PdfiumLock lock;
  pdf::Page page = pdf::load_page(saved->document.get(), 0, lock);
  // The count must hold before indices 1 and 4 can be trusted to name the same objects as in the
  // original, since a lost object would shift those after it.
  ASSERT_EQ(pdf::api(lock).FPDFPage_CountObjects(page.get()), 45);
  auto moved = object_box(pdf::api(lock).FPDFPage_GetObject(page.get(), 1), lock).value();
  EXPECT_NEAR(moved.min_x, moved_from.min_x, 0.05);
  // The tolerance is wider than in the in-memory tests because the numbers have been written to a
  // file and read back.
  EXPECT_NEAR(moved.min_y, moved_from.min_y - 300, 0.05);
  auto resized = object_box(pdf::api(lock).FPDFPage_GetObject(page.get(), 4), lock).value();
  EXPECT_NEAR(resized.min_x, resized_from.min_x, 0.05);
  EXPECT_NEAR(resized.width(), 200, 0.05);
  EXPECT_NEAR(resized.height(), resized_from.height(), 0.05);
  // This phrase was not retyped, so finding it shows that the page's text survived the rebuild.
  EXPECT_NE(page_text(path, 1).find("about the selected font"), std::string::npos);
}

}  // namespace
}  // namespace quorvan::core
