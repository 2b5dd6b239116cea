/*
 * Inserts new text objects into PDFs built in memory, or retypes an existing one in another font,
 * and checks the outcome at two levels. Under a PdfiumLock a test calls the editing function, then
 * loads the page again to read the object's matrix, box and colour. Where the written file
 * matters, it saves the document, lets the lock go and reads the result back with outside tools
 * such as pdftotext, mutool and pdffonts. The refusal tests compare the whole error and use
 * live_edited to tell whether the document was touched. Page indices given to the editing calls
 * start at 0, while page_text counts from 1.
 */
#include "pdf-core/document/owned_document.h"
#include "pdf-core/editing/object_edit.h"
#include "pdf-core/editing/text_insertion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "pdf-core/editing/live_edit.h"
#include "pdf-core/fonts/document_fonts.h"
#include "pdf-core/tests/edit_check.h"
#include "pdf-core/tests/font_builder.h"

namespace quorvan::core {
namespace {
using namespace edit_check;

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Copies the characters into unsigned bytes, the form in which the font references take a font
// file.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& p) {
  const std::string s = testkit::read_file(p);
  return {s.begin(), s.end()};
}

// A page with a blue rectangle (object 0) and "Hello" in Helvetica (object 1), drawn in red at half
// opacity.
std::string retype_pdf() {
  // Objects take their numbers from their place in this list: catalog 1, page tree 2, page 3,
  // content 4, font 5, graphics state 6. The "n 0 R" references rely on that, so a new entry
  // belongs at the end. In the content stream the rectangle is painted before the text, which
  // gives them page object indices 0 and 1.
  return testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
      "/ExtGState << /GS1 6 0 R >> >> >>",
      testkit::pdf_stream("0 0 1 rg 10 20 100 50 re f\n/GS1 gs 1 0 0 rg BT /F1 18 Tf 1 0 0 1 40 300 Tm (Hello) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /ExtGState /ca 0.5 >>",
  });
}

// Loads PDFium once for the suite and reads the font afresh for each test. Without the font at the
// path above, the tests are skipped rather than failed.
class TextInsertion : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }
  void SetUp() override {
    if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    dejavu = file_bytes(kDejaVuSans);
  }

  // Fills in 14 pt black text in DejaVu Sans. Tests that need another colour, size or turn change
  // the returned value before inserting it.
  NewText text_at(std::string_view text, float x, float y) const {
    return NewText{text, {"DejaVu Sans", dejavu}, 14, x, y, {0, 0, 0}};
  }
  // The handle belongs to the page, so it must not be used after the page is closed.
  static pdf::FPDF_PAGEOBJECT object_at(pdf::Page& page, std::uint32_t index, const pdf::PdfiumLock& lock) {
    return pdf::api(lock).FPDFPage_GetObject(page.get(), static_cast<int>(index));
  }

  std::vector<std::uint8_t> dejavu;
  // Saved files go here, so tests don't overwrite one another's output.
  testkit::TempDir dir;
};

TEST_F(TextInsertion, LatinAndCyrillicAreEmbeddedAndReadBack) {
  auto doc = open_bytes(testkit::tiny_pdf({testkit::TinyPage{}, testkit::TinyPage{}}));
  ASSERT_TRUE(doc);
  const std::filesystem::path path = dir / "inserted.pdf";
  {
    // The lock covers only the PDFium work and the save. It is released before the outside tools
    // run and before document_fonts_of, which is called without a lock.
    pdf::PdfiumLock lock;
    auto first = insert_text_object(*doc, 1, text_at("Hello, world", 72, 700), lock);
    ASSERT_TRUE(first) << core_error_display(first.error());
    auto second = insert_text_object(*doc, 1, text_at("Съешь же ещё этих мягких французских булок", 72, 600), lock);
    ASSERT_TRUE(second) << core_error_display(second.error());
    // The returned value is the new object's index on its page, so two inserts into a blank page
    // give 0 and then 1.
    EXPECT_EQ(*first, 0u) << "the blank page had no objects";
    EXPECT_EQ(*second, 1u);
    EXPECT_TRUE(doc->live_edited);
    EXPECT_EQ(doc->document.fonts().size(), 1u) << "the second text shares the font the first one loaded";
    save_to(doc->document, path, lock);
  }
  expect_qpdf_clean(path);
  // Index 1 above is the second page, so the first must still be blank.
  EXPECT_EQ(page_text(path, 1), "");
  EXPECT_EQ(page_text(path, 2), "Hello, world Съешь же ещё этих мягких французских булок");

  // The font travels inside the file.
  auto fonts = testkit::run_tool("pdffonts " + testkit::quote(path));
  ASSERT_EQ(fonts.exit_code, 0);
  int embedded = 0;
  std::istringstream rows(fonts.out);
  for (std::string row; std::getline(rows, row);) {
    // A prefix match on the name plus a space. It counts the font under its plain name only; a row
    // with a subset tag such as "ABCDEF+DejaVuSans" would not match.
    if (row.rfind("DejaVuSans ", 0) != 0) continue;
    // The text spans three columns of the pdffonts table: type, encoding and the "emb" flag. The
    // run of spaces is part of the match.
    EXPECT_NE(row.find("CID TrueType      Identity-H       yes"), std::string::npos) << row;
    ++embedded;
  }
  EXPECT_EQ(embedded, 1) << fonts.out;

  // PDFium reports the loaded font as embedded.
  auto fonts_of = document_fonts_of(*doc, 5);
  ASSERT_FALSE(fonts_of.empty());
  EXPECT_TRUE(fonts_of.front().embedded);
}

