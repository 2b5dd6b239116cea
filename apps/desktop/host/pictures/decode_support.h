#pragma once
// What the picture decoders share: their refusals, the size check before any pixel is read, and the
// header-then-rows frame of the decoders that read row by row.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/host/pictures/decoders.h"
#include "base/text/text_format.h"

namespace quorvan::host::pictures {

inline constexpr const char* kUnknownFormatText = "формат картинки не распознан";
inline constexpr const char* kEmptySizeText = "картинка нулевого размера";

std::unexpected<std::string> refuse(std::string text);
// The refusal of a picture larger than `limit`.
std::unexpected<std::string> too_large(std::uint64_t limit);

// Whether the bytes hold `sig` at `at`.
bool starts_with(Bytes b, std::string_view sig, std::size_t at = 0);

// Room for the RGBA result as well as the stored format: both products are checked.
std::expected<std::uint64_t, std::string> rgba_size(std::uint64_t w, std::uint64_t h, std::uint64_t stored_bpp,
                                                    std::uint64_t limit);

// The header, the size check, then the rows into a fresh RGBA picture; `format` leads the refusals.
// `Reader` has header(w, h, stored_bpp), rows(out, w, h) and message().
template <class Reader>
DecodeResult read_rows(Reader& r, std::string_view format, std::uint64_t limit) {
  std::uint32_t w = 0, h = 0, bpp = 0;
  if (!r.header(w, h, bpp)) return refuse(base::fill("{}: {}", format, r.message()));
  auto size = rgba_size(w, h, bpp, limit);
  if (!size) return std::unexpected(size.error());
  DecodedPicture pic{w, h, std::vector<std::uint8_t>(*size)};
  if (!r.rows(pic.rgba.data(), w, h)) return refuse(base::fill("{}: {}", format, r.message()));
  return pic;
}

}  // namespace quorvan::host::pictures
