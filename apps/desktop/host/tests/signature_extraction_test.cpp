/*
 * Feeds small drawn pictures and one synthetic photograph to process_signature_image and checks
 * the cropped signature that comes back. A picture takes one of two paths: with enough
 * transparency it is cut to the box of its visible pixels and keeps its colours, otherwise dark
 * ink is separated from the paper and painted in a single colour with varying alpha. Most tests
 * sit on both sides of a threshold, such as opacity, speck size or margin, so a shifted limit
 * shows at once. The photograph is generated from a fixed seed, so the last test can compare its
 * result bit for bit.
 */
#include "apps/desktop/host/signature_extraction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quorvan::host {
namespace {

using Pixels = std::vector<std::uint8_t>;

Pixels filled(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  // Widening w first makes the product 64-bit on 64-bit platforms, so a large size does not wrap
  // around in 32 bits.
  Pixels p(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < p.size(); i += 4) {
    p[i] = r;
    p[i + 1] = g;
    p[i + 2] = b;
    p[i + 3] = a;
  }
  return p;
}

// w is the row width of the picture, not a size to draw. Nothing is checked, so the caller must
// keep x below w and y below the height.
void put(Pixels& p, std::uint32_t w, std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b,
         std::uint8_t a) {
  std::size_t i = (std::size_t{y} * w + x) * 4;
  p[i] = r;
  p[i + 1] = g;
  p[i + 2] = b;
  p[i + 3] = a;
}

// Demands the same alpha in every pixel as well as the ink colour. A failed ASSERT leaves only
// this helper; the calling test goes on.
void expect_all_ink(const core::SignatureImage& img, std::uint8_t alpha) {
  for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
    ASSERT_EQ(img.rgba[i], 16);
    ASSERT_EQ(img.rgba[i + 1], 24);
    ASSERT_EQ(img.rgba[i + 2], 48);
    ASSERT_EQ(img.rgba[i + 3], alpha) << "pixel " << i / 4;
  }
}

TEST(SignatureExtraction, NearestRounding) {
  EXPECT_EQ(nearest_u32(0.5f), 1u);
  // 1.44 goes down to 1, while exact halves go up: 0.5 gives 1 and 2.5 gives 3, not the even
  // neighbour 2. Negative values and NaN become 0, and values too large stop at the highest 32-bit
  // number instead of wrapping.
  EXPECT_EQ(nearest_u32(1.44f), 1u);
  EXPECT_EQ(nearest_u32(2.5f), 3u);
  EXPECT_EQ(nearest_u32(-3.0f), 0u);
  EXPECT_EQ(nearest_u32(NAN), 0u);
  EXPECT_EQ(nearest_u32(1e20f), 4294967295u);
}

TEST(SignatureExtraction, SizeChecks) {
  Pixels four = filled(1, 1, 0, 0, 0, 255);
  EXPECT_EQ(process_signature_image({}, 0, 5).error(), core::CoreError::malformed("пустое изображение подписи"));
  EXPECT_EQ(process_signature_image(four, 3, 0).error(), core::CoreError::malformed("пустое изображение подписи"));
  // Two pixels need 8 bytes and the buffer has 4.
  EXPECT_EQ(process_signature_image(four, 2, 1).error(),
            core::CoreError::malformed("буфер изображения короче заявленного размера"));
  // A size whose byte count does not fit 64 bits cannot be satisfied by any buffer.
  EXPECT_EQ(process_signature_image(four, 0xFFFFFFFFu, 0xFFFFFFFFu).error(),
            core::CoreError::malformed("буфер изображения короче заявленного размера"));
  // 2^31 * 2^31 * 4 is 2^64, which wraps to 0 in 64 bits. A plain product would therefore ask for
  // no bytes at all and accept this buffer.
  EXPECT_EQ(process_signature_image(four, 0x80000000u, 0x80000000u).error(),
            core::CoreError::malformed("буфер изображения короче заявленного размера"));
  // Bytes past width x height x 4 are ignored.
  Pixels extra = filled(2, 2, 0, 0, 0, 255);
  extra.insert(extra.end(), {255, 255, 255, 0, 1});
  auto img = process_signature_image(extra, 2, 2);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 2u);
  expect_all_ink(*img, 110);
}