TEST_F(TextInsertion, ColourAndPlaceOnAnUnturnedPage) {
  testkit::TinyPage page;
  // The crop box starts at (10, 20), and text positions count from the corner of the visible page.
  // Text put at (100, 200) therefore has its box start at (110, 220) in page space.
  page.crop_box = std::vector<float>{10, 20, 600, 780};
  auto doc = open_bytes(testkit::tiny_pdf({page}));
  pdf::PdfiumLock lock;
  NewText t = text_at("Ёлка", 100, 200);
  t.color = {200, 10, 30};
  auto index = insert_text_object(*doc, 0, t, lock);
  ASSERT_TRUE(index) << core_error_display(index.error());
  pdf::Page loaded = pdf::load_page(doc->document.get(), 0, lock);
  auto* object = object_at(loaded, *index, lock);
  auto box = object_box(object, lock);
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->min_x, 110, 0.01);
  EXPECT_NEAR(box->min_y, 220, 0.01);
  unsigned r = 0, g = 0, b = 0, a = 0;
  ASSERT_TRUE(pdf::api(lock).FPDFPageObj_GetFillColor(object, &r, &g, &b, &a));
  // The colour is given as three components, and the object must come out fully opaque.
  EXPECT_EQ((std::array<unsigned, 4>{r, g, b, a}), (std::array<unsigned, 4>{200, 10, 30, 255}));
}

TEST_F(TextInsertion, TurnedPagesGetUprightText) {
  struct Case {
    int rotate;
    // These are the first two matrix entries, the image of the text's own x axis. On a page shown
    // turned 90° clockwise, (0, 1) runs up the unturned page and so reads left to right on screen.
    float a, b;  // the text direction in page space
  } cases[] = {{90, 0, 1}, {180, -1, 0}, {270, 0, -1}};
  const float x = 100, y = 200, pw = 595, ph = 842;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotate);
    testkit::TinyPage page;
    page.width = pw, page.height = ph, page.rotate = c.rotate;
    auto doc = open_bytes(testkit::tiny_pdf({page}));
    pdf::PdfiumLock lock;
    auto index = insert_text_object(*doc, 0, text_at("Вверх", x, y), lock);
    ASSERT_TRUE(index) << core_error_display(index.error());
    pdf::Page loaded = pdf::load_page(doc->document.get(), 0, lock);
    auto* object = object_at(loaded, *index, lock);
    pdf::FS_MATRIX m{};
    ASSERT_TRUE(pdf::api(lock).FPDFPageObj_GetMatrix(object, &m));
    EXPECT_NEAR(m.a, c.a, 1e-4);
    EXPECT_NEAR(m.b, c.b, 1e-4);
    auto box = object_box(object, lock);
    ASSERT_TRUE(box);
    // Width and height are measured in page space, so at 90° and 270° the width is the height of
    // the text as the reader sees it.
    const float w = box->width(), h = box->height();
    float ex = 0, ey = 0;
    // Maps the point from the shown page back to page space. At 90° a page point (px, py) is shown
    // at (py, pw - px), so x = 100 gives a lower edge at 100, and y = 200 gives a right edge at
    // 595 - 200 = 395, from which the width is taken. At 180° the right and top edges are 495 and
    // 642; at 270° the left edge is 200 and the top edge 742.
    if (c.rotate == 90) ex = pw - y - w, ey = x;
    if (c.rotate == 180) ex = pw - x - w, ey = ph - y - h;
    if (c.rotate == 270) ex = y, ey = ph - x - h;
    EXPECT_NEAR(box->min_x, ex, 0.01);
    EXPECT_NEAR(box->min_y, ey, 0.01);
  }
}

