/*
 * Decodes a TIFF held in memory into top-down RGBA rows, with libtiff bound on first use.
 * decode_tiff wraps the bytes in a TiffSource whose address goes to the I/O callbacks and the
 * message handlers, so the read position and the first error text live in one place that must
 * outlast the handle. The picture's size is checked against the limit before the pixel buffer is
 * allocated. libtiff then fills that buffer with packed words, which are unpacked in place.
 */
#include "apps/desktop/host/pictures/decoders.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

#include <tiffio.h>

#include "apps/desktop/host/pictures/decode_support.h"
#include "base/system/on_demand_library.h"

namespace quorvan::host::pictures {

namespace {

struct TiffSource {
  Bytes data;
  std::uint64_t pos = 0;
  std::string message;
};

// Gives what is left when fewer than n bytes remain: with 10 bytes and pos 8, a request for 4
// copies 2, and the next one returns 0.
tmsize_t tiff_read(thandle_t h, void* out, tmsize_t n) {
  auto* s = static_cast<TiffSource*>(h);
  if (n <= 0 || s->pos >= s->data.size()) return 0;
  std::uint64_t take = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), s->data.size() - s->pos);
  std::memcpy(out, s->data.data() + s->pos, take);
  s->pos += take;
  return static_cast<tmsize_t>(take);
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return -1; }
// A position past the end is accepted, and tiff_read then returns 0 there. A sum that wraps 64
// bits returns -1 and leaves pos as it was.
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<TiffSource*>(h);
  std::uint64_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->data.size() : 0;
  std::uint64_t to = 0;
  if (__builtin_add_overflow(base, static_cast<std::uint64_t>(off), &to)) return static_cast<toff_t>(-1);
  s->pos = to;
  return to;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<TiffSource*>(h)->data.size(); }
// Zero means the source cannot be mapped, so libtiff goes through tiff_read.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

int tiff_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* s = static_cast<TiffSource*>(user);
  char buf[512];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  // Only the first message is kept, since later ones often just follow from it; vsnprintf cuts it
  // to 511 characters. The returned 1 tells libtiff the error is handled, so its global handler
  // stays quiet.
  if (s->message.empty()) s->message = module ? base::fill("{}: {}", module, buf) : std::string(buf);
  return 1;
}
int tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// libtiff's functions, opened with the first TIFF picture (on_demand_library.h).
struct Tiff {
  decltype(&TIFFOpenOptionsAlloc) open_options_alloc;
  decltype(&TIFFOpenOptionsFree) open_options_free;
  decltype(&TIFFOpenOptionsSetErrorHandlerExtR) open_options_set_error_handler;
  decltype(&TIFFOpenOptionsSetWarningHandlerExtR) open_options_set_warning_handler;
  decltype(&TIFFOpenOptionsSetMaxSingleMemAlloc) open_options_set_max_single_mem_alloc;
  decltype(&TIFFClientOpenExt) client_open;
  decltype(&TIFFClose) close;
  decltype(&TIFFGetField) get_field;
  decltype(&TIFFGetFieldDefaulted) get_field_defaulted;
  decltype(&TIFFRGBAImageOK) rgba_image_ok;
  decltype(&TIFFReadRGBAImageOriented) read_rgba_image_oriented;
};

// The && chain stops at the first name that does not bind, so a usable table has all its pointers
// set.
const Tiff* tiff() {
  return base::bound_table<Tiff>(QUORVAN_LIBTIFF_SONAME, [](const base::OnDemandLibrary& lib, Tiff& t) {
    return lib.bind(t.open_options_alloc, "TIFFOpenOptionsAlloc") &&
           lib.bind(t.open_options_free, "TIFFOpenOptionsFree") &&
           lib.bind(t.open_options_set_error_handler, "TIFFOpenOptionsSetErrorHandlerExtR") &&
           lib.bind(t.open_options_set_warning_handler, "TIFFOpenOptionsSetWarningHandlerExtR") &&
           lib.bind(t.open_options_set_max_single_mem_alloc, "TIFFOpenOptionsSetMaxSingleMemAlloc") &&
           lib.bind(t.client_open, "TIFFClientOpenExt") && lib.bind(t.close, "TIFFClose") &&
           lib.bind(t.get_field, "TIFFGetField") && lib.bind(t.get_field_defaulted, "TIFFGetFieldDefaulted") &&
           lib.bind(t.rgba_image_ok, "TIFFRGBAImageOK") &&
           lib.bind(t.read_rgba_image_oriented, "TIFFReadRGBAImageOriented");
  });
}

}  // namespace