// The visible pixels span x 3..8 and y 2..6, which gives a box of 6 x 5.
TEST(SignatureExtraction, TransparentBackgroundIsCutToTheBoxWithItsOwnColours) {
  Pixels p = filled(20, 10, 255, 255, 255, 0);
  put(p, 20, 3, 2, 10, 20, 30, 255);
  put(p, 20, 8, 6, 40, 50, 60, 200);
  put(p, 20, 5, 4, 1, 2, 3, 39);   // just visible: inside the box
  put(p, 20, 15, 9, 1, 2, 3, 38);  // just invisible: outside
  auto img = process_signature_image(p, 20, 10);
  ASSERT_TRUE(img) << img.error().text;
  EXPECT_EQ(img->width, 6u);
  EXPECT_EQ(img->height, 5u);
  ASSERT_EQ(img->rgba.size(), 6u * 5 * 4);
  // The first and last pixels of the result are the two corners of the box, (3, 2) and (8, 6), so
  // they show both the crop and the unchanged colours.
  EXPECT_EQ(Pixels(img->rgba.begin(), img->rgba.begin() + 4), (Pixels{10, 20, 30, 255}));
  EXPECT_EQ(Pixels(img->rgba.end() - 4, img->rgba.end()), (Pixels{40, 50, 60, 200}));
  // Only the pixels with alpha 255 and 200 count as ink. The one with alpha 39 is visible enough
  // for the box but not for the coverage, so it is 2 of 30.
  EXPECT_FLOAT_EQ(img->ink_coverage, 2.0f / 30.0f);
}

TEST(SignatureExtraction, RoutingBetweenCutOutAndInk) {
  // All transparent: the cut-out's refusal is the answer.
  auto clear = process_signature_image(filled(8, 8, 0, 0, 0, 8), 8, 8);
  ASSERT_FALSE(clear);
  EXPECT_EQ(clear.error(), core::CoreError::no_transparency("изображение полностью прозрачное: подписи в нём нет"));
  EXPECT_EQ(core::to_command_error(clear.error()).message, "изображение полностью прозрачное: подписи в нём нет");

  // 100 black pixels: 98 opaque keep the cut-out (own colours), 99 go to the ink extraction.
  Pixels p98 = filled(10, 10, 0, 0, 0, 255);
  put(p98, 10, 0, 0, 0, 0, 0, 0);
  put(p98, 10, 9, 9, 0, 0, 0, 0);
  auto cut = process_signature_image(p98, 10, 10);
  ASSERT_TRUE(cut);
  // Pixel 1 is still pure black and opaque; the ink path would have made its red value 16.
  EXPECT_EQ(cut->rgba[4], 0);
  EXPECT_EQ(cut->rgba[7], 255);
  Pixels p99 = filled(10, 10, 0, 0, 0, 255);
  put(p99, 10, 0, 0, 0, 0, 0, 0);
  auto ink = process_signature_image(p99, 10, 10);
  ASSERT_TRUE(ink);
  EXPECT_EQ(ink->width, 10u);
  expect_all_ink(*ink, 110);

  // Faint alpha everywhere (9..38): refused by the cut-out, read by its colours alone.
  Pixels faint = filled(6, 6, 0, 0, 0, 20);
  put(faint, 6, 1, 1, 0, 0, 0, 9);
  put(faint, 6, 2, 2, 0, 0, 0, 38);
  auto by_colour = process_signature_image(faint, 6, 6);
  ASSERT_TRUE(by_colour);
  // Every pixel comes out with alpha 110, which is too weak to count as ink, so the coverage is 0
  // although the picture is not empty.
  EXPECT_FLOAT_EQ(by_colour->ink_coverage, 0.0f);
  expect_all_ink(*by_colour, 110);
}