// Where a reader sets the page's one word, in points of the page as shown from its top-left corner, and
// whether it runs left to right: poppler's word box, mupdf's line with its direction.
struct ReadWord {
  // The defaults stand for "no word found": left_to_right stays false, so the test that reads this
  // fails instead of comparing stale numbers.
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool left_to_right = false;
};

// Relies on std::stof stopping at the first character that is not part of the number, here the
// closing quote. It throws if no number starts at that position.
float number_after(const std::string& text, std::size_t at) { return std::stof(text.substr(at)); }

ReadWord poppler_word(const std::filesystem::path& path) {
  const std::string out = testkit::run_tool("pdftotext -bbox " + testkit::quote(path) + " - 2>/dev/null").out;
  ReadWord w;
  const std::size_t at = out.find("<word ");
  if (at == std::string::npos) return w;
  auto value = [&](const char* name) {
    // The search starts at the first word's tag, so attributes earlier in the output are not
    // picked up. The 2 skips the equals sign and the opening quote.
    return number_after(out, out.find(std::string(name) + "=\"", at) + std::strlen(name) + 2);
  };
  w = {value("xMin"), value("yMin"), value("xMax"), value("yMax"), false};
  // The box has no direction, so wider than tall is taken as horizontal. Upright and upside-down
  // text look the same here; the direction read in mupdf_line tells them apart.
  w.left_to_right = w.x1 - w.x0 > w.y1 - w.y0;
  return w;
}

ReadWord mupdf_line(const std::filesystem::path& path) {
  const std::string out =
      testkit::run_tool("mutool draw -q -F stext -o - " + testkit::quote(path) + " 1 2>/dev/null").out;
  ReadWord w;
  const std::size_t at = out.find("<line bbox=\"");
  if (at == std::string::npos) return w;
  // 12 is the length of the searched text, so the stream begins at the first of four numbers
  // separated by spaces.
  std::istringstream box(out.substr(at + 12));
  box >> w.x0 >> w.y0 >> w.x1 >> w.y1;
  const std::size_t dir = out.find("dir=\"", at);
  // The box is already filled in here, but without a direction the line does not count as running
  // left to right.
  if (dir == std::string::npos) return w;
  float dx = 0, dy = 0;
  std::istringstream(out.substr(dir + 5)) >> dx >> dy;
  // The direction is a unit vector, (1, 0) for upright text. Upside-down text gives (-1, 0) and
  // sideways text has dx near 0, so both are rejected.
  w.left_to_right = dx > 0.99f && std::abs(dy) < 0.01f;
  return w;
}

