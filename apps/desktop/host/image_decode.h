#pragma once
// Picture decoding for image_to_pdf: the built-in decoder, which knows a format by its signature
// (BMP, GIF, JPEG, PNG, TIFF, WebP) and reads the first frame, and the fallback for the pictures it
// refuses (libheif for HEIC/HEIF/AVIF, GdkPixbuf for the rest). Both give 8-bit RGBA, rows from the
// top, and refuse a picture whose pixels would need more than the limit. Pixels are used as
// stored (no orientation tag, no colour profile). No lock, no state.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvan::host {

inline constexpr std::uint64_t kPictureDecodeLimit = 512ull << 20;  // bytes of decoded pixels

struct DecodedPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width x height x 4
};

enum class PictureFormat {
  Unknown,
  Bmp,
  Gif,
  Jpeg,
  Png,
  Tiff,
  WebP,
  // Recognised, but left to the fallback.
  Heif,
  Ico,
  Pnm,
  Qoi,
  Other,
};

// The format by the file's first bytes; the name plays no part.
PictureFormat sniff_picture_format(std::span<const std::uint8_t> bytes);
const char* picture_format_name(PictureFormat f);

// A failure is the decoder's own description (Russian, library detail appended where useful).
using DecodeResult = std::expected<DecodedPicture, std::string>;

// The built-in decoder. `limit` bounds the picture in its own pixel format (bytes per pixel as
// stored: 1 for grey, 3 for RGB, doubled for 16-bit samples...).
DecodeResult decode_picture(std::span<const std::uint8_t> bytes, std::uint64_t limit = kPictureDecodeLimit);

// The fallback decoder, with the same limit on its RGBA result, over the file's contents (read once,
// so both attempts see the same bytes).
DecodeResult decode_picture_fallback(std::span<const std::uint8_t> bytes, std::uint64_t limit = kPictureDecodeLimit);

// width x height x bytes_per_pixel when it fits 64 bits and `limit`; else none.
std::optional<std::uint64_t> checked_pixel_bytes(std::uint64_t width, std::uint64_t height,
                                                 std::uint64_t bytes_per_pixel, std::uint64_t limit);

}  // namespace quorvan::host
