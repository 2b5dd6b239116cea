/*
 * Decodes a WebP into RGBA rows, taking the first frame of an animation. The header gives the
 * size, which rgba_size checks before the buffer is allocated; a still picture is then decoded
 * straight into it, while an animation goes through a decoder that composes its own canvas.
 */
#include "apps/desktop/host/pictures/decoders.h"

#include <cstring>

#include <webp/decode.h>
#include <webp/demux.h>

#include "apps/desktop/host/pictures/decode_support.h"

namespace quorvan::host::pictures {

DecodeResult decode_webp(Bytes data, std::uint64_t limit) {
  WebPBitstreamFeatures f;
  if (WebPGetFeatures(data.data(), data.size(), &f) != VP8_STATUS_OK) return refuse("WebP: повреждённый заголовок");
  auto size =
      rgba_size(static_cast<std::uint64_t>(f.width), static_cast<std::uint64_t>(f.height), f.has_alpha ? 4 : 3, limit);
  if (!size) return std::unexpected(size.error());
  DecodedPicture pic{static_cast<std::uint32_t>(f.width), static_cast<std::uint32_t>(f.height),
                     std::vector<std::uint8_t>(*size)};
  if (!f.has_animation) {
    if (!WebPDecodeRGBAInto(data.data(), data.size(), pic.rgba.data(), pic.rgba.size(), f.width * 4)) {
      return refuse("WebP: данные не декодируются");
    }
    return pic;
  }
  WebPData wd{data.data(), data.size()};
  WebPAnimDecoderOptions opt;
  WebPAnimDecoderOptionsInit(&opt);
  opt.color_mode = MODE_RGBA;
  opt.use_threads = 0;
  WebPAnimDecoder* dec = WebPAnimDecoderNew(&wd, &opt);
  if (!dec) return refuse("WebP: анимация не читается");
  WebPAnimInfo info;
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  // The order matters: the canvas must match the header's size before a frame is taken, because
  // the copy below reads pic.rgba.size() bytes from it.
  bool ok = WebPAnimDecoderGetInfo(dec, &info) && info.canvas_width == static_cast<std::uint32_t>(f.width) &&
            info.canvas_height == static_cast<std::uint32_t>(f.height) &&
            WebPAnimDecoderGetNext(dec, &frame, &timestamp) && frame;
  // The frame belongs to the decoder, so it is copied before the decoder is deleted.
  if (ok) std::memcpy(pic.rgba.data(), frame, pic.rgba.size());
  WebPAnimDecoderDelete(dec);
  if (!ok) return refuse("WebP: первый кадр не декодируется");
  return pic;
}

}  // namespace quorvan::host::pictures
