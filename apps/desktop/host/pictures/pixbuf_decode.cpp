/*
 * Reads whatever format GdkPixbuf has a loader for and repacks the result as RGBA. The bytes are
 * pushed into a loader whose size-prepared signal calls back with the dimensions, so an oversized
 * picture is shrunk to a token and flagged before its pixels are decoded. The flag, the loader's
 * error and the finished pixbuf are then examined in that order. The library is bound on first
 * use, and the loader owns the pixbuf until the copy is done.
 */
#include "apps/desktop/host/pictures/decoders.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <optional>

#include "apps/desktop/host/pictures/decode_support.h"
#include "base/system/on_demand_library.h"

namespace quorvan::host::pictures {

namespace {

// GdkPixbuf's functions, and GObject's through it, opened with the first picture it is asked to read
// (on_demand_library.h).
struct Pixbuf {
  decltype(&g_object_unref) object_unref;
  decltype(&g_signal_connect_data) signal_connect_data;
  decltype(&gdk_pixbuf_loader_new) loader_new;
  decltype(&gdk_pixbuf_loader_set_size) loader_set_size;
  decltype(&gdk_pixbuf_loader_write) loader_write;
  decltype(&gdk_pixbuf_loader_close) loader_close;
  decltype(&gdk_pixbuf_loader_get_pixbuf) loader_get_pixbuf;
  decltype(&gdk_pixbuf_get_width) get_width;
  decltype(&gdk_pixbuf_get_height) get_height;
  decltype(&gdk_pixbuf_get_n_channels) get_n_channels;
  decltype(&gdk_pixbuf_get_rowstride) get_rowstride;
  decltype(&gdk_pixbuf_get_has_alpha) get_has_alpha;
  decltype(&gdk_pixbuf_get_bits_per_sample) get_bits_per_sample;
  decltype(&gdk_pixbuf_read_pixels) read_pixels;
};

// Succeeds only if every symbol binds, so decode_pixbuf needs a single null test.
const Pixbuf* pixbuf() {
  return base::bound_table<Pixbuf>(QUORVAN_LIBGDK_PIXBUF_SONAME, [](const base::OnDemandLibrary& lib, Pixbuf& p) {
    return lib.bind(p.object_unref, "g_object_unref") && lib.bind(p.signal_connect_data, "g_signal_connect_data") &&
           lib.bind(p.loader_new, "gdk_pixbuf_loader_new") &&
           lib.bind(p.loader_set_size, "gdk_pixbuf_loader_set_size") &&
           lib.bind(p.loader_write, "gdk_pixbuf_loader_write") && lib.bind(p.loader_close, "gdk_pixbuf_loader_close") &&
           lib.bind(p.loader_get_pixbuf, "gdk_pixbuf_loader_get_pixbuf") &&
           lib.bind(p.get_width, "gdk_pixbuf_get_width") && lib.bind(p.get_height, "gdk_pixbuf_get_height") &&
           lib.bind(p.get_n_channels, "gdk_pixbuf_get_n_channels") &&
           lib.bind(p.get_rowstride, "gdk_pixbuf_get_rowstride") &&
           lib.bind(p.get_has_alpha, "gdk_pixbuf_get_has_alpha") &&
           lib.bind(p.get_bits_per_sample, "gdk_pixbuf_get_bits_per_sample") &&
           lib.bind(p.read_pixels, "gdk_pixbuf_read_pixels");
  });
}

// Shared between decode_pixbuf, which sets lib and limit, and the signal handler, which sets
// too_large. It is passed by address and must live until the loader is closed.
struct PixbufSize {
  const Pixbuf* lib = nullptr;
  std::uint64_t limit = 0;
  bool too_large = false;
};

void pixbuf_size_prepared(GdkPixbufLoader* loader, gint w, gint h, gpointer data) {
  auto* s = static_cast<PixbufSize*>(data);
  // Non-positive sizes are caught first, so the casts to unsigned cannot turn them into huge
  // values.
  if (w <= 0 || h <= 0 ||
      !checked_pixel_bytes(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), 4, s->limit)) {
    // Ask the loader for a token size instead of the huge one; the picture is refused afterwards.
    s->too_large = true;
    s->lib->loader_set_size(loader, 1, 1);
  }
}

}  // namespace

DecodeResult decode_pixbuf(Bytes bytes, std::uint64_t limit) {
  const Pixbuf* lib = pixbuf();
  // This is the last decoder to be tried, so without the library the format counts as
  // unrecognised.
  if (!lib) return refuse(kUnknownFormatText);
  GdkPixbufLoader* loader = lib->loader_new();
  struct Unref {
    const Pixbuf* lib;
    GdkPixbufLoader* l;
    // The pixbuf and its pixels belong to the loader, so this reference is held until the function
    // returns.
    ~Unref() { lib->object_unref(l); }
  } unref{lib, loader};
  PixbufSize size_check{lib, limit};
  // Connected before the first write, because the signal is emitted while data is being written.
  lib->signal_connect_data(loader, "size-prepared", G_CALLBACK(pixbuf_size_prepared), &size_check, nullptr,
                           GConnectFlags{});
  GError* error = nullptr;
  bool ok = lib->loader_write(loader, bytes.data(), bytes.size(), &error);
  // The loader has to be closed even after a failed write, so close stands to the left of &&. It
  // receives &error only if the write succeeded, since a GError that is already set must not be
  // set again.
  ok = lib->loader_close(loader, ok ? &error : nullptr) && ok;
  if (size_check.too_large) {
    if (error) g_error_free(error);
    return too_large(limit);
  }
  GdkPixbuf* pb = ok ? lib->loader_get_pixbuf(loader) : nullptr;
  if (!pb) {
    // The text is copied into a string before the GError that owns it is freed.
    std::string why = error && error->message ? error->message : kUnknownFormatText;
    if (error) g_error_free(error);
    return refuse(why);
  }
  if (error) g_error_free(error);
  const int pw = lib->get_width(pb), ph = lib->get_height(pb);
  const int channels = lib->get_n_channels(pb), stride = lib->get_rowstride(pb);
  const bool has_alpha = lib->get_has_alpha(pb);
  // The copy below reads three or four 8-bit samples per pixel, so any other layout is refused.
  if (lib->get_bits_per_sample(pb) != 8 || channels < 3 || pw <= 0 || ph <= 0 || stride < pw * channels) {
    return refuse("картинка не декодирована");
  }
  // Checked again on the pixbuf's real size, from which the output is allocated.
  auto size = rgba_size(static_cast<std::uint64_t>(pw), static_cast<std::uint64_t>(ph), 4, limit);
  if (!size) return std::unexpected(size.error());
  const std::uint8_t* src = lib->read_pixels(pb);
  DecodedPicture pic{static_cast<std::uint32_t>(pw), static_cast<std::uint32_t>(ph), std::vector<std::uint8_t>(*size)};
  for (int y = 0; y < ph; ++y) {
    // Each row starts from stride, not from where the last one ended, as rows may be padded: 5 RGB
    // pixels use 15 bytes of a 16-byte row.
    const std::uint8_t* row = src + std::size_t(y) * stride;
    std::uint8_t* out = pic.rgba.data() + std::size_t(y) * pw * 4;
    for (int x = 0; x < pw; ++x, out += 4, row += channels) {
      out[0] = row[0], out[1] = row[1], out[2] = row[2];
      // The fourth channel is used only when the pixbuf declares it as alpha; otherwise the pixel
      // is opaque.
      out[3] = has_alpha && channels >= 4 ? row[3] : 255;
    }
  }
  return pic;
}

}  // namespace quorvan::host::pictures