// An even tone of white or middle grey offers no contrast to find ink in, unlike the fully black
// pictures above, which are accepted.
TEST(SignatureExtraction, UniformPicturesHaveNoInk) {
  for (std::uint8_t grey : {255, 128}) {
    auto r = process_signature_image(filled(30, 20, grey, grey, grey, 255), 30, 20);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              core::CoreError::malformed("на снимке не найдено чернил: слишком светлый, пустой или не в фокусе"));
  }
}

TEST(SignatureExtraction, SpecksAreRemovedFromPicturesOf7500PixelsOnward) {
  // One dark pixel in a white strip: kept below 7,500 pixels, removed from 7,500 on.
  for (std::uint32_t len : {7499u, 7500u}) {
    // A strip one pixel high makes the pixel count equal to len, so the limit can be hit exactly.
    Pixels p = filled(len, 1, 255, 255, 255, 255);
    put(p, len, len / 2, 0, 0, 0, 0, 255);
    auto r = process_signature_image(p, len, 1);
    if (len == 7499) {
      ASSERT_TRUE(r);
      EXPECT_EQ(r->width, 1u);
      EXPECT_EQ(r->height, 1u);
      EXPECT_EQ(r->rgba[3], 255);
      EXPECT_FLOAT_EQ(r->ink_coverage, 1.0f);
    } else {
      ASSERT_FALSE(r);
      // With the speck removed no ink is left, so the answer is the error for a picture without
      // ink.
      EXPECT_EQ(r.error().kind, core::ErrorKind::Malformed);
    }
  }
  // Two touching pixels reach the smallest group size of 2 and stay.
  Pixels p = filled(7500, 1, 255, 255, 255, 255);
  put(p, 7500, 100, 0, 0, 0, 0, 255);
  put(p, 7500, 101, 0, 0, 0, 0, 255);
  auto r = process_signature_image(p, 7500, 1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->width, 2u);
}

// The margin is 2 % of the box, rounded: 24 * 0.02 = 0.48 gives 0, and 25 * 0.02 = 0.5 gives 1, so
// 25 becomes 27.
TEST(SignatureExtraction, MarginFollowsTheInkBox) {
  struct Case {
    std::uint32_t bar_x, bar_width, expect_width;
  } cases[] = {
      {50, 24, 24},  // 0.48 rounds to no margin
      {50, 25, 27},  // one pixel on each side
      {0, 25, 26},   // clipped at the left edge
  };
  for (const auto& c : cases) {
    Pixels p = filled(200, 60, 255, 255, 255, 255);
    for (std::uint32_t y = 20; y < 30; ++y) {
      for (std::uint32_t x = c.bar_x; x < c.bar_x + c.bar_width; ++x) put(p, 200, x, y, 0, 0, 0, 255);
    }
    auto r = process_signature_image(p, 200, 60);
    ASSERT_TRUE(r) << c.bar_width;
    EXPECT_EQ(r->width, c.expect_width) << c.bar_x << "+" << c.bar_width;
    // The height stays 10 even where the width grows: each direction has its own margin, and 10 *
    // 0.02 = 0.2 rounds to nothing.
    EXPECT_EQ(r->height, 10u);
  }
}

// A phone photograph of a signature: paper lit unevenly (a gradient, a shadow and grain), two
// blue-black strokes drawn with a round pen.
struct Photo {
  std::uint32_t w = 480, h = 320;
  Pixels rgba;
  std::vector<std::uint8_t> ink;  // 1 where the pen touched
};

