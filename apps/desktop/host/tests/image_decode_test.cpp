/*
 * Checks decode_picture and decode_picture_fallback against pictures whose pixels are known
 * beforehand. A reference picture is computed in memory, written as PAM, turned into the format
 * under test by the convert tool, decoded, and compared channel by channel within a tolerance.
 * Hand-built bytes cover a top-down BMP, unreadable signatures and headers announcing huge sizes.
 * Tests that need convert skip without it; the oversize test checks its hand-built headers before
 * that point. The tests share nothing but the constant size and the format table, so their order
 * does not matter.
 */
#include "apps/desktop/host/image_decode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/kit/testkit.h"

namespace quorvan::host {
namespace {

namespace fs = std::filesystem;
using testkit::TempDir;

// The size is bounded by the gradients in reference: 39 * 6 = 234 and 29 * 8 = 232 still fit a
// byte, and a larger picture would wrap.
constexpr std::uint32_t kW = 40, kH = 30;

// The reference picture: gradients, two halves of different blue, and (for `cut`) a transparent
// lower-left corner with everything else opaque.
std::vector<std::uint8_t> reference(bool cut) {
  std::vector<std::uint8_t> p;
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x) {
      p.push_back(static_cast<std::uint8_t>(x * 6));
      p.push_back(static_cast<std::uint8_t>(y * 8));
      p.push_back(x < 20 ? 200 : 30);
      // The clear corner is x 0 to 9, y 20 to 29. The format test probes the pixel at x 2, y 25,
      // which lies inside it.
      p.push_back(cut && x < 10 && y >= 20 ? 0 : 255);
    }
  return p;
}

// PAM is a short text header followed by the raw RGBA bytes, so nothing is lost before convert
// runs. The header states kW x kH, so rgba must hold exactly that many pixels.
fs::path write_pam(const fs::path& dir, const std::string& name, const std::vector<std::uint8_t>& rgba) {
  std::string text = "P7\nWIDTH " + std::to_string(kW) + "\nHEIGHT " + std::to_string(kH) +
                     "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  text.append(rgba.begin(), rgba.end());
  testkit::write_file(dir / name, text);
  return dir / name;
}

std::vector<std::uint8_t> file_bytes(const fs::path& p) {
  std::string s = testkit::read_file(p);
  return {s.begin(), s.end()};
}

// Largest channel difference; transparent pixels compare by alpha alone.
int max_difference(const DecodedPicture& got, const std::vector<std::uint8_t>& want) {
  int worst = 0;
  // The loop runs over want, so got must hold at least as many bytes.
  for (std::size_t i = 0; i < want.size(); i += 4) {
    int da = std::abs(int(got.rgba[i + 3]) - int(want[i + 3]));
    worst = std::max(worst, da);
    // Colour under zero alpha is invisible and a format may drop it. The alpha difference has
    // already been counted, so a pixel that wrongly became opaque still shows up as 255.
    if (want[i + 3] == 0) continue;
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(got.rgba[i + c]) - int(want[i + c])));
  }
  return worst;
}

// A tolerance of 255 switches the pixel comparison off, since no channel can differ by more; size
// and the alpha probe are still checked.
struct FormatCase {
  const char* label;
  const char* convert_args;  // between the source and the output
  const char* out;           // the output's name (a prefix such as BMP3: picks the coder)
  bool cut;                  // source with transparency
  bool built_in;             // read by the first decoder (else by the fallback)
  int tolerance;
};

