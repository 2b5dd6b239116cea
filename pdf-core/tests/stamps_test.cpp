#include "pdf-core/document/owned_document.h"
#include "pdf-core/editing/stamps.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "pdf-core/document/open.h"
#include "pdf-core/document/page_geometry.h"
#include "pdf-core/editing/object_edit.h"
#include "pdf-core/tests/edit_check.h"

namespace quorvan::core {
namespace {
using namespace edit_check;

// A signature picture `w` x `h` pixels in three upright bands: red on the left 40 %, transparent in the
// middle 20 %, blue on the right 40 %.
std::vector<std::uint8_t> banded(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> px;
  px.reserve(static_cast<std::size_t>(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      if (x * 10 < w * 4) {
        px.insert(px.end(), {255, 0, 0, 255});
      } else if (x * 10 < w * 6) {
        px.insert(px.end(), {0, 255, 0, 0});
      } else {
        px.insert(px.end(), {0, 0, 255, 255});
      }
    }
  }
  return px;
}

Stamp stamp(std::uint64_t page, float x, float y, float width, float rotation = 0, float opacity = 1) {
  Stamp s;
  s.page = page;
  s.x = x, s.y = y, s.width = width, s.rotation_deg = rotation, s.opacity = opacity;
  return s;
}

// Pages 600 x 800: unturned; turned by 90 with a crop box from (10, 20) 580 x 760; unturned with that crop box.
std::string stamp_pages() {
  testkit::TinyPage plain;
  plain.width = 600, plain.height = 800;
  testkit::TinyPage turned = plain;
  turned.rotate = 90;
  turned.crop_box = std::vector<float>{10, 20, 590, 780};
  testkit::TinyPage cropped = plain;
  cropped.crop_box = std::vector<float>{10, 20, 590, 780};
  return testkit::tiny_pdf({plain, turned, cropped});
}

class Stamps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }
  testkit::TempDir dir;

  // The box of the page's last object (the stamp placed last).
  static ObjectBox last_box(pdf::PdfDocument& doc, int page_index, const pdf::PdfiumLock& lock) {
    pdf::Page page = pdf::load_page(doc.get(), page_index, lock);
    EXPECT_TRUE(page);
    const int n = pdf::api(lock).FPDFPage_CountObjects(page.get());
    EXPECT_GT(n, 0);
    auto box = object_box(pdf::api(lock).FPDFPage_GetObject(page.get(), n - 1), lock);
    EXPECT_TRUE(box);
    return box.value_or(ObjectBox{});
  }
};

TEST_F(Stamps, OpacityScalesEveryWholePixelsAlpha) {
  const std::vector<std::uint8_t> px = {10, 20, 30, 255, 1, 2, 3, 1, 4, 5, 6, 0, 7, 8, 9, 128};
  struct Case {
    float opacity;
    std::vector<std::uint8_t> alphas;
  } cases[] = {
      {1, {255, 1, 0, 128}}, {2, {255, 1, 0, 128}}, {0.5f, {128, 1, 0, 64}},
      {0, {0, 0, 0, 0}},     {-1, {0, 0, 0, 0}},    {NAN, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opacity);
    const auto out = with_opacity(px, c.opacity);
    ASSERT_EQ(out.size(), px.size());
    for (std::size_t i = 0; i < px.size(); ++i) {
      if (i % 4 == 3) {
        EXPECT_EQ(out[i], c.alphas[i / 4]) << i;
      } else {
        EXPECT_EQ(out[i], px[i]) << i;  // colours untouched
      }
    }
  }
  // A trailing part of a pixel is copied as it is.
  const std::vector<std::uint8_t> ragged = {1, 2, 3, 200, 9, 9};
  EXPECT_EQ(with_opacity(ragged, 0.5f), (std::vector<std::uint8_t>{1, 2, 3, 100, 9, 9}));
}

