/*
 * Numbers and crops the pages of generated and real PDFs through PDFium, saves them, and checks
 * the saved file with independent tools: qpdf for structure and boxes, MuPDF and poppler for where
 * things are shown. A document is opened before the test takes the PDFium lock, which then has to
 * be held for the edit and for save_to. Margins and places refer to the page as shown, after its
 * rotation and crop box, so most checks turn on converting between that view and the unturned
 * page.
 */
#include "pdf-core/document/owned_document.h"
#include "pdf-core/editing/crop_numbering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>

#include "pdf-core/document/open.h"
#include "pdf-core/tests/edit_check.h"

namespace quorvan::core {
namespace {
using namespace edit_check;

// Each test gets its own instance, and so its own temporary directory. Within one test a file name
// may be used again, and the later save replaces the earlier one.
class CropNumbering : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so PDFium can be found by the time a document is
  // opened.
  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }
  testkit::TempDir dir;

  // n equal pages. The width and height are those before the turn, so a page of 595 x 842 with
  // rotate 90 is shown 842 wide.
  static std::string pages_pdf(int n, float w = 595, float h = 842, int rotate = 0) {
    testkit::TinyPage p;
    p.width = w;
    p.height = h;
    p.rotate = rotate;
    return testkit::tiny_pdf(std::vector<testkit::TinyPage>(n, p));
  }
  // Starts at 1 on page index 0 and runs to index 100, past the end of the test documents, so the
  // range ends with the document. A test that prints {всего} has to set `to` itself, or the total
  // would read 101.
  static Numbering numbering(std::string format, NumberPlace place = NumberPlace::BottomRight) {
    Numbering n;
    n.format = std::move(format);
    n.place = place;
    n.start = 1;
    n.from = 0;
    n.to = 100;
    n.size_pt = 12;
    n.margin_pt = 20;
    return n;
  }
  // Margins are fractions of the shown page: 0.1 on the left takes a tenth of its width. The range
  // again reaches past the end, so it covers the whole document unless narrowed.
  static Crop crop(float l, float r, float t, float b, bool by_content = false) {
    Crop c;
    c.left = l, c.right = r, c.top = t, c.bottom = b;
    c.by_content = by_content;
    c.from = 0;
    c.to = 100;
    return c;
  }
};

TEST_F(CropNumbering, Labels) {
  // {n} is start + i - from, and {всего} is the last number of the range, start + to - from, which
  // equals the count just when start is 1. For from 2, to 4 and i 4 that gives 3 and 3. The last
  // row adds 4294967295 to 18446744073709551615, which does not fit in 64 bits, so the sum needs
  // wider arithmetic.
  struct Case {
    const char* format;
    std::uint32_t start;
    std::uint64_t from, to, i;
    const char* label;
  } cases[] = {
      {"{n}", 1, 2, 4, 2, "1"},
      {"{n} из {всего}", 1, 2, 4, 4, "3 из 3"},
      {"{n}/{всего}", 1, 0, 9, 1, "2/10"},
      {"Page {n}{n}", 7, 0, 0, 0, "Page 77"},
      {"-", 1, 0, 5, 3, "-"},
      {"", 1, 0, 5, 3, ""},
      {"{всего}", 4294967295u, 0, 18446744073709551615u, 5, "18446744078004518910"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page_number_label(c.format, c.start, c.from, c.to, c.i), c.label) << c.format;
  }
}

