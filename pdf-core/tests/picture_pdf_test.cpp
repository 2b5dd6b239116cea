/*
 * Checks the making of a one-page PDF from raw RGBA pixels, from the arithmetic to the finished
 * file. The first tests cover the page size taken from the pixel count and the match of a size in
 * points to standard paper. The later ones build documents, first with pixel data that must be
 * refused, then with good data written to a temporary folder. Those files are read back by outside
 * tools, so size, pixels and transparency are judged independently of the code that wrote them.
 */
#include "pdf-core/editing/picture_pdf.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pdf-core/tests/edit_check.h"

namespace quorvan::core {
namespace {
using namespace edit_check;

// A picture in four quadrants: red top left, green top right, blue bottom left, and transparent bottom right.
std::vector<std::uint8_t> quadrants(std::uint32_t w, std::uint32_t h) {
  // Four bytes a pixel, red, green, blue and alpha, in rows from the top. The width is widened
  // before multiplying so that the product is not cut to 32 bits.
  std::vector<std::uint8_t> px;
  px.reserve(static_cast<std::size_t>(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const bool top = y < h / 2, left = x < w / 2;
      if (top && left)
        px.insert(px.end(), {255, 0, 0, 255});
      else if (top)
        px.insert(px.end(), {0, 255, 0, 255});
      else if (left)
        px.insert(px.end(), {0, 0, 255, 255});
      else
        px.insert(px.end(), {0, 0, 0, 0});
    }
  }
  return px;
}

// Every byte is 128, alpha included, so the picture is half transparent as well as grey.
std::vector<std::uint8_t> grey(std::uint32_t w, std::uint32_t h) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 128);
}

// "W x H pts" as pdfinfo reports the first page.
std::pair<double, double> pdfinfo_size(const std::filesystem::path& path) {
  // Gives -1 by -1 when the tool prints no size line, which no expected size can match. The offset
  // of 10 used below is the length of "Page size:".
  auto r = testkit::run_tool("pdfinfo " + testkit::quote(path));
  const auto at = r.out.find("Page size:");
  if (at == std::string::npos) return {-1, -1};
  double w = 0, h = 0;
  std::sscanf(r.out.c_str() + at + 10, " %lf x %lf", &w, &h);
  return {w, h};
}

class PicturePdf : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }
  testkit::TempDir dir;
};