// A text placed on a page the save turns (the composer's turn, over the page's own /Rotate) stands upright
// where the user put it on the page as they see it, in poppler's and mupdf's reading of the saved file.
TEST_F(TextInsertion, TextOnAPageTheSaveTurnsReadsUprightWhereItWasPut) {
  const float x = 60, y = 80;  // from the lower-left corner of the page as shown
  for (int own : {0, 90}) {
    for (int turn : {0, 90, 180, 270}) {
      SCOPED_TRACE(testing::Message() << "/Rotate " << own << ", turned " << turn);
      testkit::TinyPage sheet;
      sheet.width = 400, sheet.height = 300, sheet.rotate = own;
      auto doc = open_bytes(testkit::tiny_pdf({sheet}));
      const std::filesystem::path path = dir / ("turned-" + std::to_string(own) + "-" + std::to_string(turn) + ".pdf");
      // The page's own rotation and the added turn sum up modulo 360: 90 with 270 comes back to 0.
      const int shown = (own + turn) % 360;
      // A quarter turn swaps the sides of the 400 by 300 sheet, so it is shown 400 high at 90° and
      // 270°.
      const float shown_height = shown % 180 == 0 ? 300 : 400;
      {
        pdf::PdfiumLock lock;
        NewText t = text_at("Вверх", x, y);
        // At the time of the insert the page still has only its own rotation. turn_deg announces
        // the rest, so the text can be laid out for the page as it will finally be shown.
        t.turn_deg = turn;
        ASSERT_TRUE(insert_text_object(*doc, 0, t, lock));
        pdf::Page page = pdf::load_page(doc->document.get(), 0, lock);
        // PDFium takes the rotation in quarter turns and replaces the old value, so the sum is
        // passed and not just the added turn.
        pdf::api(lock).FPDFPage_SetRotation(page.get(), shown / 90);
        save_to(doc->document, path, lock);
      }
      expect_qpdf_clean(path);
      EXPECT_EQ(page_text(path, 1), "Вверх");
      for (const auto& [reader, word] :
           {std::pair{"poppler", poppler_word(path)}, std::pair{"mupdf", mupdf_line(path)}}) {
        SCOPED_TRACE(reader);
        EXPECT_TRUE(word.left_to_right);
        EXPECT_NEAR(word.x0, x, 3);
        // The readers measure down from the top, so the bottom of the word is y1. With y = 80 it
        // is expected near 220 on a page 300 high and near 320 on one 400 high.
        EXPECT_NEAR(word.y1, shown_height - y, 6);
        // Rules out a box that sits at the right corner but has collapsed to almost nothing.
        EXPECT_GT(word.x1 - word.x0, 30);
      }
    }
  }
}

TEST_F(TextInsertion, ChecksComeFirstAndLeaveTheDocumentAlone) {
  // A font with Latin letters only, so Cyrillic text has characters it cannot show.
  const auto latin = testfont::font(u"Latinica", testfont::kLatin);
  const std::vector<std::uint8_t> none;
  const float inf = INFINITY, nan = NAN;
  // The first case has two faults, which fixes the order of the checks: the empty text is
  // reported, not the zero size. NaN as a size gets the same message as zero, while infinity has
  // its own. For missing letters, "Жук и ЖЖ" gives "Жуки": the letters come in order of first
  // appearance, repeats of Ж are dropped and the spaces are not reported.
  struct Case {
    const char* what;
    NewText t;
    std::string message;
  } cases[] = {
      {"empty text before a zero size", {"", {"F", dejavu}, 0, 0, 0, {}}, "пустая надпись"},
      {"zero size", {"a", {"F", dejavu}, 0, 0, 0, {}}, "кегль должен быть больше нуля"},
      {"negative zero", {"a", {"F", dejavu}, -0.0f, 0, 0, {}}, "кегль должен быть больше нуля"},
      {"negative", {"a", {"F", dejavu}, -3, 0, 0, {}}, "кегль должен быть больше нуля"},
      {"not a number", {"a", {"F", dejavu}, nan, 0, 0, {}}, "кегль должен быть больше нуля"},
      {"infinite size", {"a", {"F", dejavu}, inf, 0, 0, {}}, "кегль должен быть конечным числом"},
      {"infinite x", {"a", {"F", dejavu}, 12, inf, 0, {}}, "координаты надписи должны быть конечными числами"},
      {"y not a number", {"a", {"F", dejavu}, 12, 0, nan, {}}, "координаты надписи должны быть конечными числами"},
      {"empty font", {"a", {"Пустой", none}, 12, 0, 0, {}}, "файл шрифта «Пустой» пуст"},
      {"no cmap",
       {"a", {"F", std::span<const std::uint8_t>(dejavu).first(3)}, 12, 0, 0, {}},
       "в шрифте нет таблицы знаков"},
      {"missing letters, each once",
       {"Жук и ЖЖ", {"Latinica", latin}, 12, 0, 0, {}},
       "в шрифте «Latinica» нет знаков: Жуки"},
      {"a turn between quarters", {"a", {"F", dejavu}, 12, 0, 0, {}, 45}, "поворот страницы должен быть кратен 90°"},
  };
  // The cases share one document, so a change left behind by a refused call would also show up in
  // the cases after it.
  auto doc = open_bytes(testkit::tiny_pdf({testkit::TinyPage{}}));
  pdf::PdfiumLock lock;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = insert_text_object(*doc, 0, c.t, lock);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), CoreError::malformed(c.message));
    EXPECT_FALSE(doc->live_edited);
    EXPECT_TRUE(doc->document.fonts().empty());
  }
  // White space is never missing; the smallest positive size is fine.
  EXPECT_TRUE(check_font_covers({"Latinica", latin}, " \t\n\u00a0\u3000"));
  NewText small = text_at("tiny", 10, 10);
  small.size_pt = 0.1f;
  // Uses the same document, which shows that it still accepts an insert after the refusals.
  EXPECT_TRUE(insert_text_object(*doc, 0, small, lock));
}