// Lossless rows allow no difference, 16-bit rows allow 1 for scaling down to 8 bits, and palette
// and lossy rows allow more. Rows with built_in false must fail in the first decoder and succeed
// in the fallback.
const FormatCase kFormats[] = {
    {"png rgba", "", "a.png", true, true, 0},
    {"png rgba 16-bit", "-depth 16", "PNG64:b.png", true, true, 1},
    {"png grey", "-colorspace Gray", "PNG8:c.png", false, true, 255},  // grey: only size and alpha
    {"png palette", "", "PNG8:d.png", true, true, 48},
    {"png interlaced", "-interlace PNG", "e.png", true, true, 0},
    {"jpeg", "-quality 95", "f.jpg", false, true, 24},
    {"jpeg progressive", "-quality 95 -interlace JPEG", "g.jpg", false, true, 24},
    {"jpeg cmyk", "-quality 95 -colorspace CMYK", "h.jpg", false, true, 48},
    {"gif", "", "i.gif", true, true, 48},
    {"bmp 24-bit", "", "BMP3:j.bmp", false, true, 0},
    {"bmp 32-bit with alpha", "", "BMP:k.bmp", true, true, 0},
    {"bmp 8-bit palette", "-type Palette -compress None", "BMP3:l.bmp", false, true, 48},
    {"bmp rle", "-type Palette -colors 16 -compress RLE", "BMP3:m.bmp", false, false, 255},
    {"tiff lzw", "-compress LZW", "n.tiff", true, true, 0},
    {"tiff 16-bit", "-depth 16", "o.tiff", true, true, 1},
    {"webp lossy", "-quality 95", "p.webp", false, true, 48},
    {"webp lossless", "-define webp:lossless=true", "q.webp", true, true, 0},
    {"heic", "-quality 95", "r.heic", false, false, 48},
    {"pnm", "", "s.ppm", false, false, 0},
};

