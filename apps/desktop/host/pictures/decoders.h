#pragma once
// One decoder per picture format, each in its own file; image_decode.cpp picks one by the file's signature
// (or, for the fallback, by whether libheif knows it). Each gives 8-bit RGBA within `limit` (image_decode.h)
// or its refusal.

#include <cstdint>
#include <span>

#include "apps/desktop/host/image_decode.h"

namespace quorvan::host::pictures {

using Bytes = std::span<const std::uint8_t>;

// The built-in decoders: the first frame, pixels as stored.
DecodeResult decode_png(Bytes data, std::uint64_t limit);
DecodeResult decode_jpeg(Bytes data, std::uint64_t limit);
DecodeResult decode_gif(Bytes data, std::uint64_t limit);
DecodeResult decode_tiff(Bytes data, std::uint64_t limit);
DecodeResult decode_webp(Bytes data, std::uint64_t limit);
DecodeResult decode_bmp(Bytes data, std::uint64_t limit);

// The fallback: libheif for the HEIF family (HEIC, AVIF...), GdkPixbuf's loaders for the rest.
bool is_heif_family(Bytes data);
DecodeResult decode_heif(Bytes data, std::uint64_t limit);
DecodeResult decode_pixbuf(Bytes data, std::uint64_t limit);

}  // namespace quorvan::host::pictures