TEST_F(CropNumbering, NumbersOnlyTheRange) {
  // Opening takes PDFIUM_LOCK itself: both documents are open before the test holds it.
  auto doc = open_bytes(pages_pdf(6));
  auto more = open_bytes(pages_pdf(3));
  pdf::PdfiumLock lock;
  auto n = numbering("Page {n} of {всего}");
  // Page indexes count from 0 and both ends belong to the range: 2 to 4 are the third to fifth
  // pages, numbered 1 to 3.
  n.from = 2;
  n.to = 4;
  ASSERT_TRUE(number_pages(doc->document, n, 6, lock));
  const auto path = dir / "numbered.pdf";
  save_to(doc->document, path, lock);
  expect_qpdf_clean(path);
  EXPECT_EQ(page_texts(path), (std::vector<std::string>{"", "", "Page 1 of 3", "Page 2 of 3", "Page 3 of 3", ""}));

  // "{всего}" counts the range as asked, past the document's end.
  auto all = numbering("{n}/{всего}");
  // Ten pages asked for on a document of three: the numbers stop at 3 while the total stays 10.
  all.to = 9;
  ASSERT_TRUE(number_pages(more->document, all, 3, lock));
  save_to(more->document, path, lock);
  EXPECT_EQ(page_texts(path), (std::vector<std::string>{"1/10", "2/10", "3/10"}));
}