TEST(ImageDecode, EveryFormatDecodesToThePicture) {
  if (!testkit::tool_available("convert")) GTEST_SKIP() << "convert is not installed";
  TempDir t;
  fs::path opaque = write_pam(t.path(), "opaque.pam", reference(false));
  fs::path cut = write_pam(t.path(), "cut.pam", reference(true));
  for (const auto& c : kFormats) {
    std::string out = c.out;
    // "PNG64:b.png" gives the file name b.png. The prefix is put back in front of the full path in
    // the command, where convert expects it.
    std::string name = out.substr(out.find(':') == std::string::npos ? 0 : out.find(':') + 1);
    auto r = testkit::run_tool("convert " + testkit::quote(c.cut ? cut : opaque) + " " + c.convert_args + " " +
                               testkit::quote(out.find(':') == std::string::npos
                                                  ? (t / name).string()
                                                  : out.substr(0, out.find(':') + 1) + (t / name).string()) +
                               " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << c.label << ": " << r.out;
    auto bytes = file_bytes(t / name);
    auto first = decode_picture(bytes);
    DecodeResult got = first;
    if (c.built_in) {
      ASSERT_TRUE(first) << c.label << ": " << first.error();
    } else {
      // The first decoder must really refuse the format; if it learns to read one, its row has to
      // change to built_in true.
      ASSERT_FALSE(first) << c.label;
      got = decode_picture_fallback(bytes);
      ASSERT_TRUE(got) << c.label << ": " << got.error();
    }
    ASSERT_EQ(got->width, kW) << c.label;
    ASSERT_EQ(got->height, kH) << c.label;
    // Asserted before the comparison below, which indexes the decoded pixels by the reference's
    // length.
    ASSERT_EQ(got->rgba.size(), std::size_t{kW} * kH * 4) << c.label;
    if (c.tolerance < 255) {
      EXPECT_LE(max_difference(*got, reference(c.cut)), c.tolerance) << c.label;
    }
    // The corner's transparency survives wherever the format has any.
    EXPECT_EQ(got->rgba[(25 * kW + 2) * 4 + 3], c.cut ? 0 : 255) << c.label;
  }
}

TEST(ImageDecode, FirstFrameOfAnimations) {
  if (!testkit::tool_available("convert")) GTEST_SKIP() << "convert is not installed";
  TempDir t;
  auto first = reference(true);
  auto second = reference(false);
  // Alpha is inverted too, so the second frame is fully transparent. A decoder returning it would
  // miss the first frame's opaque pixels by 255, far over the 48 allowed for the GIF palette.
  for (auto& v : second) v = static_cast<std::uint8_t>(255 - v);
  fs::path a = write_pam(t.path(), "a.pam", first), b = write_pam(t.path(), "b.pam", second);
  for (const char* out : {"anim.gif", "anim.webp"}) {
    auto r = testkit::run_tool("convert -delay 10 " + testkit::quote(a) + " " + testkit::quote(b) +
                               " -loop 0 -define webp:lossless=true " + testkit::quote(t / out) + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    auto got = decode_picture(file_bytes(t / out));
    ASSERT_TRUE(got) << out << ": " << got.error();
    ASSERT_EQ(got->width, kW);
    EXPECT_LE(max_difference(*got, first), 48) << out;
  }
}

TEST(ImageDecode, FormatComesFromTheSignatureNotTheName) {
  if (!testkit::tool_available("convert")) GTEST_SKIP() << "convert is not installed";
  TempDir t;
  fs::path src = write_pam(t.path(), "src.pam", reference(true));
  // The PNG: prefix makes convert write PNG data although the name ends in .bmp.
  ASSERT_EQ(testkit::run_tool("convert " + testkit::quote(src) + " PNG:" + (t / "named.bmp").string()).exit_code, 0);
  auto bytes = file_bytes(t / "named.bmp");
  EXPECT_EQ(sniff_picture_format(bytes), PictureFormat::Png);
  auto got = decode_picture(bytes);
  ASSERT_TRUE(got);
  EXPECT_EQ(max_difference(*got, reference(true)), 0);
}

// A hand-written 24-bit BMP stored top-down (negative height), rows padded to 4 bytes.
TEST(ImageDecode, TopDownBmp) {
  std::vector<std::uint8_t> b = {'B', 'M', 0, 0, 0, 0, 0, 0,    0,    0,    54,   0, 0, 0,  40,
                                 0,   0,   0, 3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 24, 0};
  // Fills the rest of the 54-byte header with zeros, which also says "no compression". The pixel
  // offset stored above is 54, so the rows must be appended right here. The height bytes FE FF FF
  // FF are -2.
  b.resize(54, 0);
  // Row 0 (top): red, green, blue; row 1: white, black, grey. BGR order, 3 bytes padding.
  std::vector<std::uint8_t> rows = {0,   0,   255, 0, 255, 0, 255, 0,   0,   0, 0, 0,
                                    255, 255, 255, 0, 0,   0, 128, 128, 128, 0, 0, 0};
  // A row of three pixels takes 9 bytes and is padded to 12, so a decoder that ignored the padding
  // would shift the second row.
  b.insert(b.end(), rows.begin(), rows.end());
  auto got = decode_picture(b);
  ASSERT_TRUE(got) << got.error();
  // Expected in RGB order with the first stored row on top, and with alpha 255, as a 24-bit BMP
  // carries none.
  EXPECT_EQ(got->rgba, (std::vector<std::uint8_t>{255, 0,   0,   255, 0, 255, 0, 255, 0,   0,   255, 255,
                                                  255, 255, 255, 255, 0, 0,   0, 255, 128, 128, 128, 255}));
}

TEST(ImageDecode, CorruptAndUnknownPicturesAreRefused) {
  if (!testkit::tool_available("convert")) GTEST_SKIP() << "convert is not installed";
  TempDir t;
  fs::path src = write_pam(t.path(), "src.pam", reference(true));
  for (const char* out : {"x.png", "x.gif", "x.tiff", "x.webp"}) {
    ASSERT_EQ(testkit::run_tool("convert " + testkit::quote(src) + " " + testkit::quote(t / out)).exit_code, 0);
    auto bytes = file_bytes(t / out);
    // Half a file keeps its signature, so the format is recognised and the failure must come from
    // the missing data.
    bytes.resize(bytes.size() / 2);
    auto got = decode_picture(bytes);
    EXPECT_FALSE(got) << out;
  }
  // ICO, PNM and HEIF are recognised by signature and refused by name, unlike bytes that match
  // nothing. Strings with zero bytes need an explicit length; "BM\0\0" has none, so just the two
  // letters arrive, still too few for a header. The HEIF literal is split because the f of ftyp
  // would otherwise be read as another hex digit of \x18.
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"hello, world", "формат картинки не распознан"},
      {"", "формат картинки не распознан"},
      {std::string("\0\0\1\0\1\0", 6), "формат ICO здесь не читается"},
      {"P6\n1 1\n255\n\1\2\3", "формат PNM здесь не читается"},
      {std::string("\0\0\0\x18"
                   "ftypheic\0\0\0\0",
                   16),
       "формат HEIF здесь не читается"},
      {"BM\0\0", "BMP: файл короче заголовка"},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> b(c.bytes.begin(), c.bytes.end());
    auto got = decode_picture(b);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error(), c.text);
  }
}

