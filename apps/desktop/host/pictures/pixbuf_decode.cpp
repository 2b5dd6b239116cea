#include "apps/desktop/host/pictures/decoders.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "apps/desktop/host/pictures/decode_support.h"

namespace quorvan::host::pictures {

namespace {

struct PixbufSize {
  std::uint64_t limit = 0;
  bool too_large = false;
};

void pixbuf_size_prepared(GdkPixbufLoader* loader, gint w, gint h, gpointer data) {
  auto* s = static_cast<PixbufSize*>(data);
  if (w <= 0 || h <= 0 ||
      !checked_pixel_bytes(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), 4, s->limit)) {
    // Ask the loader for a token size instead of the huge one; the picture is refused afterwards.
    s->too_large = true;
    gdk_pixbuf_loader_set_size(loader, 1, 1);
  }
}

}  // namespace

DecodeResult decode_pixbuf(Bytes bytes, std::uint64_t limit) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  struct Unref {
    GdkPixbufLoader* l;
    ~Unref() { g_object_unref(l); }
  } unref{loader};
  PixbufSize size_check{limit};
  g_signal_connect(loader, "size-prepared", G_CALLBACK(pixbuf_size_prepared), &size_check);
  GError* error = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
  if (size_check.too_large) {
    if (error) g_error_free(error);
    return too_large(limit);
  }
  GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!pb) {
    std::string why = error && error->message ? error->message : kUnknownFormatText;
    if (error) g_error_free(error);
    return refuse(why);
  }
  if (error) g_error_free(error);
  const int pw = gdk_pixbuf_get_width(pb), ph = gdk_pixbuf_get_height(pb);
  const int channels = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
  const bool has_alpha = gdk_pixbuf_get_has_alpha(pb);
  if (gdk_pixbuf_get_bits_per_sample(pb) != 8 || channels < 3 || pw <= 0 || ph <= 0 || stride < pw * channels) {
    return refuse("картинка не декодирована");
  }
  auto size = rgba_size(static_cast<std::uint64_t>(pw), static_cast<std::uint64_t>(ph), 4, limit);
  if (!size) return std::unexpected(size.error());
  const std::uint8_t* src = gdk_pixbuf_read_pixels(pb);
  DecodedPicture pic{static_cast<std::uint32_t>(pw), static_cast<std::uint32_t>(ph), std::vector<std::uint8_t>(*size)};
  for (int y = 0; y < ph; ++y) {
    const std::uint8_t* row = src + std::size_t(y) * stride;
    std::uint8_t* out = pic.rgba.data() + std::size_t(y) * pw * 4;
    for (int x = 0; x < pw; ++x, out += 4, row += channels) {
      out[0] = row[0], out[1] = row[1], out[2] = row[2];
      out[3] = has_alpha && channels >= 4 ? row[3] : 255;
    }
  }
  return pic;
}

}  // namespace quorvan::host::pictures