// At 0.75 point a pixel, a longer side over 842 points is scaled down to 842, and neither side
// goes below 3. So 4000x3000 is first 3000x2250 points and then 842x631.5, while 2x100000 would be
// far thinner than a point and gets a width of 3.
TEST_F(PicturePdf, PageSizeFromPixels) {
  struct Case {
    std::uint32_t w, h;
    float pw, ph;
  } cases[] = {
      {1000, 800, 750, 600},  // 0.75 point a pixel, not scaled
      {4000, 3000, 842, 631.5f},  {1, 1, 3, 3},        {2, 100000, 3, 842}, {794, 1123, 595.32f, 842},
      {2480, 3508, 595.26f, 842}, {100000, 1, 842, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const PointSize s = picture_page_size(c.w, c.h);
    EXPECT_NEAR(s.width, c.pw, 0.01);
    EXPECT_NEAR(s.height, c.ph, 0.01);
  }
}

// Sizes are compared in whole millimetres with the fraction cut: 595.32 points is 210.02 mm and
// matches A4, while 595.26 is 209.99 mm, counts as 209 and stays custom. The kind tells how the
// table entry was matched, not the shape of the page, so A4 on its side is still Portrait. For a
// match the millimetres are the entry's own and the points are the exact paper size, turned if the
// page is.
TEST_F(PicturePdf, PaperSizes) {
  const float a4w = millimetres_to_points(210), a4h = millimetres_to_points(297);
  EXPECT_NEAR(a4w, 595.2756f, 1e-3);
  EXPECT_NEAR(a4h, 841.8898f, 1e-3);
  struct Case {
    float w, h;
    PaperSize want;
  } cases[] = {
      {595.32f, 842, {PaperKind::Portrait, 210, 297, a4w, a4h}},
      {842, 595.32f, {PaperKind::Portrait, 297, 210, a4h, a4w}},  // the table lists A4 turned as well
      {millimetres_to_points(1189) + 0.01f,
       millimetres_to_points(841) + 0.01f,
       {PaperKind::Landscape, 841, 1189, millimetres_to_points(1189), millimetres_to_points(841)}},
      {595.26f, 842, {PaperKind::Custom, 0, 0, 595.26f, 842}},  // 209 mm: no standard size
      {612, 792, {PaperKind::Custom, 0, 0, 612, 792}},          // Letter is 215.9 mm wide: 215 whole millimetres
      {750, 600, {PaperKind::Custom, 0, 0, 750, 600}},
      {-5, 842, {PaperKind::Custom, 0, 0, -5, 842}},
      {NAN, 842, {PaperKind::Custom, 0, 0, NAN, 842}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const PaperSize got = paper_size_of(c.w, c.h);
    EXPECT_EQ(got.kind, c.want.kind);
    EXPECT_EQ(got.width_mm, c.want.width_mm);
    EXPECT_EQ(got.height_mm, c.want.height_mm);
    // NaN does not equal itself, so the float comparison would fail even on the right result.
    if (std::isnan(c.w)) {
      EXPECT_TRUE(std::isnan(got.width_pt));
    } else {
      EXPECT_FLOAT_EQ(got.width_pt, c.want.width_pt);
    }
    EXPECT_FLOAT_EQ(got.height_pt, c.want.height_pt);
  }
  // Every entry of the table is found upright and turned.
  for (const auto& p : kStandardPapers) {
    // The hundredth of a point keeps float rounding from landing just under the whole millimetre,
    // which would be cut to one less.
    const float w = millimetres_to_points(p.width) + 0.01f, h = millimetres_to_points(p.height) + 0.01f;
    EXPECT_EQ(paper_size_of(w, h).kind, PaperKind::Portrait) << p.width << "x" << p.height;
    // The turned size may have an entry of its own, as A4 does, and then comes back as Portrait;
    // so the test asks just that it is not custom.
    EXPECT_NE(paper_size_of(h, w).kind, PaperKind::Custom) << p.width << "x" << p.height;
  }
}

TEST_F(PicturePdf, RefusesPixelsThatDoNotFit) {
  struct Case {
    const char* name;
    std::uint32_t w, h;
    std::size_t bytes;
    CoreError error;
  } cases[] = {
      {"no width", 0, 10, 0, CoreError::malformed("картинка нулевого размера")},
      {"no height", 10, 0, 0, CoreError::malformed("картинка нулевого размера")},
      {"one byte short", 3, 2, 23, CoreError::malformed("картинка обещает 3×2 точек, а данных на 23 байт вместо 24")},
      {"one byte more", 3, 2, 25, CoreError::malformed("картинка обещает 3×2 точек, а данных на 25 байт вместо 24")},
      // 2^31 x 4 x 2^31 is 0 modulo 2^64: equal to no bytes, yet no real size.
      {"size that wraps", 0x80000000u, 0x80000000u, 0, CoreError::malformed("повреждённая картинка")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The byte value does not matter here, only the count: 3x2 pixels need 24 bytes, and 23 and 25
    // are both refused.
    auto r = image_to_pdf_document(c.w, c.h, std::vector<std::uint8_t>(c.bytes, 7));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST_F(PicturePdf, PictureFillsItsPage) {
  auto bytes = image_to_pdf_document(80, 60, quadrants(80, 60));
  ASSERT_TRUE(bytes) << bytes.error().text;
  EXPECT_EQ(bytes->substr(0, 8), "%PDF-1.7");
  const auto path = dir / "picture.pdf";
  testkit::write_file(path, *bytes);
  expect_qpdf_clean(path);
  EXPECT_EQ(tool_page_count(path), 1);
  // 80x60 pixels at 0.75 point each make a page of 60x45 points.
  const auto [w, h] = pdfinfo_size(path);
  EXPECT_NEAR(w, 60, 0.01);
  EXPECT_NEAR(h, 45, 0.01);
  auto images = testkit::run_tool("pdfimages -list " + testkit::quote(path));
  EXPECT_NE(images.out.find("   80    60"), std::string::npos) << images.out;  // every pixel kept
  EXPECT_NE(images.out.find("smask"), std::string::npos) << images.out;        // transparency kept

  // Two unrelated renderers, so a file that one of them merely tolerates does not pass.
  for (const char* tool : {"pdftoppm", "mutool"}) {
    SCOPED_TRACE(tool);
    auto r = render_with(tool, path, 1, dir);
    ASSERT_EQ(r.width, 60);
    ASSERT_EQ(r.height, 45);
    // The page is drawn at one pixel a point, with the quadrants meeting near (30, 22). These
    // points lie well inside them, and the loose limits below allow for smoothing and colour
    // conversion.
    auto red = r.at(12, 10), green = r.at(48, 10), blue = r.at(12, 35);
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[1], 60);
    EXPECT_GT(green[1], 200);
    EXPECT_LT(green[0], 60);
    EXPECT_GT(blue[2], 200);
    EXPECT_LT(blue[0], 60);
    // The bottom right quadrant is black with zero alpha, so white here shows that the mask is
    // applied; without it the spot would be black.
    EXPECT_TRUE(r.white(48, 35));
  }
}

// 794x1123 pixels alone give 595.32x842 points, which counts as A4, so the page takes the exact A4
// size instead. 3x842 matches no paper and is kept as computed.
TEST_F(PicturePdf, PageTakesTheStandardPaperItLandsOn) {
  struct Case {
    std::uint32_t w, h;
    double pw, ph;
  } cases[] = {{794, 1123, 595.276, 841.89}, {1123, 794, 841.89, 595.276}, {2, 100000, 3, 842}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    auto bytes = image_to_pdf_document(c.w, c.h, grey(c.w, c.h));
    ASSERT_TRUE(bytes) << bytes.error().text;
    const auto path = dir / "paper.pdf";
    testkit::write_file(path, *bytes);
    expect_qpdf_clean(path);
    const auto [w, h] = pdfinfo_size(path);
    EXPECT_NEAR(w, c.pw, 0.01);
    EXPECT_NEAR(h, c.ph, 0.01);
  }
}

}  // namespace
}  // namespace quorvan::core