// The bounds of every non-white pixel of a raster.
struct Ink {
  // Starts inside out, so that the first dark pixel sets all four sides. A blank page leaves
  // `right` at -1, which the caller tests for.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
// The sides are inclusive: a single dark pixel gives left == right.
Ink ink_of(const Raster& r) {
  Ink k;
  for (int y = 0; y < r.height; ++y) {
    for (int x = 0; x < r.width; ++x) {
      if (r.white(x, y)) continue;
      k.left = std::min(k.left, x), k.right = std::max(k.right, x);
      k.top = std::min(k.top, y), k.bottom = std::max(k.bottom, y);
    }
  }
  return k;
}

TEST_F(CropNumbering, NumberStandsUprightInTheShownCorner) {
  // A big "T": upright, its bar is the widest part and lies at the top. One page for each rotation and place.
  const NumberPlace places[] = {NumberPlace::BottomRight, NumberPlace::TopLeft, NumberPlace::TopCenter};
  std::vector<testkit::TinyPage> pages;
  // Rotation is the outer loop and place the inner one, so page i has the place i % 3 and there
  // are twelve pages. The loops further down rely on this order.
  for (int rotate : {0, 90, 180, 270}) {
    for (std::size_t k = 0; k < std::size(places); ++k) {
      testkit::TinyPage p;
      p.width = 595, p.height = 842, p.rotate = rotate;
      pages.push_back(p);
    }
  }
  auto doc = open_bytes(testkit::tiny_pdf(pages));
  const auto path = dir / "corner.pdf";
  {
    pdf::PdfiumLock lock;
    for (std::uint64_t i = 0; i < pages.size(); ++i) {
      auto n = numbering("T", places[i % std::size(places)]);
      // A range of one page, because each page has a different place. The format has no {n}, so
      // each page shows just "T".
      n.from = n.to = i;
      n.size_pt = 60;
      // A strong red, which the pixel check at the end looks for.
      n.color = {200, 0, 0};
      ASSERT_TRUE(number_pages(doc->document, n, pages.size(), lock));
    }
    save_to(doc->document, path, lock);
  }
  expect_qpdf_clean(path);
  EXPECT_EQ(page_texts(path), std::vector<std::string>(pages.size(), "T"));
  for (const char* tool : {"pdftoppm", "mutool"}) {
    SCOPED_TRACE(tool);
    const auto rasters = render_all_with(tool, path, dir);
    ASSERT_EQ(rasters.size(), pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const int rotate = pages[i].rotate;
      const NumberPlace place = places[i % std::size(places)];
      SCOPED_TRACE(testing::Message() << rotate << " place " << int(place));
      const Raster& r = rasters[i];
      const bool turned = rotate % 180 != 0;
      // The rasters have one pixel for each point, so pixel gaps can be compared with margins in
      // points.
      ASSERT_EQ(r.width, turned ? 842 : 595);
      const Ink k = ink_of(r);
      ASSERT_GE(k.right, 0);
      // MuPDF draws Helvetica with a metric twin of it; poppler takes whatever font the system offers
      // in its place, whose glyphs may stand a few points off PDFium's.
      const int slack = std::string(tool) == "mutool" ? 2 : 5;
      const int gap_left = k.left, gap_top = k.top;
      // `right` is the last inked column, so ink in column width - 1 leaves a gap of 0; hence the
      // extra 1.
      const int gap_right = r.width - 1 - k.right, gap_bottom = r.height - 1 - k.bottom;
      if (place == NumberPlace::BottomRight) {
        EXPECT_NEAR(gap_right, 20, slack);
        EXPECT_NEAR(gap_bottom, 20, slack);
      } else if (place == NumberPlace::TopLeft) {
        EXPECT_NEAR(gap_left, 20, slack);
        EXPECT_NEAR(gap_top, 20, slack);
      } else {
        EXPECT_NEAR((k.left + k.right) / 2.0, r.width / 2.0, slack);
        EXPECT_NEAR(gap_top, 20, slack);
      }
      // Counts the inked pixels of one row within the letter's own width.
      auto row_ink = [&](int y) {
        int n = 0;
        for (int x = k.left; x <= k.right; ++x) n += !r.white(x, y);
        return n;
      };
      const int w = k.right - k.left + 1;
      // Two rows in from the edge, to stay clear of its smoothed pixels. Near the top the bar must
      // fill over 80 % of the width, and near the bottom the stem less than 40 %. A "T" lying on
      // its side or upside down fails one of the two.
      EXPECT_GT(row_ink(k.top + 2), w * 8 / 10);
      EXPECT_LT(row_ink(k.bottom - 2), w * 4 / 10);
      // A point in the middle of the bar. The bounds leave room around 200, 0, 0 for smoothing and
      // rounding.
      auto px = r.at((k.left + k.right) / 2, k.top + 2);
      EXPECT_GT(px[0], 150);
      EXPECT_LT(px[1], 80);
    }
  }
}

// A line of text as an independent tool finds it: its box on the page as shown, from the top-left corner.
struct FoundLine {
  // Both readers count from 1, unlike the page indexes given to number_pages.
  int page = 0;  // 1-based
  std::string text;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float page_width = 0, page_height = 0;
};

// The value of attribute `name` in one line of XML, or none.
std::optional<std::string> attribute(const std::string& row, const std::string& name) {
  // The space in front keeps a short name such as "c" from matching the end of a longer one.
  // Values are returned as written, with XML entities undecoded, so labels to be compared should
  // hold plain letters and digits.
  const std::string key = " " + name + "=\"";
  const std::size_t at = row.find(key);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t from = at + key.size();
  const std::size_t to = row.find('"', from);
  if (to == std::string::npos) return std::nullopt;
  return row.substr(from, to - from);
}

std::vector<FoundLine> mutool_lines(const std::filesystem::path& path) {
  auto r = testkit::run_tool("mutool draw -q -F stext -o - " + testkit::quote(path) + " 2>/dev/null");
  std::vector<FoundLine> out;
  FoundLine page;
  std::istringstream in(r.out);
  std::string row;
  while (std::getline(in, row)) {
    if (row.rfind("<page ", 0) == 0) {
      // The id reads like "page3", so the number starts after four letters. A missing id becomes
      // 0, which matches no page.
      page.page = std::stoi(attribute(row, "id").value_or("page0").substr(4));
      page.page_width = std::stof(attribute(row, "width").value_or("0"));
      page.page_height = std::stof(attribute(row, "height").value_or("0"));
    } else if (row.rfind("<line ", 0) == 0) {
      // Copies the number and size of the page met last, so a line carries what is needed to
      // measure its gaps. Its text starts empty and grows by one <char> row at a time.
      out.push_back(page);
      std::istringstream box(attribute(row, "bbox").value_or(""));
      box >> out.back().x0 >> out.back().y0 >> out.back().x1 >> out.back().y1;
    } else if (row.rfind("<char ", 0) == 0 && !out.empty()) {
      out.back().text += attribute(row, "c").value_or("");
    }
  }
  return out;
}

// pdftotext's words of the page as shown from its crop box (unturned pages only).
std::vector<FoundLine> pdftotext_words(const std::filesystem::path& path) {
  auto r = testkit::run_tool("pdftotext -q -cropbox -bbox " + testkit::quote(path) + " -");
  std::vector<FoundLine> out;
  FoundLine page;
  std::istringstream in(r.out);
  std::string row;
  while (std::getline(in, row)) {
    const std::size_t start = row.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    // The rows may be indented, and the tests for "<page " and "<word " look at the very start of
    // a row.
    row.erase(0, start);
    if (row.rfind("<page ", 0) == 0) {
      // The number is counted here rather than read from the row, so pages have to come in
      // document order.
      ++page.page;
      page.page_width = std::stof(attribute(row, "width").value_or("0"));
      page.page_height = std::stof(attribute(row, "height").value_or("0"));
    } else if (row.rfind("<word ", 0) == 0) {
      out.push_back(page);
      out.back().x0 = std::stof(attribute(row, "xMin").value_or("0"));
      out.back().y0 = std::stof(attribute(row, "yMin").value_or("0"));
      out.back().x1 = std::stof(attribute(row, "xMax").value_or("0"));
      out.back().y1 = std::stof(attribute(row, "yMax").value_or("0"));
      // The word is the text between the end of the opening tag and "</word>". If either is
      // missing the entry keeps its box and an empty text, which no label matches.
      const std::size_t open = row.find('>'), close = row.find("</word>");
      if (open != std::string::npos && close != std::string::npos)
        out.back().text = row.substr(open + 1, close - open - 1);
    }
  }
  return out;
}

// Where a number must stand, m points from the edges of the page as shown. The tools measure text by its
// font's ascent and descent and PDFium by the glyphs, so heights get a few points more room than widths.
void expect_at_place(const FoundLine& l, NumberPlace place, float m) {
  SCOPED_TRACE(testing::Message() << "page " << l.page << " box " << l.x0 << " " << l.y0 << " " << l.x1 << " " << l.y1
                                  << " of " << l.page_width << " x " << l.page_height);
  const float across = 3, up = 6;
  // The switch checks the horizontal position, a left gap, a centre or a right gap; the vertical
  // one follows from top or bottom alone.
  switch (place) {
    case NumberPlace::TopLeft:
    case NumberPlace::BottomLeft:
      EXPECT_NEAR(l.x0, m, across);
      break;
    case NumberPlace::TopCenter:
    case NumberPlace::BottomCenter:
      EXPECT_NEAR((l.x0 + l.x1) / 2, l.page_width / 2, across);
      break;
    case NumberPlace::TopRight:
    case NumberPlace::BottomRight:
      EXPECT_NEAR(l.page_width - l.x1, m, across);
      break;
  }
  const bool top = place == NumberPlace::TopLeft || place == NumberPlace::TopCenter || place == NumberPlace::TopRight;
  if (top) {
    EXPECT_NEAR(l.y0, m, up);
  } else {
    // y runs down from the top edge, so the gap below a line is the page height less its lower
    // side.
    EXPECT_NEAR(l.page_height - l.y1, m, up);
  }
}

TEST_F(CropNumbering, NumbersStandAtTheSixPlacesOfRealPages) {
  using P = NumberPlace;
  // The tags differ, so a label such as "BR3" tells both the place and the page, and a number in
  // the wrong corner cannot pass for another.
  const std::pair<P, std::string> places[] = {{P::TopLeft, "TL"},    {P::TopCenter, "TC"},    {P::TopRight, "TR"},
                                              {P::BottomLeft, "BL"}, {P::BottomCenter, "BC"}, {P::BottomRight, "BR"}};
  // An unturned LaTeX document, and pages of every rotation with crop boxes and shifted media boxes.
  for (const char* name : {"text-latex-4pages.pdf", "boxes-crop-and-rotate-8p.pdf"}) {
    SCOPED_TRACE(name);
    auto doc = open_document_file(testkit::corpus(name), std::nullopt);
    ASSERT_TRUE(doc);
    pdf::PdfiumLock lock;
    const int n = (*doc)->document.page_count(lock);
    // Each place gets its own label, so one file holds all six.
    for (const auto& [place, tag] : places) {
      auto all = numbering(tag + "{n}", place);
      all.size_pt = 14;
      all.margin_pt = 24;
      all.to = static_cast<std::uint64_t>(n - 1);
      // Six passes over the same open document, each adding its label to what the earlier ones
      // left on the page.
      ASSERT_TRUE(number_pages((*doc)->document, all, static_cast<std::uint64_t>(n), lock));
    }
    const auto path = dir / "numbered.pdf";
    save_to((*doc)->document, path, lock);
    expect_qpdf_clean(path);

    const auto lines = mutool_lines(path);
    const auto words = pdftotext_words(path);
    const bool unturned = std::string(name) == "text-latex-4pages.pdf";
    for (const auto& [place, tag] : places) {
      SCOPED_TRACE(tag);
      for (int i = 1; i <= n; ++i) {
        const std::string label = tag + std::to_string(i);
        // Must equal the whole word on that very page: a label run together with the page's own
        // text would not be found.
        auto word = std::find_if(words.begin(), words.end(),
                                 [&](const FoundLine& w) { return w.page == i && w.text == label; });
        ASSERT_NE(word, words.end()) << "pdftotext finds no " << label;
        // pdftotext's boxes on turned pages are not those of the page as shown.
        if (unturned) expect_at_place(*word, place, 24);
        // MuPDF reports positions on the page as shown, so this check covers the turned pages too.
        auto line = std::find_if(lines.begin(), lines.end(),
                                 [&](const FoundLine& l) { return l.page == i && l.text == label; });
        ASSERT_NE(line, lines.end()) << "MuPDF finds no " << label;
        expect_at_place(*line, place, 24);
      }
    }
  }
}

TEST_F(CropNumbering, NumberingRefusals) {
  // Bad values are refused before the range is looked at: the first row has pages 50 to 60 of a
  // document of three and still gets the size error. NAN counts as not greater than zero, while
  // INFINITY passes that test and fails the one for finiteness. In the last row the range starts
  // at page index 1, so the label refused is the first one, "Стр. 1".
  struct Case {
    const char* format;
    float size, margin;
    std::uint64_t from, to;
    CoreError error;
  } cases[] = {
      {"{n}", 0, 20, 50, 60, CoreError::malformed("кегль номера должен быть больше нуля")},
      {"{n}", -3, 20, 0, 5, CoreError::malformed("кегль номера должен быть больше нуля")},
      {"{n}", NAN, 20, 0, 5, CoreError::malformed("кегль номера должен быть больше нуля")},
      {"{n}", INFINITY, 20, 0, 5, CoreError::malformed("кегль номера должен быть конечным числом")},
      {"{n}", 12, NAN, 0, 5, CoreError::malformed("отступ номера должен быть конечным числом")},
      {"{n}", 12, -INFINITY, 0, 5, CoreError::malformed("отступ номера должен быть конечным числом")},
      {"Стр. {n}", 12, 20, 1, 5,
       CoreError::unsupported("Номер страницы «Стр. 1» не набрать стандартным шрифтом Helvetica: в нём нет таких "
                              "знаков. Оставьте в образце номера латинские буквы, цифры и знаки препинания")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    auto doc = open_bytes(pages_pdf(3));
    pdf::PdfiumLock lock;
    auto n = numbering(c.format);
    n.size_pt = c.size, n.margin_pt = c.margin, n.from = c.from, n.to = c.to;
    auto st = number_pages(doc->document, n, 3, lock);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), c.error);
  }
  // A label Helvetica cannot show leaves no stray letters behind on the page it was refused on.
  {
    auto doc = open_bytes(pages_pdf(3));
    pdf::PdfiumLock lock;
    auto st = number_pages(doc->document, numbering("Лист {n}"), 3, lock);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().kind, ErrorKind::Unsupported);
    const auto path = dir / "refused.pdf";
    save_to(doc->document, path, lock);
    expect_qpdf_clean(path);
    EXPECT_EQ(page_texts(path), (std::vector<std::string>{"", "", ""}));
    pdf::Page first = pdf::load_page(doc->document.get(), 0, lock);
    // Counts page objects as well, since text that was left behind but cannot be extracted would
    // not show in page_texts.
    EXPECT_EQ(pdf::api(lock).FPDFPage_CountObjects(first.get()), 0);
  }
  // An empty format prints nothing and succeeds.
  auto doc = open_bytes(pages_pdf(2));
  pdf::PdfiumLock lock;
  EXPECT_TRUE(number_pages(doc->document, numbering(""), 2, lock));
}