TEST_F(TextInsertion, PageBeyondTheEndFailsAfterTheFontIsLoaded) {
  auto doc = open_bytes(testkit::tiny_pdf({testkit::TinyPage{}, testkit::TinyPage{}, testkit::TinyPage{}}));
  pdf::PdfiumLock lock;
  // 0x80000000 does not fit in a signed 32-bit int. It must be refused as past the end and quoted
  // unchanged in the error, not turned into a negative index.
  for (std::uint32_t index : {7u, 0x80000000u}) {
    auto r = insert_text_object(*doc, index, text_at("a", 0, 0), lock);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), CoreError::no_such_page(index, 3));
  }
  // Both calls failed, yet the document counts as edited, because the font is loaded into it
  // before the page is looked up. This differs from the refusals above, which leave live_edited
  // false.
  EXPECT_TRUE(doc->live_edited);
  EXPECT_EQ(doc->document.fonts().size(), 1u) << "loaded by the first call, shared by the second";
}

// PDFium drops Type3 text from a page whose whole content it rewrites; a new object only adds a
// stream of its own.
TEST_F(TextInsertion, Type3TextSurvivesAnInsert) {
  const auto source = testkit::corpus("font-type3-google-docs.pdf");
  const std::string before = page_text(source, 1);
  ASSERT_FALSE(before.empty());
  auto doc = open_bytes(testkit::read_file(source));
  const auto path = dir / "type3.pdf";
  {
    pdf::PdfiumLock lock;
    ASSERT_TRUE(insert_text_object(*doc, 0, text_at("Добавлено", 20, 20), lock));
    save_to(doc->document, path, lock);
  }
  expect_qpdf_clean(path);
  std::string after = page_text(path, 1);
  // The trailing space separates the new text from the page's own in the extracted text. Removing
  // both must leave exactly what was read before the insert.
  const std::size_t added = after.find("Добавлено ");
  ASSERT_NE(added, std::string::npos) << after;
  EXPECT_EQ(after.erase(added, std::string_view("Добавлено ").size()), before);
}