// Draws the pen strokes into the ink mask first and colours the pixels afterwards, so the mask
// records exactly where the pen went and serves as the truth for the checks.
Photo photographed_signature() {
  Photo ph;
  ph.rgba.resize(std::size_t{ph.w} * ph.h * 4);
  ph.ink.assign(std::size_t{ph.w} * ph.h, 0);
  auto stroke = [&](double cx, double cy) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        // Leaves out the four corners of the 5 x 5 square, where the sum is 8, and keeps the other
        // 21 pixels as a round tip.
        if (dx * dx + dy * dy > 5) continue;
        int x = static_cast<int>(std::lround(cx)) + dx, y = static_cast<int>(std::lround(cy)) + dy;
        if (x >= 0 && y >= 0 && x < static_cast<int>(ph.w) && y < static_cast<int>(ph.h))
          ph.ink[std::size_t(y) * ph.w + std::size_t(x)] = 1;
      }
  };
  // 2000 steps over 300 pixels move the pen 0.15 pixel at a time, so the line has no gaps.
  for (int i = 0; i <= 2000; ++i) {
    double t = i / 2000.0;
    stroke(90 + 300 * t, 160 + 40 * std::sin(t * 12.0) - 30 * t);              // the name
    stroke(150 + 60 * std::cos(t * 6.2832), 150 + 35 * std::sin(t * 6.2832));  // a loop
  }
  // The test brings its own generator so that the grain is the same everywhere. The unsigned
  // arithmetic wraps in a defined way, and the result lies between -6 and 6.
  std::uint32_t seed = 12345;
  auto grain = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 24) % 13) - 6;
  };
  for (std::uint32_t y = 0; y < ph.h; ++y)
    for (std::uint32_t x = 0; x < ph.w; ++x) {
      // The paper falls from 235 at the top left to about 140 at the bottom right, and the shadow
      // takes up to 30 more, so one fixed brightness for the whole picture would describe it
      // badly.
      double light = 235.0 - 70.0 * x / ph.w - 25.0 * y / ph.h;  // brighter at the top left
      // The phone's shadow, soft-edged, over the lower right.
      double shade = std::clamp((x - 330.0) / 90.0, 0.0, 1.0) * std::clamp((y - 170.0) / 90.0, 0.0, 1.0);
      light -= 30.0 * shade;
      int paper = static_cast<int>(light) + grain();
      std::size_t i = (std::size_t{y} * ph.w + x) * 4;
      bool pen = ph.ink[std::size_t{y} * ph.w + x];
      // The order of the grain() calls is part of the picture: a paper pixel draws one value and a
      // pen pixel three more, from left to right. Rearranging them shifts all later grain and
      // changes the hash in the last test.
      int r = pen ? 30 + grain() : paper, g = pen ? 35 + grain() : paper, b = pen ? 90 + grain() : paper - 8;
      ph.rgba[i] = static_cast<std::uint8_t>(std::clamp(r, 0, 255));
      ph.rgba[i + 1] = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
      ph.rgba[i + 2] = static_cast<std::uint8_t>(std::clamp(b, 0, 255));
      ph.rgba[i + 3] = 255;
    }
  return ph;
}