TEST_F(Stamps, ImageObjectFromPixels) {
  auto doc = open_bytes(stamp_pages());
  pdf::PdfiumLock lock;
  const auto px = banded(10, 4);
  {
    auto made = image_object_from_rgba(doc->document.get(), {px, 10, 4}, 30, 20, lock);
    ASSERT_TRUE(made);
    auto box = object_box(*made, lock);
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->min_x, 0, 1e-4);
    EXPECT_NEAR(box->min_y, 0, 1e-4);
    EXPECT_NEAR(box->max_x, 30, 1e-4);
    EXPECT_NEAR(box->max_y, 20, 1e-4);
    pdf::api(lock).FPDFPageObj_Destroy(*made);
  }
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t w, h;
    float wpt, hpt;
    const char* failure;
  } cases[] = {
      {"one byte short", std::vector<std::uint8_t>(px.begin(), px.end() - 1), 10, 4, 30, 20, "PdfiumUnknownError"},
      {"one pixel more",
       [&] {
         auto v = px;
         v.insert(v.end(), {0, 0, 0, 0});
         return v;
       }(),
       10, 4, 30, 20, "PdfiumUnknownError"},
      {"no pixels wide", {}, 0, 4, 30, 20, "PdfiumUnknownError"},
      {"past the signed range", {}, 0x80000000u, 1, 30, 20, "ImageTooLarge"},
      {"size not a number", px, 10, 4, NAN, 20, "ImageSizeNotFinite"},
      {"size infinite", px, 10, 4, 30, INFINITY, "ImageSizeNotFinite"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = image_object_from_rgba(doc->document.get(), {c.bytes, c.w, c.h}, c.wpt, c.hpt, lock);
    ASSERT_FALSE(made);
    if (std::string(c.failure) != "PdfiumUnknownError") {
      EXPECT_EQ(made.error().name, c.failure);
    } else {
      EXPECT_EQ(made.error().code, 1u);
    }
  }
}

