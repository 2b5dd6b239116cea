/*
 * Compresses RGBA rows into a PNG string with libpng. png_of_rgba owns the libpng structs and a
 * Writing that the callbacks reach through libpng's pointers: append gathers the output there and
 * on_error the message. An error raised while write runs jumps back to its setjmp, and the structs
 * are destroyed on either outcome.
 */
#include "apps/desktop/host/png_encode.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>

namespace quorvan::host {
namespace {

struct Writing {
  std::string out;
  std::string error;
};

void append(png_structp png, png_bytep data, png_size_t length) {
  static_cast<Writing*>(png_get_io_ptr(png))->out.append(reinterpret_cast<const char*>(data), length);
}

void no_flush(png_structp) {}

// libpng does not allow this handler to return, so the message is stored before the jump.
void on_error(png_structp png, png_const_charp message) {
  static_cast<Writing*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Stops at the first alpha below 0xFF; a picture without pixels counts as opaque.
bool opaque(const unsigned char* rgba, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i)
    if (rgba[i * 4 + 3] != 0xFF) return false;
  return true;
}

// Kept out of png_of_rgba so no local of it lives across the setjmp.
bool write(png_structp png, png_infop info, const unsigned char* rgba, std::uint32_t width, std::uint32_t height,
           bool drop_alpha) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, width, height, 8, drop_alpha ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Measured on text pages: no row filter and level 1 with run-length matching compress a rendered page
  // to a tenth or less, several times faster than the defaults.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  if (drop_alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // on write: the fourth byte is stripped
  // Input rows are packed at four bytes per pixel even when alpha is dropped: at width 100, row 3
  // starts at byte 1200.
  const std::size_t stride = std::size_t{width} * 4;
  for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(rgba + stride * y));
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::expected<std::string, std::string> png_of_rgba(const unsigned char* rgba, std::uint32_t width,
                                                    std::uint32_t height) {
  Writing writing;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writing, on_error, on_warning);
  if (!png) return std::unexpected(std::string("png: out of memory"));
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (info) {
    png_set_write_fn(png, &writing, append, no_flush);
    // A first guess that append may outgrow: 800 by 600 pixels reserve 480000 / 8 + 1024 = 61024
    // bytes.
    writing.out.reserve(std::size_t{width} * height / 8 + 1024);
    ok = write(png, info, rgba, width, height, opaque(rgba, std::size_t{width} * height));
  } else {
    writing.error = "png: out of memory";
  }
  png_destroy_write_struct(&png, info ? &info : nullptr);
  if (!ok) return std::unexpected(writing.error.empty() ? std::string("png: write failed") : writing.error);
  // A member of a local is not moved implicitly, so without the move the whole PNG would be
  // copied.
  return std::move(writing.out);
}

}  // namespace quorvan::host