TEST_F(CropNumbering, CropMarginsFollowTheShownPage) {
  // Boxes are left, bottom, right, top on the unturned page of 600 x 800. At 90 degrees the shown
  // left edge is the page's bottom and the shown top is its left side. So 0.1 of the shown width
  // 800 raises the bottom to 80, and 0.2 of the shown height 600 moves the left side to 120.
  struct Case {
    int rotate;
    Crop crop;
    std::vector<float> box;
  } cases[] = {
      {0, crop(0.1f, 0, 0.2f, 0), {60, 0, 600, 640}},         {90, crop(0.1f, 0, 0.2f, 0), {120, 80, 600, 800}},
      {180, crop(0.1f, 0, 0.2f, 0), {0, 160, 540, 800}},      {270, crop(0.1f, 0, 0.2f, 0), {0, 0, 480, 720}},
      {0, crop(-0.1f, 0.25f, 0, 0.5f), {-60, 400, 450, 800}},  // a negative margin widens the box
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotate);
    auto doc = open_bytes(pages_pdf(2, 600, 800, c.rotate));
    pdf::PdfiumLock lock;
    auto only_first = c.crop;
    // Narrows the range to the first page, so the second one shows that pages outside it get no
    // crop box.
    only_first.to = 0;
    ASSERT_TRUE(crop_pages(doc->document, only_first, 2, lock));
    const auto path = dir / "crop.pdf";
    save_to(doc->document, path, lock);
    expect_qpdf_clean(path);
    auto pages = qpdf_page_dicts(path);
    ASSERT_EQ(pages.size(), 2u);
    auto box = json_box(pages[0], "/CropBox");
    ASSERT_EQ(box.size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(box[k], c.box[k], 1e-3) << k;
    // Cropping sets the crop box alone: the media box and the rotation have to stay as they were.
    EXPECT_EQ(json_box(pages[0], "/MediaBox"), (std::vector<float>{0, 0, 600, 800}));
    EXPECT_EQ(pages[0].value("/Rotate", 0), c.rotate);
    EXPECT_FALSE(pages[1].contains("/CropBox"));  // outside the range
  }
}

