#include "apps/desktop/host/pictures/decoders.h"

#include <algorithm>
#include <cstring>

#include <libheif/heif.h>

#include "apps/desktop/host/pictures/decode_support.h"

namespace quorvan::host::pictures {

bool is_heif_family(Bytes b) {
  if (!starts_with(b, "ftyp", 4)) return false;
  return heif_check_filetype(b.data(), static_cast<int>(std::min<std::size_t>(b.size(), 64))) != heif_filetype_no;
}

DecodeResult decode_heif(Bytes data, std::uint64_t limit) {
  heif_context* ctx = heif_context_alloc();
  if (!ctx) return refuse("HEIF: libheif недоступна");
  struct Guard {
    heif_context* ctx;
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    ~Guard() {
      if (image) heif_image_release(image);
      if (handle) heif_image_handle_release(handle);
      heif_context_free(ctx);
    }
  } g{ctx};
  auto fail_heif = [](const heif_error& e) {
    return refuse(base::fill("HEIF: {}", e.message ? e.message : "libheif"));
  };
  heif_context_set_maximum_image_size_limit(ctx, 1073741823);
  heif_error e = heif_context_read_from_memory_without_copy(ctx, data.data(), data.size(), nullptr);
  if (e.code != heif_error_Ok) return fail_heif(e);
  e = heif_context_get_primary_image_handle(ctx, &g.handle);
  if (e.code != heif_error_Ok) return fail_heif(e);
  int w = heif_image_handle_get_width(g.handle), h = heif_image_handle_get_height(g.handle);
  if (w <= 0 || h <= 0) return refuse(kEmptySizeText);
  auto size = rgba_size(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), 4, limit);
  if (!size) return std::unexpected(size.error());
  e = heif_decode_image(g.handle, &g.image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
  if (e.code != heif_error_Ok) return fail_heif(e);
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(g.image, heif_channel_interleaved, &stride);
  int iw = heif_image_get_width(g.image, heif_channel_interleaved);
  int ih = heif_image_get_height(g.image, heif_channel_interleaved);
  if (!plane || iw <= 0 || ih <= 0 || stride < iw * 4) return refuse("HEIF: картинка не декодирована");
  size = rgba_size(static_cast<std::uint64_t>(iw), static_cast<std::uint64_t>(ih), 4, limit);
  if (!size) return std::unexpected(size.error());
  DecodedPicture pic{static_cast<std::uint32_t>(iw), static_cast<std::uint32_t>(ih), std::vector<std::uint8_t>(*size)};
  for (int y = 0; y < ih; ++y) {
    std::memcpy(pic.rgba.data() + std::size_t(y) * iw * 4, plane + std::size_t(y) * stride, std::size_t(iw) * 4);
  }
  return pic;
}

}  // namespace quorvan::host::pictures