DecodeResult decode_tiff(Bytes data, std::uint64_t limit) {
  const Tiff* lib = tiff();
  if (!lib) return refuse("TIFF: libtiff недоступна");
  TiffSource src{data};
  // The allocation cap is clamped from both sides: a limit of 1 MiB becomes 16 MiB, 100 MiB stays,
  // and anything above INT64_MAX is lowered because tmsize_t is signed.
  TIFFOpenOptions* opts = lib->open_options_alloc();
  lib->open_options_set_error_handler(opts, tiff_error, &src);
  lib->open_options_set_warning_handler(opts, tiff_warning, &src);
  // libtiff's own buffers (strips, tiles) stay within the limit too, with room for small pictures.
  lib->open_options_set_max_single_mem_alloc(
      opts, static_cast<tmsize_t>(std::clamp<std::uint64_t>(limit, std::uint64_t{16} << 20, INT64_MAX)));
  TIFF* tif = lib->client_open("picture", "rm", &src, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size, tiff_map,
                               tiff_unmap, opts);
  // libtiff copies the options while opening, so they are freed here whether or not the open
  // succeeded.
  lib->open_options_free(opts);
  auto fail_tiff = [&]() { return refuse(base::fill("TIFF: {}", src.message.empty() ? "libtiff" : src.message)); };
  if (!tif) return fail_tiff();
  // Closes the handle on every later return. It is declared after src and so destroyed before it,
  // while the callbacks' pointer still holds.
  struct Closer {
    const Tiff* lib;
    TIFF* t;
    ~Closer() { lib->close(t); }
  } closer{lib, tif};
  std::uint32_t w = 0, h = 0;
  std::uint16_t spp = 1, bps = 1;
  lib->get_field(tif, TIFFTAG_IMAGEWIDTH, &w);
  lib->get_field(tif, TIFFTAG_IMAGELENGTH, &h);
  lib->get_field_defaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  lib->get_field_defaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  // Bytes per stored pixel, rounded up: 3 samples of 8 bits give (24 + 7) / 8 = 3, one sample of 1
  // bit gives 1, and zero samples are raised to 1.
  std::uint64_t stored_bpp = std::max<std::uint64_t>(1, (std::uint64_t{spp} * bps + 7) / 8);
  auto size = rgba_size(w, h, stored_bpp, limit);
  if (!size) return std::unexpected(size.error());
  // libtiff expects a message buffer of 1024 bytes here.
  char why[1024] = {};
  if (!lib->rgba_image_ok(tif, why)) return refuse(base::fill("TIFF: {}", why));
  DecodedPicture pic{w, h, std::vector<std::uint8_t>(*size)};
  auto* raster = reinterpret_cast<std::uint32_t*>(pic.rgba.data());
  if (!lib->read_rgba_image_oriented(tif, w, h, raster, ORIENTATION_TOPLEFT, 0)) return fail_tiff();
  // Each word is read into v before its four bytes are overwritten. The red sample sits in the low
  // byte, so 0xFF0000C8 becomes C8 00 00 FF whatever the machine's byte order.
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
    std::uint32_t v = raster[i];
    std::uint8_t* p = pic.rgba.data() + i * 4;
    p[0] = static_cast<std::uint8_t>(TIFFGetR(v));
    p[1] = static_cast<std::uint8_t>(TIFFGetG(v));
    p[2] = static_cast<std::uint8_t>(TIFFGetB(v));
    p[3] = static_cast<std::uint8_t>(TIFFGetA(v));
  }
  return pic;
}

}  // namespace quorvan::host::pictures
