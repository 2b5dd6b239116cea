/*
 * Recognises HEIF files and decodes their primary image through libheif, which is reached only
 * through a table of functions bound at run time. Decoding goes from context to image handle to
 * decoded image, and one guard frees whichever of these exist on every return. The size is checked
 * twice, on the handle before the costly decode and on the decoded image before the output is
 * allocated. Rows are then copied out of libheif's plane.
 */
#include "apps/desktop/host/pictures/decoders.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <libheif/heif.h>

#include "apps/desktop/host/pictures/decode_support.h"
#include "base/system/on_demand_library.h"

namespace quorvan::host::pictures {
namespace {

// libheif's functions, opened with the first HEIF picture: the library and its codecs cost the start more
// than anything else it loads (on_demand_library.h).
struct Heif {
  // decltype takes each signature from libheif's header, so calls through the table are
  // type-checked like direct ones.
  decltype(&heif_check_filetype) check_filetype;
  decltype(&heif_context_alloc) context_alloc;
  decltype(&heif_context_free) context_free;
  decltype(&heif_context_set_maximum_image_size_limit) context_set_maximum_image_size_limit;
  decltype(&heif_context_read_from_memory_without_copy) context_read_from_memory_without_copy;
  decltype(&heif_context_get_primary_image_handle) context_get_primary_image_handle;
  decltype(&heif_image_handle_get_width) image_handle_get_width;
  decltype(&heif_image_handle_get_height) image_handle_get_height;
  decltype(&heif_image_handle_release) image_handle_release;
  decltype(&heif_decode_image) decode_image;
  decltype(&heif_image_get_plane_readonly) image_get_plane_readonly;
  decltype(&heif_image_get_width) image_get_width;
  decltype(&heif_image_get_height) image_get_height;
  decltype(&heif_image_release) image_release;
};

// The chain stops at the first symbol that fails to bind, so a partly filled table never counts as
// success. Both callers treat null as libheif being unavailable.
const Heif* heif() {
  return base::bound_table<Heif>(QUORVAN_LIBHEIF_SONAME, [](const base::OnDemandLibrary& lib, Heif& h) {
    return lib.bind(h.check_filetype, "heif_check_filetype") && lib.bind(h.context_alloc, "heif_context_alloc") &&
           lib.bind(h.context_free, "heif_context_free") &&
           lib.bind(h.context_set_maximum_image_size_limit, "heif_context_set_maximum_image_size_limit") &&
           lib.bind(h.context_read_from_memory_without_copy, "heif_context_read_from_memory_without_copy") &&
           lib.bind(h.context_get_primary_image_handle, "heif_context_get_primary_image_handle") &&
           lib.bind(h.image_handle_get_width, "heif_image_handle_get_width") &&
           lib.bind(h.image_handle_get_height, "heif_image_handle_get_height") &&
           lib.bind(h.image_handle_release, "heif_image_handle_release") &&
           lib.bind(h.decode_image, "heif_decode_image") &&
           lib.bind(h.image_get_plane_readonly, "heif_image_get_plane_readonly") &&
           lib.bind(h.image_get_width, "heif_image_get_width") &&
           lib.bind(h.image_get_height, "heif_image_get_height") && lib.bind(h.image_release, "heif_image_release");
  });
}

}  // namespace

bool is_heif_family(Bytes b) {
  // This cheap test comes first so that pictures of other formats do not cause the library to be
  // opened.
  if (!starts_with(b, "ftyp", 4)) return false;
  const Heif* lib = heif();
  // Without the library the picture is left to GdkPixbuf, whose loaders may read it.
  if (!lib) return false;
  // At most the first 64 bytes are examined, which also keeps the length within int. Only a
  // definite no is rejected; an uncertain or unsupported answer still goes to decode_heif.
  return lib->check_filetype(b.data(), static_cast<int>(std::min<std::size_t>(b.size(), 64))) != heif_filetype_no;
}

DecodeResult decode_heif(Bytes data, std::uint64_t limit) {
  const Heif* lib = heif();
  // A missing library and a failed allocation both leave ctx null and share one refusal, so the
  // guard below always has a valid lib and ctx.
  heif_context* ctx = lib ? lib->context_alloc() : nullptr;
  if (!ctx) return refuse("HEIF: libheif недоступна");
  struct Guard {
    const Heif* lib;
    heif_context* ctx;
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    // Released in reverse order of creation, with the context last; handle and image are still
    // null if an earlier step failed.
    ~Guard() {
      if (image) lib->image_release(image);
      if (handle) lib->image_handle_release(handle);
      lib->context_free(ctx);
    }
  } g{lib, ctx};
  auto fail_heif = [](const heif_error& e) {
    return refuse(base::fill("HEIF: {}", e.message ? e.message : "libheif"));
  };
  // Set before the read so that it is in force while the file is parsed. The caller's limit is
  // applied separately by rgba_size.
  lib->context_set_maximum_image_size_limit(ctx, 1073741823);
  // The context refers to data instead of copying it, so the bytes must stay valid until the guard
  // frees the context.
  heif_error e = lib->context_read_from_memory_without_copy(ctx, data.data(), data.size(), nullptr);
  if (e.code != heif_error_Ok) return fail_heif(e);
  e = lib->context_get_primary_image_handle(ctx, &g.handle);
  if (e.code != heif_error_Ok) return fail_heif(e);
  int w = lib->image_handle_get_width(g.handle), h = lib->image_handle_get_height(g.handle);
  if (w <= 0 || h <= 0) return refuse(kEmptySizeText);
  // Only the limit check matters here; the value in size is replaced after decoding.
  auto size = rgba_size(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), 4, limit);
  if (!size) return std::unexpected(size.error());
  e = lib->decode_image(g.handle, &g.image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
  if (e.code != heif_error_Ok) return fail_heif(e);
  int stride = 0;
  // The plane belongs to g.image, so its pixels must be copied before the guard releases it.
  const std::uint8_t* plane = lib->image_get_plane_readonly(g.image, heif_channel_interleaved, &stride);
  // The output follows the decoded image's own dimensions, not those the handle reported.
  int iw = lib->image_get_width(g.image, heif_channel_interleaved);
  int ih = lib->image_get_height(g.image, heif_channel_interleaved);
  if (!plane || iw <= 0 || ih <= 0 || stride < iw * 4) return refuse("HEIF: картинка не декодирована");
  size = rgba_size(static_cast<std::uint64_t>(iw), static_cast<std::uint64_t>(ih), 4, limit);
  if (!size) return std::unexpected(size.error());
  DecodedPicture pic{static_cast<std::uint32_t>(iw), static_cast<std::uint32_t>(ih), std::vector<std::uint8_t>(*size)};
  for (int y = 0; y < ih; ++y) {
    // Copied row by row because stride may include padding: 10 pixels take 40 bytes even if the
    // rows lie 64 apart.
    std::memcpy(pic.rgba.data() + std::size_t(y) * iw * 4, plane + std::size_t(y) * stride, std::size_t(iw) * 4);
  }
  return pic;
}

}  // namespace quorvan::host::pictures