// Headers that promise more pixels than the limit, or than 64 bits hold: refused before anything
// of that size is allocated.
TEST(ImageDecode, OversizePicturesAreRefused) {
  // Writes a header with any width and height, lowest byte first, in a file of 64 bytes: the
  // announced size has no pixels behind it, so the refusal must come from the header.
  auto bmp = [](std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
    for (std::uint32_t v : {w, h})
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    b.insert(b.end(), {1, 0, 24, 0});
    b.resize(64, 0);
    return b;
  };
  const std::string too_big = "картинка слишком велика: ей нужно больше 512 МиБ";
  // At three bytes per pixel this is about 1.4e19 bytes, beyond a signed 64-bit number; a wrapped
  // product could slip under the limit.
  EXPECT_EQ(decode_picture(bmp(0x7FFFFFFF, 0x7FFFFFFF)).error(), too_big);
  EXPECT_EQ(decode_picture(bmp(20000, 10000)).error(), too_big);  // 600 MB as RGB
  // PNG header 30000 x 30000 RGBA (3.6 GB) with a valid CRC.
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G',  '\r', '\n', 0x1a, '\n', 0,    0, 0, 13, 'I', 'H', 'D',
                                   'R',  0,   0,   0x75, 0x30, 0,    0,    0x75, 0x30, 8, 6, 0,  0,   0};
  // PNG's CRC-32 covers the chunk type and its data, not the length, so it starts at byte 12,
  // after 8 bytes of signature and 4 of length. With a wrong CRC the header could be refused for
  // that instead of its size.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 12; i < png.size(); ++i) {
    crc ^= png[i];
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  crc ^= 0xFFFFFFFFu;
  // PNG stores numbers highest byte first, the reverse of the BMP helper above.
  for (int i = 3; i >= 0; --i) png.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  EXPECT_EQ(decode_picture(png).error(), too_big);

  // Every decoder applies the limit in its own pixel format; the fallback applies it to RGBA.
  if (!testkit::tool_available("convert")) GTEST_SKIP() << "convert is not installed";
  TempDir t;
  fs::path src = write_pam(t.path(), "src.pam", reference(true));
  for (const char* out : {"a.png", "a.jpg", "a.gif", "a.bmp", "a.tiff", "a.webp", "a.heic", "a.ppm"}) {
    ASSERT_EQ(testkit::run_tool("convert " + testkit::quote(src) + " " + testkit::quote(t / out)).exit_code, 0);
    auto bytes = file_bytes(t / out);
    // One of the decoders must read the file under the default limit, so that the failures below
    // can be put down to the small limit.
    ASSERT_TRUE(decode_picture(bytes) || decode_picture_fallback(bytes)) << out;
    // The limit of 1000 bytes is shown in whole MiB, hence 0. The 40 x 30 picture needs 3600 bytes
    // even as RGB.
    const std::string small = "картинка слишком велика: ей нужно больше 0 МиБ";
    auto first = decode_picture(bytes, 1000);
    ASSERT_FALSE(first) << out;
    // The first decoder turns HEIF and PNM away by format, so their message is not about size.
    if (std::string(out) != "a.heic" && std::string(out) != "a.ppm") {
      EXPECT_EQ(first.error(), small) << out;
    }
    if (!decode_picture_fallback(bytes)) continue;  // GdkPixbuf here has no loader for it
    auto fallback = decode_picture_fallback(bytes, 1000);
    ASSERT_FALSE(fallback) << out;
    EXPECT_EQ(fallback.error(), small) << out;
  }
}

}  // namespace
}  // namespace quorvan::host