TEST_F(Stamps, SizeAndPlaceFollowThePageAsShown) {
  const auto wide = banded(400, 100);
  struct Case {
    const char* name;
    int page;
    Stamp s;
    float min_x, min_y, w, h;  // the object's box in page space
  } cases[] = {
      // 0.25 of 600 points: 150 wide and, at 400 x 100 pixels, 37.5 high.
      {"quarter width", 0, stamp(0, 0.1f, 0.2f, 0.25f), 60, 160, 150, 37.5f},
      {"width 0 is a point", 0, stamp(0, 0.5f, 0.5f, 0), 300, 400, 1, 0.25f},
      {"corner on the visible origin", 2, stamp(2, 0, 0, 0.25f), 10, 20, 145, 36.25f},
      // Turned by 90 (shown 760 x 580, so 190 x 47.5): centre at (x0 + W - th/2, y0 + tw/2) = (566.25, 115),
      // the box turned in page space.
      {"shown lower-left on a turned page", 1, stamp(1, 0, 0, 0.25f), 542.5f, 20, 47.5f, 190},
      // The reader sees it turned by 90; in page space it is not turned at all.
      {"turned with the page", 1, stamp(1, 0, 0, 0.25f, 90), 566.25f - 95, 115 - 23.75f, 190, 47.5f},
      // Turned on an unturned page: about its centre (75 + 60, 18.75 + 160).
      {"turned about its centre", 0, stamp(0, 0.1f, 0.2f, 0.25f, 90), 135 - 18.75f, 178.75f - 75, 37.5f, 150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = open_bytes(stamp_pages());
    pdf::PdfiumLock lock;
    auto st = place_signature_image(doc->document, c.s, {wide, 400, 100}, lock);
    ASSERT_TRUE(st) << st.error().text;
    const ObjectBox box = last_box(doc->document, c.page, lock);
    EXPECT_NEAR(box.min_x, c.min_x, 1e-2);
    EXPECT_NEAR(box.min_y, c.min_y, 1e-2);
    EXPECT_NEAR(box.width(), c.w, 1e-2);
    EXPECT_NEAR(box.height(), c.h, 1e-2);
  }
}

TEST_F(Stamps, Refusals) {
  const auto px = banded(40, 10);
  const CoreError broken = CoreError::malformed("повреждённое изображение подписи");
  const CoreError not_finite = CoreError::malformed("положение или размер подписи заданы не конечными числами");
  struct Case {
    const char* name;
    Stamp s;
    std::vector<std::uint8_t> bytes;
    std::uint32_t w, h;
    std::optional<CoreError> error;  // none: Pdfium
  } cases[] = {
      {"fewer bytes than the picture", stamp(0, 0, 0, 0.3f), std::vector<std::uint8_t>(px.begin(), px.end() - 4), 40,
       10, broken},
      {"size past 64 bits", stamp(0, 0, 0, 0.3f), px, 0xFFFFFFFFu, 0xFFFFFFFFu, broken},
      {"more bytes than the picture", stamp(0, 0, 0, 0.3f),
       [&] {
         auto v = px;
         v.push_back(0);
         return v;
       }(),
       40, 10, std::nullopt},
      {"no pixels wide", stamp(0, 0, 0, 0.3f), {}, 0, 10, std::nullopt},
      {"page the document lacks", stamp(3, 0, 0, 0.3f), px, 40, 10, std::nullopt},
      {"page past 32 bits names no page", stamp((std::uint64_t{1} << 32) + 1, 0, 0, 0.3f), px, 40, 10, std::nullopt},
      {"place not a number", stamp(0, NAN, 0, 0.3f), px, 40, 10, not_finite},
      {"turn not a number", stamp(0, 0, 0, 0.3f, INFINITY), px, 40, 10, not_finite},
      {"width beyond the float range", stamp(0, 0, 0, 1e38f), px, 40, 10, not_finite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = open_bytes(stamp_pages());
    pdf::PdfiumLock lock;
    auto st = place_signature_image(doc->document, c.s, {c.bytes, c.w, c.h}, lock);
    ASSERT_FALSE(st);
    if (c.error) {
      EXPECT_EQ(st.error(), *c.error);
    } else {
      EXPECT_EQ(st.error().kind, ErrorKind::Pdfium) << st.error().text;
    }
    // Nothing landed on any page.
    for (int i = 0; i < 3; ++i) {
      pdf::Page page = pdf::load_page(doc->document.get(), i, lock);
      EXPECT_EQ(pdf::api(lock).FPDFPage_CountObjects(page.get()), 0) << i;
    }
  }
}

// What the reader sees: the bands in order, transparency as transparency, the turn as shown.
TEST_F(Stamps, VisibleWhereTheyWerePlaced) {
  testkit::TinyPage plain;
  plain.width = 400, plain.height = 300;
  testkit::TinyPage turned = plain;
  turned.rotate = 90;
  turned.crop_box = std::vector<float>{10, 20, 390, 280};  // shown 260 x 380
  auto doc = open_bytes(testkit::tiny_pdf({plain, turned}));
  const auto px = banded(40, 10);
  pdf::PdfiumLock lock;
  for (const auto& s : {stamp(0, 0.1f, 0.2f, 0.5f), stamp(0, 0.6f, 0.6f, 0.3f, 0, 0.5f), stamp(1, 0.1f, 0.2f, 0.5f),
                        stamp(1, 0.5f, 0.6f, 0.4f, 90)}) {
    auto st = place_signature_image(doc->document, s, {px, 40, 10}, lock);
    ASSERT_TRUE(st) << st.error().text;
  }
  const auto path = dir / "stamped.pdf";
  save_to(doc->document, path, lock);
  expect_qpdf_clean(path);
  // The alpha travels as the image's soft mask.
  auto images = testkit::run_tool("pdfimages -list " + testkit::quote(path));
  EXPECT_NE(images.out.find("smask"), std::string::npos) << images.out;

  auto red = [](std::array<int, 3> p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; };
  auto blue = [](std::array<int, 3> p) { return p[2] > 200 && p[0] < 60 && p[1] < 60; };
  for (const char* tool : {"pdftoppm", "mutool"}) {
    SCOPED_TRACE(tool);
    // Unturned page: the box 200 x 50 from (40, 60); its row through the middle is 300 - 85.
    auto r = render_with(tool, path, 1, dir);
    ASSERT_EQ(r.width, 400);
    EXPECT_TRUE(red(r.at(80, 215)));
    EXPECT_TRUE(r.white(140, 215));
    EXPECT_TRUE(blue(r.at(200, 215)));
    EXPECT_TRUE(r.white(250, 215));
    EXPECT_TRUE(r.white(140, 185));
    // At half opacity the red band is pink over white: box 120 x 30 from (240, 180).
    auto pink = r.at(260, 300 - 195);
    EXPECT_GT(pink[0], 230);
    EXPECT_NEAR(pink[1], 127, 25);
    EXPECT_NEAR(pink[2], 127, 25);

    // Turned page, shown 260 x 380: upright, box 130 x 32.5 from (26, 76).
    auto t = render_with(tool, path, 2, dir);
    ASSERT_EQ(t.width, 260);
    ASSERT_EQ(t.height, 380);
    const int row = 380 - 92;
    EXPECT_TRUE(red(t.at(45, row)));
    EXPECT_TRUE(t.white(91, row));
    EXPECT_TRUE(blue(t.at(135, row)));
    // Turned clockwise by 90 as shown about its centre (182, 241): the red band above, the blue below.
    EXPECT_TRUE(red(t.at(182, 380 - 275)));
    EXPECT_TRUE(t.white(182, 380 - 241));
    EXPECT_TRUE(blue(t.at(182, 380 - 207)));
    EXPECT_TRUE(t.white(182 - 30, 380 - 275));
  }
}

// Real files with turned pages and crop boxes.
TEST_F(Stamps, CorpusPagesAsShown) {
  const auto px = banded(40, 10);
  // Every page is stamped and looked at: each rotation with plain and with shifted media boxes, and a scan.
  const std::pair<const char*, std::vector<int>> files[] = {{"boxes-crop-and-rotate-8p.pdf", {0, 1, 2, 3, 4, 5, 6, 7}},
                                                            {"scan-huckfinn-page-pd.pdf", {0}}};
  for (const auto& [name, looked_at] : files) {
    SCOPED_TRACE(name);
    auto doc = open_document_file(testkit::corpus(name), std::nullopt);
    ASSERT_TRUE(doc);
    pdf::PdfiumLock lock;
    const int n = (*doc)->document.page_count(lock);
    for (int i = 0; i < n; ++i) {
      auto st = place_signature_image((*doc)->document, stamp(i, 0.1f, 0.2f, 0.5f), {px, 40, 10}, lock);
      ASSERT_TRUE(st) << st.error().text;
    }
    const auto path = dir / "stamped.pdf";
    save_to((*doc)->document, path, lock);
    expect_qpdf_clean(path);
    for (const char* tool : {"pdftoppm", "mutool"}) {
      SCOPED_TRACE(tool);
      const auto rasters = render_all_with(tool, path, dir);
      ASSERT_EQ(rasters.size(), static_cast<std::size_t>(n));
      for (int i : looked_at) {
        SCOPED_TRACE(i);
        const Raster& r = rasters[i];
        ASSERT_GT(r.width, 0);
        // The box is half the shown width wide and an eighth of it high, from (0.1, 0.2) of the page.
        const double tw = 0.5 * r.width, th = tw / 4;
        const int row = static_cast<int>(std::lround(r.height - (0.2 * r.height + th / 2)));
        auto at = [&](double fraction) { return r.at(static_cast<int>(0.1 * r.width + fraction * tw), row); };
        auto left = at(0.2), right = at(0.8);
        EXPECT_GT(left[0], 200);
        EXPECT_LT(left[2], 60);
        EXPECT_GT(right[2], 200);
        EXPECT_LT(right[0], 60);
      }
    }
  }
}

}  // namespace
}  // namespace quorvan::core