TEST_F(TextInsertion, RetypeMakesAHiddenTwinWithTheOldLook) {
  auto doc = open_bytes(retype_pdf());
  const auto path = dir / "retyped.pdf";
  pdf::FS_MATRIX old_matrix{};
  unsigned old_rgba[4] = {};
  std::uint32_t twin = 0;
  {
    pdf::PdfiumLock lock;
    {
      // This page lives in its own scope, and only plain values are kept from it. The page is
      // loaded anew after the retype to look at the new object.
      pdf::Page page = pdf::load_page(doc->document.get(), 0, lock);
      auto* old = object_at(page, 1, lock);
      ASSERT_TRUE(pdf::api(lock).FPDFPageObj_GetMatrix(old, &old_matrix));
      ASSERT_TRUE(pdf::api(lock).FPDFPageObj_GetFillColor(old, &old_rgba[0], &old_rgba[1], &old_rgba[2], &old_rgba[3]));
      ASSERT_EQ(old_rgba[0], 255u);
      // Shows that the half opacity reached the object. The exact value depends on how 0.5 is
      // rounded to 0..255, so it is only compared with the twin's alpha further down.
      ASSERT_LT(old_rgba[3], 255u);
    }
    auto r = retype_text_object(*doc, 0, 1, "Привет", {"DejaVu Sans", dejavu}, lock);
    ASSERT_TRUE(r) << core_error_display(r.error());
    twin = *r;
    // The twin is appended after the rectangle (0) and "Hello" (1); the old object keeps its
    // index.
    EXPECT_EQ(twin, 2u);
    EXPECT_TRUE(doc->live_edited);

    pdf::Page page = pdf::load_page(doc->document.get(), 0, lock);
    ASSERT_EQ(pdf::api(lock).FPDFPage_CountObjects(page.get()), 3);
    auto* made = object_at(page, twin, lock);
    pdf::FS_MATRIX m{};
    ASSERT_TRUE(pdf::api(lock).FPDFPageObj_GetMatrix(made, &m));
    EXPECT_FLOAT_EQ(m.a, old_matrix.a);
    EXPECT_FLOAT_EQ(m.d, old_matrix.d);
    EXPECT_FLOAT_EQ(m.e, old_matrix.e);
    // Only the vertical position differs from the old matrix. The twin is hidden by lying
    // kHiddenOffset away from its place, with scale and horizontal position already right.
    EXPECT_FLOAT_EQ(m.f, old_matrix.f + kHiddenOffset);
    float size = 0;
    ASSERT_TRUE(pdf::api(lock).FPDFTextObj_GetFontSize(made, &size));
    EXPECT_FLOAT_EQ(size, 18);
    unsigned rgba[4] = {};
    ASSERT_TRUE(pdf::api(lock).FPDFPageObj_GetFillColor(made, &rgba[0], &rgba[1], &rgba[2], &rgba[3]));
    EXPECT_EQ((std::array<unsigned, 4>{rgba[0], rgba[1], rgba[2], rgba[3]}),
              (std::array<unsigned, 4>{old_rgba[0], old_rgba[1], old_rgba[2], old_rgba[3]}));
    EXPECT_EQ(text_object_text(page.get(), made, lock), "Привет");
    save_to(doc->document, dir / "both.pdf", lock);
  }
  // Until the page swaps them, only the old text shows.
  EXPECT_EQ(page_text(dir / "both.pdf", 1), "Hello");

  // The swap hides the old object instead of removing it, so the twin's index still holds for the
  // second call. Both calls are made outside the lock scopes, as they take no lock of their
  // caller.
  ASSERT_TRUE(edit_object_live(*doc, 0, 1, live_op::SetHidden{true}));
  ASSERT_TRUE(edit_object_live(*doc, 0, twin, live_op::SetHidden{false}));
  {
    pdf::PdfiumLock lock;
    save_to(doc->document, path, lock);
  }
  expect_qpdf_clean(path);
  EXPECT_EQ(page_text(path, 1), "Привет");
}

TEST_F(TextInsertion, RetypeRefusals) {
  auto doc = open_bytes(retype_pdf());
  const auto latin = testfont::font(u"Latinica", testfont::kLatin);
  // Page and object are zero-based. The document has one page, so page 1 is already past the end;
  // on page 0, object 0 is the rectangle, object 1 the text, and object 2 does not exist. The
  // largest 32-bit index must appear in the message as 4294967295 and not as -1.
  struct Case {
    const char* what;
    std::uint32_t page, object;
    std::string text;
    FontFileRef font;
    CoreError error;
  } cases[] = {
      {"empty text", 0, 1, "", {"F", dejavu}, CoreError::malformed("пустая надпись")},
      {"empty font", 0, 1, "a", {"F", {}}, CoreError::malformed("файл шрифта «F» пуст")},
      {"missing letter", 0, 1, "Ж", {"Latinica", latin}, CoreError::malformed("в шрифте «Latinica» нет знаков: Ж")},
      {"no such page", 1, 1, "a", {"F", dejavu}, CoreError::no_such_page(1, 1)},
      {"path object", 0, 0, "a", {"F", dejavu}, CoreError::malformed("набрать заново можно только текстовый объект")},
      {"object past the end", 0, 2, "a", {"F", dejavu}, CoreError::malformed("на странице нет объекта 2")},
      {"huge object index",
       0,
       0xFFFFFFFFu,
       "a",
       {"F", dejavu},
       CoreError::malformed("на странице нет объекта 4294967295")},
  };
  pdf::PdfiumLock lock;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = retype_text_object(*doc, c.page, c.object, c.text, c.font, lock);
    ASSERT_FALSE(r);
    // Compares the whole error, so a case refused for a different reason than the one it names
    // fails too.
    EXPECT_EQ(r.error(), c.error);
    EXPECT_FALSE(doc->live_edited) << "nothing changes before the old object has been read";
  }
}

}  // namespace
}  // namespace quorvan::core
