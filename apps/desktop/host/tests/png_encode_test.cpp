// Renders answered as PNG: the picture decodes to the very pixels of the raw answer, an opaque one without
// its alpha channel and one with see-through pixels with it.

#include "apps/desktop/host/png_encode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "apps/desktop/host/image_decode.h"

namespace quorvan::host {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The IHDR colour type: 2 for RGB, 6 for RGBA.
int colour_type(const std::string& png) { return static_cast<unsigned char>(png.at(25)); }

TEST(PngEncode, DecodesToTheSamePixels) {
  struct Case {
    const char* name;
    std::uint8_t alpha;
    int colour;
  } cases[] = {{"opaque", 0xFF, 2}, {"see-through pixels", 0x40, 6}};
  for (const auto& c : cases) {
    const std::uint32_t width = 37, height = 5;
    std::vector<std::uint8_t> rgba(width * height * 4, 0xFF);
    for (std::uint32_t i = 0; i < width * height; ++i) {
      rgba[i * 4] = static_cast<std::uint8_t>(i * 7);
      rgba[i * 4 + 1] = static_cast<std::uint8_t>(i * 13);
      rgba[i * 4 + 2] = static_cast<std::uint8_t>(255 - i);
    }
    rgba[4 * 40 + 3] = c.alpha;
    auto png = png_of_rgba(rgba.data(), width, height);
    ASSERT_TRUE(png) << c.name << ": " << png.error();
    EXPECT_EQ(sniff_picture_format(bytes_of(*png)), PictureFormat::Png) << c.name;
    EXPECT_EQ(colour_type(*png), c.colour) << c.name;
    auto decoded = decode_picture(bytes_of(*png));
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
    EXPECT_EQ(decoded->width, width) << c.name;
    EXPECT_EQ(decoded->height, height) << c.name;
    EXPECT_EQ(decoded->rgba, rgba) << c.name;
  }
}

}  // namespace
}  // namespace quorvan::host
