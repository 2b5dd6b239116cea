/*
 * Turns RGBA pixels into a cropped signature image by one of two routes. process_signature_image
 * checks the size, tries cut_out_transparent first, and falls back to extract_ink when that
 * refuses a picture with something visible in it. The ink route estimates paper brightness,
 * divides it out, thresholds each pixel against its neighbourhood, removes specks and crops with a
 * margin. Both routes use kEdgeAlpha to decide which pixels count as content.
 */
#include "apps/desktop/host/signature_extraction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace quorvan::host {

using core::CoreError;
using core::fail;
using core::SignatureImage;

std::uint32_t nearest_u32(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  float r = std::round(v);
  // Tested before the cast, because converting a float outside the target's range is undefined in
  // C++.
  if (r >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

namespace {

// In 8-bit alpha the lowest value that reaches this is 39: 38 / 255 is about 0.149, 39 / 255 about
// 0.153.
constexpr float kEdgeAlpha = 0.15f;

// Largest value in the window [i - r, i + r] for every i: a monotonic queue of indices whose values
// decrease from front to back, so each index enters and leaves once.
void sliding_max(const float* in, std::size_t stride, std::size_t len, std::size_t r, float* out,
                 std::size_t out_stride, std::vector<std::size_t>& queue) {
  queue.resize(len);
  std::size_t head = 0, tail = 0;
  // Drops queued values no larger than the new one: they leave the window before it does, so they
  // cannot be its maximum again.
  auto push = [&](std::size_t idx) {
    float v = in[idx * stride];
    while (tail > head && in[queue[tail - 1] * stride] <= v) --tail;
    queue[tail++] = idx;
  };
  for (std::size_t i = 0; i < std::min(len, r + 1); ++i) push(i);
  for (std::size_t x = 0; x < len; ++x) {
    while (queue[head] + r < x) ++head;
    // The front is the window's maximum once expired indices are skipped. For 5 1 2 0 and r = 1
    // the output is 5 5 2 2.
    out[x * out_stride] = in[queue[head] * stride];
    if (x + r + 1 < len) push(x + r + 1);
  }
}

}  // namespace

core::Result<SignatureImage> process_signature_image(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                     std::uint32_t height) {
  if (width == 0 || height == 0) return fail(CoreError::malformed(kEmptySignatureText));
  std::uint64_t need = 0;
  // Two 32-bit sides multiply without overflow, but the factor 4 can pass 64 bits, and a wrapped
  // count would let a short buffer through.
  if (__builtin_mul_overflow(std::uint64_t{width}, std::uint64_t{height}, &need) ||
      __builtin_mul_overflow(need, std::uint64_t{4}, &need) || rgba.size() < need) {
    return fail(CoreError::malformed(kShortSignatureBufferText));
  }
  auto cut = cut_out_transparent(rgba, width, height);
  if (cut) return cut;
  // Visits the alpha bytes alone. A picture whose highest alpha is 20 has nothing to cut out (20 /
  // 255 is about 0.08) yet still goes to the ink extraction.
  for (std::uint64_t i = 3; i < need; i += 4) {
    if (rgba[i] > 8) return extract_ink(rgba, width, height);
  }
  return fail(cut.error());
}

core::Result<SignatureImage> cut_out_transparent(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                 std::uint32_t height) {
  const std::uint64_t n = std::uint64_t{width} * height;
  std::uint64_t opaque = 0;
  std::uint32_t min_x = width, max_x = 0, min_y = height, max_y = 0;
  bool any = false;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = rgba.data() + std::uint64_t{y} * width * 4;
    for (std::uint32_t x = 0; x < width; ++x) {
      float a = static_cast<float>(row[4 * std::uint64_t{x} + 3]) / 255.0f;
      if (a > 0.99f) ++opaque;
      if (a >= kEdgeAlpha) {
        any = true;
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
      }
    }
  }
  // n pixels lie in memory as 4n bytes, so n is far below 2^57 and the products fit 64 bits.
  if (opaque * 100 >= n * 99) {
    // With 1000 pixels, 990 opaque ones (alpha 253 or more) are refused and 989 go on.
    return fail(CoreError::no_transparency(kNoTransparentBackgroundText));
  }
  // Must precede the crop: with no visible pixel the bounds still hold their inverted starting
  // values, and the size would wrap.
  if (!any) return fail(CoreError::no_transparency(kFullyTransparentText));
  SignatureImage img;
  img.width = max_x - min_x + 1;
  img.height = max_y - min_y + 1;
  img.rgba.resize(std::uint64_t{img.width} * img.height * 4);
  std::uint64_t solid = 0;
  for (std::uint32_t y = 0; y < img.height; ++y) {
    const std::uint8_t* src = rgba.data() + (std::uint64_t{min_y + y} * width + min_x) * 4;
    std::uint8_t* dst = img.rgba.data() + std::uint64_t{y} * img.width * 4;
    std::copy(src, src + std::uint64_t{img.width} * 4, dst);
    for (std::uint32_t x = 0; x < img.width; ++x) {
      if (dst[4 * std::uint64_t{x} + 3] > 128) ++solid;
    }
  }
  img.ink_coverage = static_cast<float>(solid) / static_cast<float>(std::uint64_t{img.width} * img.height);
  return img;
}

core::Result<SignatureImage> extract_ink(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                         std::uint32_t height) {
  const std::size_t W = width, H = height, N = W * H;
  const float m = static_cast<float>(std::min(width, height));

  std::vector<float> lum(N);
  for (std::size_t i = 0; i < N; ++i) {
    float r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2];
    lum[i] = ((0.2126f * r + 0.7152f * g) + 0.0722f * b) / 255.0f;
  }

  // Paper brightness: the maximum over a square around each pixel, rows then columns.
  const std::size_t r = std::max<std::uint32_t>(1, nearest_u32(0.12f * m));
  // A square maximum splits into a row pass and a column pass, so the cost does not grow with r.
  // For 1000 x 400 pixels r is 48, a square of 97.
  std::vector<float> row_max(N), background(N);
  std::vector<std::size_t> queue;
  for (std::size_t y = 0; y < H; ++y) sliding_max(&lum[y * W], 1, W, r, &row_max[y * W], 1, queue);
  for (std::size_t x = 0; x < W; ++x) sliding_max(&row_max[x], W, H, r, &background[x], W, queue);
  row_max = {};

  std::vector<float>& norm = background;  // reused in place
  // Evens out shading: 0.3 on paper of 0.6 and 0.4 on paper of 0.8 both become 0.5. The floor
  // prevents division by zero in black areas.
  for (std::size_t i = 0; i < N; ++i) norm[i] = std::min(lum[i] / std::max(background[i], 0.001f), 1.0f);
  lum = {};

  const std::size_t s = std::max<std::uint32_t>(1, nearest_u32(0.05f * m));
  const std::size_t IW = W + 1;
  // Summed-area tables with an extra zero row and column, so a window touching the top or left
  // edge needs no special case.
  std::vector<double> sum(IW * (H + 1), 0.0), sum2(IW * (H + 1), 0.0);
  for (std::size_t y = 0; y < H; ++y) {
    double row = 0.0, row2 = 0.0;
    for (std::size_t x = 0; x < W; ++x) {
      double v = norm[y * W + x];
      row += v;
      row2 += v * v;
      sum[(y + 1) * IW + x + 1] = sum[y * IW + x + 1] + row;
      sum2[(y + 1) * IW + x + 1] = sum2[y * IW + x + 1] + row2;
    }
  }

  const double k = static_cast<double>(0.2f);
  const double q = static_cast<double>(0.35f);
  std::vector<float> alpha(N);
  for (std::size_t y = 0; y < H; ++y) {
    // Windows are half-open and clipped at the borders; the divisor c shrinks with them.
    const std::size_t y0 = y >= s ? y - s : 0, y1 = std::min(y + s + 1, H);
    for (std::size_t x = 0; x < W; ++x) {
      const std::size_t x0 = x >= s ? x - s : 0, x1 = std::min(x + s + 1, W);
      const double c = static_cast<double>((x1 - x0) * (y1 - y0));
      auto window = [&](const std::vector<double>& I) {
        return ((I[y1 * IW + x1] - I[y1 * IW + x0]) - I[y0 * IW + x1]) + I[y0 * IW + x0];
      };
      const double mean = window(sum) / c;
      // Rounding can push the variance slightly below zero, and its square root would be NaN.
      const double dev = std::sqrt(std::max(window(sum2) / c - mean * mean, 0.0));
      // Flat paper (mean 1, dev 0) gives a threshold of about 0.8 and d of about 0.28, so hi is
      // 0.96 and lo about 0.52. A pixel at 1 then gets alpha 0, one at 0.5 full alpha, and those
      // between a smooth ramp.
      const double t_sauvola = ((2.0 * dev - 1.0) * k + 1.0) * mean;
      const double d = std::max(t_sauvola * q, 0.0001);
      const double hi = std::min(t_sauvola + d, 0.96);
      // Keeps lo below hi even after the cap, so the division that follows has a positive divisor.
      const double lo = std::min(t_sauvola - d, hi - 0.0001);
      const double t = std::clamp((hi - static_cast<double>(norm[y * W + x])) / (hi - lo), 0.0, 1.0);
      const double u = (3.0 - 2.0 * t) * (t * t);
      const float a = static_cast<float>(u);
      // Removes faint haze and stretches the rest back to the full range: 0.12 becomes 0, 0.56
      // about 0.5.
      alpha[y * W + x] = a <= 0.12f ? 0.0f : std::min((a - 0.12f) / 0.88f, 1.0f);
    }
  }
  sum = {};
  sum2 = {};
  norm = {};

  // Specks: 4-connected groups of visible pixels smaller than g lose their alpha.
  const std::uint32_t g = std::max<std::uint32_t>(1, nearest_u32(static_cast<float>(N) * 0.0002f));
  // With g = 1 no group could be too small. At 1000 x 400 pixels g is 80.
  if (g >= 2) {
    std::vector<std::uint8_t> visited(N, 0);
    std::vector<std::size_t> stack, group;
    for (std::size_t start = 0; start < N; ++start) {
      if (visited[start] || alpha[start] < kEdgeAlpha) continue;
      group.clear();
      stack.assign(1, start);
      // Marked when stacked, not when popped, so no pixel enters the stack twice.
      visited[start] = 1;
      while (!stack.empty()) {
        std::size_t p = stack.back();
        stack.pop_back();
        group.push_back(p);
        const std::size_t px = p % W, py = p / W;
        auto visit = [&](std::size_t q2) {
          if (!visited[q2] && alpha[q2] >= kEdgeAlpha) {
            visited[q2] = 1;
            stack.push_back(q2);
          }
        };
        // The column tests keep p - 1 and p + 1 from running into the neighbouring row.
        if (px > 0) visit(p - 1);
        if (py > 0) visit(p - W);
        if (px + 1 < W) visit(p + 1);
        if (py + 1 < H) visit(p + W);
      }
      if (group.size() < g) {
        for (std::size_t p : group) alpha[p] = 0.0f;
      }
    }
  }

  std::size_t min_x = W, max_x = 0, min_y = H, max_y = 0;
  bool any = false;
  for (std::size_t y = 0; y < H; ++y) {
    for (std::size_t x = 0; x < W; ++x) {
      if (alpha[y * W + x] >= kEdgeAlpha) {
        any = true;
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
      }
    }
  }
  if (!any) return fail(CoreError::malformed(kNoInkText));

  // An ink box 200 pixels wide gets a margin of 4 on each side, cut off at the picture's edges.
  const std::size_t mx = nearest_u32(0.02f * static_cast<float>(max_x - min_x + 1));
  const std::size_t my = nearest_u32(0.02f * static_cast<float>(max_y - min_y + 1));
  const std::size_t cx0 = min_x >= mx ? min_x - mx : 0, cx1 = std::min(max_x + mx + 1, W);
  const std::size_t cy0 = min_y >= my ? min_y - my : 0, cy1 = std::min(max_y + my + 1, H);

  SignatureImage img;
  img.width = static_cast<std::uint32_t>(cx1 - cx0);
  img.height = static_cast<std::uint32_t>(cy1 - cy0);
  img.rgba.resize(std::size_t{img.width} * img.height * 4);
  std::size_t solid = 0;
  std::uint8_t* out = img.rgba.data();
  for (std::size_t y = cy0; y < cy1; ++y) {
    for (std::size_t x = cx0; x < cx1; ++x) {
      const float v = std::clamp(alpha[y * W + x], 0.0f, 1.0f);
      if (v > 0.5f) ++solid;
      *out++ = kInkR;
      *out++ = kInkG;
      *out++ = kInkB;
      *out++ = static_cast<std::uint8_t>(std::min<std::uint32_t>(nearest_u32(v * 255.0f), 255));
    }
  }
  img.ink_coverage = static_cast<float>(solid) / static_cast<float>(std::size_t{img.width} * img.height);
  return img;
}

}  // namespace quorvan::host