TEST_F(CropNumbering, CropByContent) {
  testkit::TinyPage drawn;
  drawn.width = 600;
  drawn.height = 800;
  drawn.crop_box = std::vector<float>{0, 0, 500, 800};
  // The first two rectangles span 100 200 to 600 900, which the crop box cuts to 500 800. The
  // strip starts at 10 10, so counting it would pull the left and bottom sides there.
  drawn.content = "0 0 0 rg 100 200 50 50 re f 400 600 200 300 re f 10 10 290 0 re f";
  testkit::TinyPage bare;
  bare.width = 600;
  bare.height = 800;
  auto doc = open_bytes(testkit::tiny_pdf({drawn, bare}));
  pdf::PdfiumLock lock;
  // Zero margins normally mean that nothing is done; with by_content set the crop still takes
  // place.
  ASSERT_TRUE(crop_pages(doc->document, crop(0, 0, 0, 0, true), 2, lock));
  const auto path = dir / "content.pdf";
  save_to(doc->document, path, lock);
  expect_qpdf_clean(path);
  auto pages = qpdf_page_dicts(path);
  ASSERT_EQ(pages.size(), 2u);
  // The rectangles' bounds clipped to the crop box; the flat strip has no height and does not count.
  auto box = json_box(pages[0], "/CropBox");
  ASSERT_EQ(box.size(), 4u);
  const float want[] = {100, 200, 500, 800};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(box[k], want[k], 1e-3) << k;
  // A page without content has no bounds to shrink to, so its crop box is the full page.
  EXPECT_EQ(json_box(pages[1], "/CropBox"), (std::vector<float>{0, 0, 600, 800}));
}

