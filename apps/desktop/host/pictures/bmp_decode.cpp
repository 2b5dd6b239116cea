/*
 * Turns an uncompressed or bit-mask BMP into top-down RGBA: the header gives size, depth and
 * masks, a palette is loaded for depths up to 8, then each row is unpacked by depth. Header fields
 * and masked pixels are little-endian and go through le32 and le16, which check no bounds
 * themselves, so their callers depend on the size checks made earlier. The limit and the extent of
 * the pixel data are settled before the output is allocated; inside the pixel loop only the
 * palette index can still cause a refusal.
 */
#include "apps/desktop/host/pictures/decoders.h"

#include <algorithm>
#include <array>

#include "apps/desktop/host/pictures/decode_support.h"

namespace quorvan::host::pictures {

namespace {

// The top byte is widened before its shift, because a promoted int shifted by 24 could run into
// the sign bit.
std::uint32_t le32(Bytes b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::uint16_t le16(Bytes b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

// One channel through its bit mask, scaled to 0..255.
std::uint8_t masked(std::uint32_t v, std::uint32_t mask) {
  if (!mask) return 0;
  int shift = __builtin_ctz(mask);
  std::uint32_t bits = mask >> shift;
  // 64 bits, since a wide mask's value times 255 would not fit in 32. Adding half the divisor
  // rounds to nearest: mask 0x03E0 gives bits = 31, and a field of 16 becomes (4080 + 15) / 31 =
  // 132.
  std::uint64_t x = (v & mask) >> shift;
  return static_cast<std::uint8_t>((x * 255 + bits / 2) / bits);
}

}  // namespace

DecodeResult decode_bmp(Bytes b, std::uint64_t limit) {
  auto bad = [](const char* why) { return refuse(base::fill("BMP: {}", why)); };
  if (b.size() < 26) return bad("файл короче заголовка");
  const std::uint32_t data_at = le32(b, 10), hsize = le32(b, 14);
  // The sum is taken in 64 bits so that a huge hsize cannot wrap round and pass.
  if (hsize < 12 || 14 + std::uint64_t{hsize} > b.size()) return bad("заголовок повреждён");
  std::int64_t width = 0, height = 0;
  std::uint16_t bpp = 0;
  std::uint32_t compression = 0, colors = 0;
  if (hsize == 12) {
    width = le16(b, 18);
    height = static_cast<std::int16_t>(le16(b, 20));
    bpp = le16(b, 24);
  } else {
    if (hsize < 40) return bad("заголовок повреждён");
    width = static_cast<std::int32_t>(le32(b, 18));
    height = static_cast<std::int32_t>(le32(b, 22));
    bpp = le16(b, 28);
    compression = le32(b, 30);
    colors = le32(b, 46);
  }
  const bool top_down = height < 0;
  // height is 64-bit, so even the lowest 32-bit value can be negated.
  if (top_down) height = -height;
  if (width <= 0 || height <= 0) return refuse(kEmptySizeText);
  const std::uint64_t w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);

  std::uint32_t rmask = 0, gmask = 0, bmask = 0, amask = 0;
  if (compression == 3 || compression == 6) {        // BI_BITFIELDS, BI_ALPHABITFIELDS
    std::size_t at = hsize >= 52 ? 54 : 14 + hsize;  // masks in the header, or just after it
    if (at + 12 > b.size()) return bad("маски цветов за концом файла");
    rmask = le32(b, at), gmask = le32(b, at + 4), bmask = le32(b, at + 8);
    // If no fourth mask is read, amask stays 0 and the picture comes out opaque.
    if ((hsize >= 56 || compression == 6) && at + 16 <= b.size()) amask = le32(b, at + 12);
    if (bpp != 16 && bpp != 32) return bad("маски цветов при такой глубине цвета");
  } else if (compression != 0) {
    return bad("сжатые BMP здесь не читаются");
  } else if (bpp == 16) {
    rmask = 0x7C00, gmask = 0x03E0, bmask = 0x001F;
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return bad("неизвестная глубина цвета");

  std::vector<std::array<std::uint8_t, 3>> palette;
  if (bpp <= 8) {
    const std::uint32_t entry = hsize == 12 ? 3 : 4;
    // A header may declare fewer colours than the depth can address, which is why the pixel loop
    // still compares each index with the palette's size.
    std::uint64_t count = colors ? colors : (1u << bpp);
    count = std::min<std::uint64_t>(count, 256);
    const std::uint64_t at = 14 + std::uint64_t{hsize};
    if (at + count * entry > b.size()) return bad("палитра за концом файла");
    for (std::uint64_t i = 0; i < count; ++i) {
      std::size_t p = at + i * entry;
      palette.push_back({b[p + 2], b[p + 1], b[p]});
    }
  }
  const bool alpha = amask != 0;
  auto size = rgba_size(w, h, alpha ? 4 : 3, limit);
  if (!size) return std::unexpected(size.error());
  std::uint64_t row_bits = 0, stride = 0, need = 0;
  if (__builtin_mul_overflow(w, std::uint64_t{bpp}, &row_bits)) return too_large(limit);
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, so (120 + 31) / 32 = 4 words, or
  // 16 bytes.
  stride = ((row_bits + 31) / 32) * 4;
  // data_at is compared first so that the subtraction cannot wrap. The row reads below have no
  // bounds checks and rely on this one.
  if (__builtin_mul_overflow(stride, h, &need) || data_at > b.size() || need > b.size() - data_at) {
    return bad("данные точек за концом файла");
  }
  DecodedPicture pic{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), std::vector<std::uint8_t>(*size)};
  for (std::uint64_t y = 0; y < h; ++y) {
    const std::uint8_t* row = b.data() + data_at + (top_down ? y : h - 1 - y) * stride;
    std::uint8_t* out = pic.rgba.data() + y * w * 4;
    for (std::uint64_t x = 0; x < w; ++x, out += 4) {
      out[3] = 255;
      if (bpp <= 8) {
        std::uint64_t bit = x * bpp;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 gives bit 8, so byte 1
        // shifted by 4; x = 3 gives bit 12, so byte 1 shifted by 0.
        unsigned idx = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        if (idx >= palette.size()) return bad("номер цвета вне палитры");
        out[0] = palette[idx][0], out[1] = palette[idx][1], out[2] = palette[idx][2];
      } else if (bpp == 24) {
        out[0] = row[x * 3 + 2], out[1] = row[x * 3 + 1], out[2] = row[x * 3];
      } else if (bpp == 32 && !rmask) {
        // Without a red mask the bytes are taken as blue, green, red; the fourth is ignored and
        // alpha stays 255.
        out[0] = row[x * 4 + 2], out[1] = row[x * 4 + 1], out[2] = row[x * 4];
      } else {
        std::uint32_t v = bpp == 16 ? le16(Bytes(row, stride), x * 2) : le32(Bytes(row, stride), x * 4);
        out[0] = masked(v, rmask), out[1] = masked(v, gmask), out[2] = masked(v, bmask);
        if (alpha) out[3] = masked(v, amask);
      }
    }
  }
  return pic;
}

}  // namespace quorvan::host::pictures
