/*
 * Builds the decoders' refusals and works out the RGBA buffer size, refusing empty pictures, those
 * over the limit and those whose byte count cannot be represented.
 */
#include "apps/desktop/host/pictures/decode_support.h"

#include <cstdint>
#include <cstring>

namespace quorvan::host::pictures {

namespace {

constexpr const char* kTooLargeText = "картинка слишком велика: ей нужно больше {} МиБ";

}  // namespace

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

// The shift turns bytes into whole MiB: 268435456 is shown as 256.
std::unexpected<std::string> too_large(std::uint64_t limit) { return refuse(base::fill(kTooLargeText, limit >> 20)); }

bool starts_with(Bytes b, std::string_view sig, std::size_t at) {
  return b.size() >= at + sig.size() && std::memcmp(b.data() + at, sig.data(), sig.size()) == 0;
}

std::expected<std::uint64_t, std::string> rgba_size(std::uint64_t w, std::uint64_t h, std::uint64_t stored_bpp,
                                                    std::uint64_t limit) {
  if (w == 0 || h == 0) return refuse(kEmptySizeText);
  if (!checked_pixel_bytes(w, h, stored_bpp, limit)) return too_large(limit);
  std::uint64_t n = 0;
  // The second product reuses n, so it runs only if the first fitted. Half of SIZE_MAX is the most
  // a byte vector can hold.
  if (__builtin_mul_overflow(w, h, &n) || __builtin_mul_overflow(n, std::uint64_t{4}, &n) || n > SIZE_MAX / 2) {
    return too_large(limit);
  }
  return n;
}

}  // namespace quorvan::host::pictures