TEST_F(CropNumbering, CropRealPages) {
  // Pages of every rotation, each with the crop box (10, 20, 582, 752): 572 x 732 before the turn.
  auto doc = open_document_file(testkit::corpus("boxes-crop-and-rotate-8p.pdf"), std::nullopt);
  ASSERT_TRUE(doc);
  // Opened ahead of the lock below, since opening takes that lock itself.
  auto latex = open_document_file(testkit::corpus("text-latex-4pages.pdf"), std::nullopt);
  ASSERT_TRUE(latex);
  pdf::PdfiumLock lock;
  ASSERT_TRUE(crop_pages((*doc)->document, crop(0.1f, 0.05f, 0.2f, 0), 8, lock));
  const auto path = dir / "cropped.pdf";
  save_to((*doc)->document, path, lock);
  expect_qpdf_clean(path);
  // One box for each rotation, 0, 90, 180 and 270, in the order the pages repeat them. Margins
  // count from the existing crop box: unturned, the left side is 10 + 0.1 * 572 = 67.2 and the top
  // 752 - 0.2 * 732 = 605.6. At 90 degrees the shown top is the left side, so that becomes 10 +
  // 0.2 * 572 = 124.4.
  const std::vector<std::vector<float>> by_rotation = {{67.2f, 20, 553.4f, 605.6f},
                                                       {124.4f, 93.2f, 582, 715.4f},
                                                       {38.6f, 166.4f, 524.8f, 752},
                                                       {10, 56.6f, 467.6f, 678.8f}};
  const auto pages = qpdf_page_dicts(path);
  ASSERT_EQ(pages.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const auto box = json_box(pages[i], "/CropBox");
    ASSERT_EQ(box.size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(box[k], by_rotation[i % 4][k], 1e-2) << k;
  }
  // As MuPDF shows them: 85 % of the shown width and 80 % of the shown height are left.
  const auto lines = mutool_lines(path);
  for (int i = 1; i <= 8; ++i) {
    auto any = std::find_if(lines.begin(), lines.end(), [&](const FoundLine& l) { return l.page == i; });
    ASSERT_NE(any, lines.end()) << i;
    // Pages count from 1 here, so the even ones are those turned by 90 or 270 degrees, with width
    // and height changed over.
    const bool turned = i % 2 == 0;
    EXPECT_NEAR(any->page_width, (turned ? 732 : 572) * 0.85f, 0.5f) << i;
    EXPECT_NEAR(any->page_height, (turned ? 572 : 732) * 0.8f, 0.5f) << i;
  }

  // By content: the LaTeX pages shrink to their text, and every word stays in view.
  ASSERT_TRUE(crop_pages((*latex)->document, crop(0, 0, 0, 0, true), 4, lock));
  const auto by_content = dir / "by-content.pdf";
  save_to((*latex)->document, by_content, lock);
  expect_qpdf_clean(by_content);
  for (const auto& page : qpdf_page_dicts(by_content)) {
    const auto box = json_box(page, "/CropBox");
    ASSERT_EQ(box.size(), 4u);
    // Each side must have moved inwards, so a crop that did nothing does not pass.
    EXPECT_GT(box[0], 50);
    EXPECT_LT(box[2], 545);
    EXPECT_GT(box[1], 50);
    EXPECT_LT(box[3], 790);
  }
  auto cropped_words = testkit::run_tool("pdftotext -q -cropbox " + testkit::quote(by_content) + " -").out;
  auto all_words =
      testkit::run_tool("pdftotext -q " + testkit::quote(testkit::corpus("text-latex-4pages.pdf")) + " -").out;
  // One run is limited to the new crop box and the other is not, so equal output means that no
  // word was cut off.
  EXPECT_EQ(cropped_words, all_words);
}

// Pages whose boxes only their page tree holds, off the origin: both edits read the boxes the pages show.
TEST_F(CropNumbering, BoxesInheritedFromThePageTree) {
  // Neither page dictionary has a box, so reading the page alone finds none and the parent has to
  // be asked. The objects are numbered from 1 in list order, which the references depend on.
  auto inherited = [](const std::string& boxes) {
    return testkit::pdf_of_objects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 " + boxes + " >>",
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << >> >>",
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << >> >>",
        testkit::pdf_stream("0 0 1 rg 300 300 20 20 re f"),
    });
  };
  struct Case {
    const char* name;
    std::string boxes;
    // The margin is a tenth of the box in force, counted from its own left side: 100 + 60 = 160
    // for the media box 600 wide, and 150 + 50 = 200 for the crop box 500 wide.
    std::vector<float> cropped;  // page 1 after 10 % off its left
  } cases[] = {
      {"a media box", "/MediaBox [100 50 700 850]", {160, 50, 700, 850}},
      {"a media box and a crop box", "/MediaBox [100 50 700 850] /CropBox [150 100 650 800]", {200, 100, 650, 800}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = open_bytes(inherited(c.boxes));
    pdf::PdfiumLock lock;
    auto first = crop(0.1f, 0, 0, 0);
    first.to = 0;
    ASSERT_TRUE(crop_pages(doc->document, first, 2, lock));
    auto all = numbering("N{n}", NumberPlace::BottomRight);
    // Numbering comes after the crop, so page 1 is measured from its new crop box and page 2 from
    // the inherited one.
    ASSERT_TRUE(number_pages(doc->document, all, 2, lock));
    const auto path = dir / "inherited.pdf";
    save_to(doc->document, path, lock);
    expect_qpdf_clean(path);
    const auto pages = qpdf_page_dicts(path);
    ASSERT_EQ(pages.size(), 2u);
    const auto box = json_box(pages[0], "/CropBox");
    ASSERT_EQ(box.size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(box[k], c.cropped[k], 1e-3) << k;
    // The numbers stand in the corner of each page as shown, cropped or not.
    const auto lines = mutool_lines(path);
    for (int i = 1; i <= 2; ++i) {
      auto line = std::find_if(lines.begin(), lines.end(),
                               [&](const FoundLine& l) { return l.page == i && l.text == "N" + std::to_string(i); });
      ASSERT_NE(line, lines.end()) << "MuPDF finds no number on page " << i;
      expect_at_place(*line, NumberPlace::BottomRight, 20);
    }
  }
}

TEST_F(CropNumbering, CropRefusals) {
  const CoreError too_much =
      CoreError::malformed("поля обрезки больше самого листа: от страницы ничего не осталось бы");
  const CoreError not_finite = CoreError::malformed("поля обрезки должны быть конечными числами");
  // Margins that add up to the full width or height are refused as well, since nothing would be
  // left. The last row has finite margins, but 3e38 times a width of 600 goes beyond the float
  // range, so finiteness has to be checked on the computed sides too.
  struct Case {
    Crop crop;
    CoreError error;
  } cases[] = {
      {crop(0.6f, 0.4f, 0, 0), too_much},      {crop(0, 0, 0.5f, 0.5f), too_much},
      {crop(NAN, 0, 0, 0), not_finite},        {crop(0.1f, 0, INFINITY, 0), not_finite},
      {crop(3e38f, -3e38f, 0, 0), not_finite},  // the box's sides overflow
  };
  for (const auto& c : cases) {
    auto doc = open_bytes(pages_pdf(2, 600, 800));
    pdf::PdfiumLock lock;
    auto st = crop_pages(doc->document, c.crop, 2, lock);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), c.error);
  }
  // All zeros and not by content: nothing happens, not even for pages that do not exist.
  auto doc = open_bytes(pages_pdf(1, 600, 800));
  pdf::PdfiumLock lock;
  EXPECT_TRUE(crop_pages(doc->document, crop(0, 0, 0, 0), 5, lock));
  auto st = crop_pages(doc->document, crop(0.1f, 0, 0, 0), 3, lock);
  ASSERT_FALSE(st);
  // The caller says three pages where the document has one: index 0 exists, index 1 is the first
  // that does not, and the error gives that index with the count as passed.
  EXPECT_EQ(st.error(), CoreError::no_such_page(1, 3));
}

}  // namespace
}  // namespace quorvan::core