TEST(SignatureExtraction, PhotographedSignatureKeepsTheInkOnATransparentBackground) {
  Photo ph = photographed_signature();
  std::uint32_t min_x = ph.w, max_x = 0, min_y = ph.h, max_y = 0;
  for (std::uint32_t y = 0; y < ph.h; ++y)
    for (std::uint32_t x = 0; x < ph.w; ++x)
      if (ph.ink[std::size_t{y} * ph.w + x]) {
        min_x = std::min(min_x, x), max_x = std::max(max_x, x);
        min_y = std::min(min_y, y), max_y = std::max(max_y, y);
      }
  auto r = process_signature_image(ph.rgba, ph.w, ph.h);
  ASSERT_TRUE(r) << r.error().text;
  const auto& img = *r;

  // Cropped to the strokes with a 2 % margin, give or take the soft edge.
  const std::uint32_t ink_w = max_x - min_x + 1, ink_h = max_y - min_y + 1;
  // The strokes reach from x 88 to 392, which is 305 pixels. 2 % of that rounds to 6 on each side,
  // so a width of about 317 is expected.
  EXPECT_NEAR(double(img.width), ink_w + 2 * std::round(0.02 * ink_w), 4.0);
  EXPECT_NEAR(double(img.height), ink_h + 2 * std::round(0.02 * ink_h), 4.0);
  // Where the crop begins in the photo: the strokes' box less the margin.
  const std::uint32_t ox = min_x - (img.width - ink_w) / 2, oy = min_y - (img.height - ink_h) / 2;

  std::size_t ink_px = 0, ink_kept = 0, paper_px = 0, paper_clear = 0, true_ink = 0;
  for (std::uint32_t y = 0; y < img.height; ++y)
    for (std::uint32_t x = 0; x < img.width; ++x) {
      const std::uint8_t* px = &img.rgba[(std::size_t{y} * img.width + x) * 4];
      ASSERT_EQ(px[0], 16);
      ASSERT_EQ(px[1], 24);
      ASSERT_EQ(px[2], 48);
      std::uint32_t sx = ox + x, sy = oy + y;
      // ox and oy are unsigned, so a crop starting before the photo's edge would wrap to a huge
      // number; this test skips such pixels.
      if (sx >= ph.w || sy >= ph.h) continue;
      bool pen = ph.ink[std::size_t{sy} * ph.w + sx];
      true_ink += pen;
      // Far from every stroke is paper.
      bool near_ink = false;
      // Looks for ink up to 4 pixels away in each direction. Pixels near a stroke but outside it
      // belong to its soft edge and are counted neither as ink nor as paper.
      for (int dy = -4; dy <= 4 && !near_ink; ++dy)
        for (int dx = -4; dx <= 4 && !near_ink; ++dx) {
          int qx = int(sx) + dx, qy = int(sy) + dy;
          if (qx >= 0 && qy >= 0 && qx < int(ph.w) && qy < int(ph.h))
            near_ink = ph.ink[std::size_t(qy) * ph.w + std::size_t(qx)];
        }
      if (pen) {
        ++ink_px;
        ink_kept += px[3] > 128;
      } else if (!near_ink) {
        ++paper_px;
        // Paper has to be fully transparent, not just faint, or a grey veil would show around a
        // placed signature.
        paper_clear += px[3] == 0;
      }
    }
  EXPECT_GT(double(ink_kept) / ink_px, 0.95) << ink_kept << " of " << ink_px;
  EXPECT_GT(double(paper_clear) / paper_px, 0.995) << paper_clear << " of " << paper_px;
  // The share of pen pixels within the crop. The coverage may differ from it by 40 % either way,
  // since soft edges can count as ink or not.
  const double truth = double(true_ink) / (double(img.width) * img.height);
  EXPECT_GT(img.ink_coverage, 0.6 * truth);
  EXPECT_LT(img.ink_coverage, 1.4 * truth);
}

TEST(SignatureExtraction, ResultIsTheSameOnEveryBuild) {
  // The whole pipeline is single and double precision as written: a change of digits here means
  // contraction, fast-math or a changed formula.
  Photo ph = photographed_signature();
  auto r = process_signature_image(ph.rgba, ph.w, ph.h);
  ASSERT_TRUE(r);
  std::uint64_t h = 1469598103934665603ull;
  // Mixes in the bytes one after another, modulo 2^64, so both a changed value and a changed order
  // alter the result.
  for (std::uint8_t b : r->rgba) h = (h ^ b) * 1099511628211ull;
  std::uint32_t coverage_bits;
  // Compares the bits of the float, since a comparison with a tolerance would hide a change in the
  // last digit.
  std::memcpy(&coverage_bits, &r->ink_coverage, 4);
  EXPECT_EQ(h, 11422963780551409508ull) << "size " << r->width << "x" << r->height << " coverage bits "
                                        << coverage_bits;
  EXPECT_EQ(coverage_bits, 1038637580u);
}

}  // namespace
}  // namespace quorvan::host
