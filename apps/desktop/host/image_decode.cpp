/*
 * Chooses a picture decoder from the leading bytes and passes it the whole buffer with the pixel
 * limit. The sniffed format drives both the dispatch and the wording of a refusal, so a format
 * that is recognised but has no decoder here is refused by name. The fallback entry makes its own
 * choice between two decoders and does not consult the sniffed format, so it can be tried on the
 * same bytes after a refusal.
 */
#include "apps/desktop/host/image_decode.h"

#include "apps/desktop/host/pictures/decode_support.h"
#include "apps/desktop/host/pictures/decoders.h"
#include "base/text/text_format.h"

namespace quorvan::host {

namespace {

using pictures::Bytes;
using pictures::refuse;
using pictures::starts_with;

constexpr const char* kUnreadFormatText = "формат {} здесь не читается";

}  // namespace

// Each multiplication is checked before its product is used, so a wrapped result can't pass as a
// small one. A 4 x 3 picture at 4 bytes per pixel gives 48, which is accepted at a limit of 48 and
// refused at 47. A zero side gives 0, not none.
std::optional<std::uint64_t> checked_pixel_bytes(std::uint64_t width, std::uint64_t height,
                                                 std::uint64_t bytes_per_pixel, std::uint64_t limit) {
  std::uint64_t n = 0;
  if (__builtin_mul_overflow(width, height, &n) || __builtin_mul_overflow(n, bytes_per_pixel, &n) || n > limit) {
    return std::nullopt;
  }
  return n;
}

PictureFormat sniff_picture_format(Bytes b) {
  if (starts_with(b, "\x89PNG\r\n\x1a\n")) return PictureFormat::Png;
  if (starts_with(b, "\xFF\xD8\xFF")) return PictureFormat::Jpeg;
  if (starts_with(b, "GIF87a") || starts_with(b, "GIF89a")) return PictureFormat::Gif;
  if (starts_with(b, "BM")) return PictureFormat::Bmp;
  // The explicit length keeps the NUL in the signature; without it the view would end there. "*"
  // is 42, classic TIFF, and "+" is 43, BigTIFF, each in both byte orders.
  if (starts_with(b, std::string_view("II*\0", 4)) || starts_with(b, std::string_view("MM\0*", 4)) ||
      starts_with(b, std::string_view("II+\0", 4)) || starts_with(b, std::string_view("MM\0+", 4))) {
    return PictureFormat::Tiff;
  }
  // RIFF also holds other kinds of data such as WAV, so the form name after the 4-byte size has to
  // match too.
  if (starts_with(b, "RIFF") && starts_with(b, "WEBP", 8)) return PictureFormat::WebP;
  if (starts_with(b, "ftyp", 4)) return PictureFormat::Heif;
  if (starts_with(b, std::string_view("\0\0\1\0", 4))) return PictureFormat::Ico;
  if (b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7') return PictureFormat::Pnm;
  if (starts_with(b, "qoif")) return PictureFormat::Qoi;
  if (starts_with(b, "DDS ") || starts_with(b, "#?RADIANCE") || starts_with(b, "\x76\x2f\x31\x01") ||
      starts_with(b, "farbfeld")) {
    return PictureFormat::Other;
  }
  return PictureFormat::Unknown;
}

const char* picture_format_name(PictureFormat f) {
  switch (f) {
    case PictureFormat::Bmp:
      return "BMP";
    case PictureFormat::Gif:
      return "GIF";
    case PictureFormat::Jpeg:
      return "JPEG";
    case PictureFormat::Png:
      return "PNG";
    case PictureFormat::Tiff:
      return "TIFF";
    case PictureFormat::WebP:
      return "WebP";
    case PictureFormat::Heif:
      return "HEIF";
    case PictureFormat::Ico:
      return "ICO";
    case PictureFormat::Pnm:
      return "PNM";
    case PictureFormat::Qoi:
      return "QOI";
    // A phrase instead of a name, so that the refusal still reads as a sentence: "формат этой
    // картинки здесь не читается".
    case PictureFormat::Other:
      return "этой картинки";
    case PictureFormat::Unknown:
      break;
  }
  return "неизвестный";
}

DecodeResult decode_picture(Bytes bytes, std::uint64_t limit) {
  switch (PictureFormat f = sniff_picture_format(bytes)) {
    case PictureFormat::Png:
      return pictures::decode_png(bytes, limit);
    case PictureFormat::Jpeg:
      return pictures::decode_jpeg(bytes, limit);
    case PictureFormat::Gif:
      return pictures::decode_gif(bytes, limit);
    case PictureFormat::Bmp:
      return pictures::decode_bmp(bytes, limit);
    case PictureFormat::Tiff:
      return pictures::decode_tiff(bytes, limit);
    case PictureFormat::WebP:
      return pictures::decode_webp(bytes, limit);
    case PictureFormat::Unknown:
      return refuse(pictures::kUnknownFormatText);
    // Takes the formats left to the fallback; a QOI file gives "формат QOI здесь не читается".
    default:
      return refuse(base::fill(kUnreadFormatText, picture_format_name(f)));
  }
}

DecodeResult decode_picture_fallback(Bytes bytes, std::uint64_t limit) {
  if (pictures::is_heif_family(bytes)) return pictures::decode_heif(bytes, limit);
  return pictures::decode_pixbuf(bytes, limit);
}

}  // namespace quorvan::host
