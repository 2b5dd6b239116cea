/*
 * Decodes a PNG with libpng, whose transforms bring each colour type and depth to 8-bit RGBA.
 * decode_png first checks the size straight from the leading bytes, then read_rows calls header
 * and rows on one PngReader, repeating the check between them. PngSource is shared by the
 * callbacks as read cursor and as store for the error text. A libpng error jumps back into the
 * half that is running, which returns false.
 */
#include "apps/desktop/host/pictures/decoders.h"

#include <cstdio>
#include <cstring>

#include <png.h>

#include "apps/desktop/host/pictures/decode_support.h"
#include "base/bytes/big_endian.h"

namespace quorvan::host::pictures {

namespace {

using base::be32;

struct PngSource {
  Bytes data;
  std::size_t pos = 0;
  char message[256] = {};
};

void png_fail(png_structp png, png_const_charp msg) {
  auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
  // Longer texts are cut to fit. The jump is needed because libpng does not allow an error handler
  // to return.
  std::snprintf(src->message, sizeof src->message, "%s", msg ? msg : "");
  png_longjmp(png, 1);
}
void png_quiet(png_structp, png_const_charp) {}

void png_read_mem(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  // Compared with what is left, so a large n cannot overflow. png_error does not return, so the
  // copy is never reached with too few bytes.
  if (src->data.size() - src->pos < n) png_error(png, "file ends early");
  std::memcpy(out, src->data.data() + src->pos, n);
  src->pos += n;
}

// The two halves run between setjmp and libpng only, with nothing in their frames to unwind.
class PngReader {
 public:
  explicit PngReader(Bytes data) {
    src_.data = data;
    // libpng keeps the address of src_, so a reader must not be copied or moved. If either
    // creation fails, header returns false.
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src_, png_fail, png_quiet);
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~PngReader() { png_destroy_read_struct(png_ ? &png_ : nullptr, info_ ? &info_ : nullptr, nullptr); }
  const char* message() const { return src_.message[0] ? src_.message : "libpng"; }

  // Reads the header and sets the transforms to 8-bit RGBA; false on failure.
  bool header(std::uint32_t& w, std::uint32_t& h, std::uint32_t& stored_bpp) {
    if (!png_ || !info_) return false;
    if (setjmp(png_jmpbuf(png_))) return false;
    png_set_read_fn(png_, &src_, png_read_mem);
    // Raises libpng's own cap on width and height, leaving the decision to `limit`.
    png_set_user_limits(png_, 0x7fffffff, 0x7fffffff);
    png_read_info(png_, info_);
    w = png_get_image_width(png_, info_);
    h = png_get_image_height(png_, info_);
    int type = png_get_color_type(png_, info_);
    int depth = png_get_bit_depth(png_, info_);
    bool trns = png_get_valid(png_, info_, PNG_INFO_tRNS) != 0;
    std::uint32_t channels = type == PNG_COLOR_TYPE_GRAY         ? 1
                             : type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                             : type == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                                                                 : 3;
    // Transparency data becomes a full alpha channel: a palette picture counts as 3 channels, or 4
    // with tRNS.
    if (trns && (channels == 1 || channels == 3)) ++channels;
    stored_bpp = channels * (depth == 16 ? 2 : 1);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png_);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png_);
    if (trns) png_set_tRNS_to_alpha(png_);
    if (depth == 16) png_set_strip_16(png_);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png_);
    // Opaque alpha is added only where neither the colour type nor tRNS supplies one. A 2-bit grey
    // picture thus goes to 8-bit grey, to RGB, then to 4 bytes a pixel.
    if (!(type & PNG_COLOR_MASK_ALPHA) && !trns) png_set_add_alpha(png_, 0xff, PNG_FILLER_AFTER);
    // Must come before png_read_update_info, which fixes the row layout; gives 7 passes for an
    // interlaced file, otherwise 1.
    passes_ = png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    // Guards the buffer: rows advances by w * 4, so libpng must write exactly that much per row.
    return png_get_rowbytes(png_, info_) == std::size_t{w} * 4;
  }

  bool rows(std::uint8_t* out, std::uint32_t w, std::uint32_t h) {
    // Set anew, since the jump target made in header ended when it returned.
    if (setjmp(png_jmpbuf(png_))) return false;
    for (int pass = 0; pass < passes_; ++pass) {
      // Every pass goes over the same rows, because each adds pixels to what earlier passes left
      // there. Nothing after the last row is read.
      for (std::uint32_t y = 0; y < h; ++y) png_read_row(png_, out + std::size_t{y} * w * 4, nullptr);
    }
    return true;
  }

 private:
  PngSource src_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  int passes_ = 1;
};

}  // namespace

DecodeResult decode_png(Bytes data, std::uint64_t limit) {
  // The size from IHDR before libpng reads further: a huge promise is refused without any work.
  if (data.size() >= 26 && starts_with(data, "IHDR", 12)) {
    const std::uint8_t depth = data[24], type = data[25];
    std::uint64_t channels = type == 0 ? 1 : type == 4 ? 2 : type == 6 ? 4 : 3;
    // IHDR comes right after the 8-byte signature and 4-byte length, so width is at 16 and height
    // at 20. tRNS is not known yet; read_rows checks again with it counted. If IHDR is not at 12,
    // that later check alone decides.
    auto size = rgba_size(be32(data, 16), be32(data, 20), channels * (depth == 16 ? 2 : 1), limit);
    if (!size) return std::unexpected(size.error());
  }
  PngReader r(data);
  return read_rows(r, "PNG", limit);
}

}  // namespace quorvan::host::pictures
