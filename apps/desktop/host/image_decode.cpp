#include "apps/desktop/host/image_decode.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "base/bytes/big_endian.h"
#include "base/text/text_format.h"

namespace quorvan::host {

namespace {

using Bytes = std::span<const std::uint8_t>;
using base::be32;

constexpr const char* kUnknownFormatText = "формат картинки не распознан";
constexpr const char* kUnreadFormatText = "формат {} здесь не читается";
constexpr const char* kTooLargeText = "картинка слишком велика: ей нужно больше {} МиБ";
constexpr const char* kEmptySizeText = "картинка нулевого размера";

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

std::unexpected<std::string> too_large(std::uint64_t limit) {
  return refuse(base::fill(kTooLargeText, limit >> 20));
}

bool starts_with(Bytes b, std::string_view sig, std::size_t at = 0) {
  return b.size() >= at + sig.size() && std::memcmp(b.data() + at, sig.data(), sig.size()) == 0;
}

// Room for the RGBA result as well as the stored format: both products are checked.
std::expected<std::uint64_t, std::string> rgba_size(std::uint64_t w, std::uint64_t h,
                                                    std::uint64_t stored_bpp, std::uint64_t limit) {
  if (w == 0 || h == 0) return refuse(kEmptySizeText);
  if (!checked_pixel_bytes(w, h, stored_bpp, limit)) return too_large(limit);
  std::uint64_t n = 0;
  if (__builtin_mul_overflow(w, h, &n) || __builtin_mul_overflow(n, std::uint64_t{4}, &n) ||
      n > SIZE_MAX / 2) {
    return too_large(limit);
  }
  return n;
}

// ---- PNG ----

struct PngSource {
  Bytes data;
  std::size_t pos = 0;
  char message[256] = {};
};

void png_fail(png_structp png, png_const_charp msg) {
  auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(src->message, sizeof src->message, "%s", msg ? msg : "");
  png_longjmp(png, 1);
}
void png_quiet(png_structp, png_const_charp) {}

void png_read_mem(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (src->data.size() - src->pos < n) png_error(png, "file ends early");
  std::memcpy(out, src->data.data() + src->pos, n);
  src->pos += n;
}

// The two halves run between setjmp and libpng only, with nothing in their frames to unwind.
class PngReader {
 public:
  explicit PngReader(Bytes data) {
    src_.data = data;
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
    png_set_user_limits(png_, 0x7fffffff, 0x7fffffff);
    png_read_info(png_, info_);
    w = png_get_image_width(png_, info_);
    h = png_get_image_height(png_, info_);
    int type = png_get_color_type(png_, info_);
    int depth = png_get_bit_depth(png_, info_);
    bool trns = png_get_valid(png_, info_, PNG_INFO_tRNS) != 0;
    std::uint32_t channels = type == PNG_COLOR_TYPE_GRAY ? 1
                           : type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                           : type == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;
    if (trns && (channels == 1 || channels == 3)) ++channels;
    stored_bpp = channels * (depth == 16 ? 2 : 1);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png_);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png_);
    if (trns) png_set_tRNS_to_alpha(png_);
    if (depth == 16) png_set_strip_16(png_);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png_);
    if (!(type & PNG_COLOR_MASK_ALPHA) && !trns) png_set_add_alpha(png_, 0xff, PNG_FILLER_AFTER);
    passes_ = png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    return png_get_rowbytes(png_, info_) == std::size_t{w} * 4;
  }

  bool rows(std::uint8_t* out, std::uint32_t w, std::uint32_t h) {
    if (setjmp(png_jmpbuf(png_))) return false;
    for (int pass = 0; pass < passes_; ++pass) {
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

// The header, the size check, then the rows into a fresh RGBA picture; `format` leads the refusals.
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

DecodeResult decode_png(Bytes data, std::uint64_t limit) {
  // The size from IHDR before libpng reads further: a huge promise is refused without any work.
  if (data.size() >= 26 && starts_with(data, "IHDR", 12)) {
    const std::uint8_t depth = data[24], type = data[25];
    std::uint64_t channels = type == 0 ? 1 : type == 4 ? 2 : type == 6 ? 4 : 3;
    auto size = rgba_size(be32(data, 16), be32(data, 20), channels * (depth == 16 ? 2 : 1), limit);
    if (!size) return std::unexpected(size.error());
  }
  PngReader r(data);
  return read_rows(r, "PNG", limit);
}

// ---- JPEG ----

struct JpegErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

void jpeg_fail(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}
void jpeg_quiet(j_common_ptr, int) {}

class JpegReader {
 public:
  explicit JpegReader(Bytes data) : data_(data) {
    cinfo_.err = jpeg_std_error(&errors_.mgr);
    errors_.mgr.error_exit = jpeg_fail;
    errors_.mgr.emit_message = jpeg_quiet;
  }
  ~JpegReader() {
    if (created_) jpeg_destroy_decompress(&cinfo_);
  }
  const char* message() const { return errors_.message[0] ? errors_.message : "libjpeg"; }

  bool header(std::uint32_t& w, std::uint32_t& h, std::uint32_t& stored_bpp) {
    if (setjmp(errors_.jump)) return false;
    jpeg_create_decompress(&cinfo_);
    created_ = true;
    jpeg_mem_src(&cinfo_, data_.data(), static_cast<unsigned long>(data_.size()));
    jpeg_read_header(&cinfo_, TRUE);
    cmyk_ = cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK;
    cinfo_.out_color_space = cmyk_ ? JCS_CMYK : JCS_EXT_RGBA;
    w = cinfo_.image_width;
    h = cinfo_.image_height;
    stored_bpp = static_cast<std::uint32_t>(cinfo_.num_components);
    return true;
  }

  bool rows(std::uint8_t* out, std::uint32_t w, std::uint32_t h) {
    if (setjmp(errors_.jump)) return false;
    jpeg_start_decompress(&cinfo_);
    if (cinfo_.output_width != w || cinfo_.output_height != h || cinfo_.output_components != 4) return false;
    while (cinfo_.output_scanline < h) {
      JSAMPROW row = out + std::size_t{cinfo_.output_scanline} * w * 4;
      jpeg_read_scanlines(&cinfo_, &row, 1);
    }
    jpeg_finish_decompress(&cinfo_);
    return true;
  }

  bool cmyk() const { return cmyk_; }
  bool adobe_inverted() const { return cinfo_.saw_Adobe_marker; }

 private:
  Bytes data_;
  jpeg_decompress_struct cinfo_{};
  JpegErrors errors_{};
  bool created_ = false;
  bool cmyk_ = false;
};

DecodeResult decode_jpeg(Bytes data, std::uint64_t limit) {
  JpegReader r(data);
  auto decoded = read_rows(r, "JPEG", limit);
  if (!decoded) return decoded;
  DecodedPicture& pic = *decoded;
  if (r.cmyk()) {
    // Adobe writes CMYK inverted; either way, colour = (255 - ink) scaled by (255 - black).
    bool inv = r.adobe_inverted();
    for (std::size_t i = 0; i < pic.rgba.size(); i += 4) {
      unsigned c = pic.rgba[i], m = pic.rgba[i + 1], yy = pic.rgba[i + 2], k = pic.rgba[i + 3];
      if (!inv) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
      pic.rgba[i] = static_cast<std::uint8_t>((c * k + 127) / 255);
      pic.rgba[i + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
      pic.rgba[i + 2] = static_cast<std::uint8_t>((yy * k + 127) / 255);
      pic.rgba[i + 3] = 255;
    }
  }
  return decoded;
}

// ---- GIF ----

struct GifSource {
  Bytes data;
  std::size_t pos = 0;
};

int gif_read_mem(GifFileType* gif, GifByteType* out, int n) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), src->data.size() - src->pos);
  std::memcpy(out, src->data.data() + src->pos, take);
  src->pos += take;
  return static_cast<int>(take);
}

struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int err = 0;
    if (gif) DGifCloseFile(gif, &err);
  }
};

// The first frame drawn on the logical screen, which is transparent elsewhere.
DecodeResult decode_gif(Bytes data, std::uint64_t limit) {
  GifSource src{data};
  int err = 0;
  GifFileType* gif = DGifOpen(&src, gif_read_mem, &err);
  if (!gif) return refuse(base::fill("GIF: {}", GifErrorString(err)));
  GifCloser closer{gif};
  auto fail_gif = [&]() { return refuse(base::fill("GIF: {}", GifErrorString(gif->Error))); };
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return fail_gif();
    if (type == TERMINATE_RECORD_TYPE) return refuse("GIF: в файле нет ни одного кадра");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return fail_gif();
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return fail_gif();
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return fail_gif();
    const GifImageDesc& d = gif->Image;
    if (d.Left < 0 || d.Top < 0 || d.Width <= 0 || d.Height <= 0) return refuse("GIF: неверные размеры кадра");
    std::uint64_t fw = static_cast<std::uint64_t>(d.Width), fh = static_cast<std::uint64_t>(d.Height);
    std::uint64_t sw = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::max(gif->SWidth, 0)), d.Left + fw);
    std::uint64_t sh = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::max(gif->SHeight, 0)), d.Top + fh);
    if (sw > 0xFFFFFFFFu || sh > 0xFFFFFFFFu) return too_large(limit);
    auto size = rgba_size(sw, sh, 4, limit);
    if (!size) return std::unexpected(size.error());
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) return refuse("GIF: нет таблицы цветов");
    DecodedPicture pic{static_cast<std::uint32_t>(sw), static_cast<std::uint32_t>(sh),
                       std::vector<std::uint8_t>(*size, 0)};
    std::vector<GifPixelType> line(fw);
    auto put_row = [&](std::uint64_t y) {
      std::uint8_t* out = pic.rgba.data() + ((d.Top + y) * sw + d.Left) * 4;
      for (std::uint64_t x = 0; x < fw; ++x, out += 4) {
        int idx = line[x];
        if (idx == transparent || idx >= map->ColorCount) continue;
        out[0] = map->Colors[idx].Red;
        out[1] = map->Colors[idx].Green;
        out[2] = map->Colors[idx].Blue;
        out[3] = 255;
      }
    };
    if (d.Interlace) {
      static constexpr std::uint64_t start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (std::uint64_t y = start[pass]; y < fh; y += step[pass]) {
          if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return fail_gif();
          put_row(y);
        }
      }
    } else {
      for (std::uint64_t y = 0; y < fh; ++y) {
        if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return fail_gif();
        put_row(y);
      }
    }
    return pic;
  }
}

// ---- TIFF ----

struct TiffSource {
  Bytes data;
  std::uint64_t pos = 0;
  std::string message;
};

tmsize_t tiff_read(thandle_t h, void* out, tmsize_t n) {
  auto* s = static_cast<TiffSource*>(h);
  if (n <= 0 || s->pos >= s->data.size()) return 0;
  std::uint64_t take = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), s->data.size() - s->pos);
  std::memcpy(out, s->data.data() + s->pos, take);
  s->pos += take;
  return static_cast<tmsize_t>(take);
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return -1; }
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
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

int tiff_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* s = static_cast<TiffSource*>(user);
  char buf[512];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  if (s->message.empty()) s->message = module ? base::fill("{}: {}", module, buf) : std::string(buf);
  return 1;
}
int tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

DecodeResult decode_tiff(Bytes data, std::uint64_t limit) {
  TiffSource src{data};
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(opts, tiff_error, &src);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, tiff_warning, &src);
  // libtiff's own buffers (strips, tiles) stay within the limit too, with room for small pictures.
  TIFFOpenOptionsSetMaxSingleMemAlloc(
      opts, static_cast<tmsize_t>(std::clamp<std::uint64_t>(limit, std::uint64_t{16} << 20, INT64_MAX)));
  TIFF* tif = TIFFClientOpenExt("picture", "rm", &src, tiff_read, tiff_write, tiff_seek, tiff_close,
                                tiff_size, tiff_map, tiff_unmap, opts);
  TIFFOpenOptionsFree(opts);
  auto fail_tiff = [&]() { return refuse(base::fill("TIFF: {}", src.message.empty() ? "libtiff" : src.message)); };
  if (!tif) return fail_tiff();
  struct Closer {
    TIFF* t;
    ~Closer() { TIFFClose(t); }
  } closer{tif};
  std::uint32_t w = 0, h = 0;
  std::uint16_t spp = 1, bps = 1;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  std::uint64_t stored_bpp = std::max<std::uint64_t>(1, (std::uint64_t{spp} * bps + 7) / 8);
  auto size = rgba_size(w, h, stored_bpp, limit);
  if (!size) return std::unexpected(size.error());
  char why[1024] = {};
  if (!TIFFRGBAImageOK(tif, why)) return refuse(base::fill("TIFF: {}", why));
  DecodedPicture pic{w, h, std::vector<std::uint8_t>(*size)};
  auto* raster = reinterpret_cast<std::uint32_t*>(pic.rgba.data());
  if (!TIFFReadRGBAImageOriented(tif, w, h, raster, ORIENTATION_TOPLEFT, 0)) return fail_tiff();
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

// ---- WebP ----

DecodeResult decode_webp(Bytes data, std::uint64_t limit) {
  WebPBitstreamFeatures f;
  if (WebPGetFeatures(data.data(), data.size(), &f) != VP8_STATUS_OK) return refuse("WebP: повреждённый заголовок");
  auto size = rgba_size(static_cast<std::uint64_t>(f.width), static_cast<std::uint64_t>(f.height),
                        f.has_alpha ? 4 : 3, limit);
  if (!size) return std::unexpected(size.error());
  DecodedPicture pic{static_cast<std::uint32_t>(f.width), static_cast<std::uint32_t>(f.height),
                     std::vector<std::uint8_t>(*size)};
  if (!f.has_animation) {
    if (!WebPDecodeRGBAInto(data.data(), data.size(), pic.rgba.data(), pic.rgba.size(), f.width * 4)) {
      return refuse("WebP: данные не декодируются");
    }
    return pic;
  }
  WebPData wd{data.data(), data.size()};
  WebPAnimDecoderOptions opt;
  WebPAnimDecoderOptionsInit(&opt);
  opt.color_mode = MODE_RGBA;
  opt.use_threads = 0;
  WebPAnimDecoder* dec = WebPAnimDecoderNew(&wd, &opt);
  if (!dec) return refuse("WebP: анимация не читается");
  WebPAnimInfo info;
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  bool ok = WebPAnimDecoderGetInfo(dec, &info) && info.canvas_width == static_cast<std::uint32_t>(f.width) &&
            info.canvas_height == static_cast<std::uint32_t>(f.height) &&
            WebPAnimDecoderGetNext(dec, &frame, &timestamp) && frame;
  if (ok) std::memcpy(pic.rgba.data(), frame, pic.rgba.size());
  WebPAnimDecoderDelete(dec);
  if (!ok) return refuse("WebP: первый кадр не декодируется");
  return pic;
}

// ---- BMP ----

std::uint32_t le32(Bytes b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::uint16_t le16(Bytes b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

// One channel through its bit mask, scaled to 0..255.
std::uint8_t masked(std::uint32_t v, std::uint32_t mask) {
  if (!mask) return 0;
  int shift = __builtin_ctz(mask);
  std::uint32_t bits = mask >> shift;
  std::uint64_t x = (v & mask) >> shift;
  return static_cast<std::uint8_t>((x * 255 + bits / 2) / bits);
}

DecodeResult decode_bmp(Bytes b, std::uint64_t limit) {
  auto bad = [](const char* why) { return refuse(base::fill("BMP: {}", why)); };
  if (b.size() < 26) return bad("файл короче заголовка");
  const std::uint32_t data_at = le32(b, 10), hsize = le32(b, 14);
  if (hsize < 12 || 14 + std::uint64_t{hsize} > b.size()) return bad("заголовок повреждён");
  std::int64_t width = 0, height = 0;
  std::uint16_t bpp = 0;
  std::uint32_t compression = 0, colors = 0;
  if (hsize == 12) {
    width = le16(b, 18);
    height = static_cast<std::int16_t>(le16(b, 20));
    bpp = le16(b, 24);
  } else {
    if (hsize < 40) return bad("заголовок повреждён");
    width = static_cast<std::int32_t>(le32(b, 18));
    height = static_cast<std::int32_t>(le32(b, 22));
    bpp = le16(b, 28);
    compression = le32(b, 30);
    colors = le32(b, 46);
  }
  const bool top_down = height < 0;
  if (top_down) height = -height;
  if (width <= 0 || height <= 0) return refuse(kEmptySizeText);
  const std::uint64_t w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);

  std::uint32_t rmask = 0, gmask = 0, bmask = 0, amask = 0;
  if (compression == 3 || compression == 6) {  // BI_BITFIELDS, BI_ALPHABITFIELDS
    std::size_t at = hsize >= 52 ? 54 : 14 + hsize;  // masks in the header, or just after it
    if (at + 12 > b.size()) return bad("маски цветов за концом файла");
    rmask = le32(b, at), gmask = le32(b, at + 4), bmask = le32(b, at + 8);
    if ((hsize >= 56 || compression == 6) && at + 16 <= b.size()) amask = le32(b, at + 12);
    if (bpp != 16 && bpp != 32) return bad("маски цветов при такой глубине цвета");
  } else if (compression != 0) {
    return bad("сжатые BMP здесь не читаются");
  } else if (bpp == 16) {
    rmask = 0x7C00, gmask = 0x03E0, bmask = 0x001F;
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return bad("неизвестная глубина цвета");

  std::vector<std::array<std::uint8_t, 3>> palette;
  if (bpp <= 8) {
    const std::uint32_t entry = hsize == 12 ? 3 : 4;
    std::uint64_t count = colors ? colors : (1u << bpp);
    count = std::min<std::uint64_t>(count, 256);
    const std::uint64_t at = 14 + std::uint64_t{hsize};
    if (at + count * entry > b.size()) return bad("палитра за концом файла");
    for (std::uint64_t i = 0; i < count; ++i) {
      std::size_t p = at + i * entry;
      palette.push_back({b[p + 2], b[p + 1], b[p]});
    }
  }
  const bool alpha = amask != 0;
  auto size = rgba_size(w, h, alpha ? 4 : 3, limit);
  if (!size) return std::unexpected(size.error());
  std::uint64_t row_bits = 0, stride = 0, need = 0;
  if (__builtin_mul_overflow(w, std::uint64_t{bpp}, &row_bits)) return too_large(limit);
  stride = ((row_bits + 31) / 32) * 4;
  if (__builtin_mul_overflow(stride, h, &need) || data_at > b.size() || need > b.size() - data_at) {
    return bad("данные точек за концом файла");
  }
  DecodedPicture pic{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), std::vector<std::uint8_t>(*size)};
  for (std::uint64_t y = 0; y < h; ++y) {
    const std::uint8_t* row = b.data() + data_at + (top_down ? y : h - 1 - y) * stride;
    std::uint8_t* out = pic.rgba.data() + y * w * 4;
    for (std::uint64_t x = 0; x < w; ++x, out += 4) {
      out[3] = 255;
      if (bpp <= 8) {
        std::uint64_t bit = x * bpp;
        unsigned idx = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        if (idx >= palette.size()) return bad("номер цвета вне палитры");
        out[0] = palette[idx][0], out[1] = palette[idx][1], out[2] = palette[idx][2];
      } else if (bpp == 24) {
        out[0] = row[x * 3 + 2], out[1] = row[x * 3 + 1], out[2] = row[x * 3];
      } else if (bpp == 32 && !rmask) {
        out[0] = row[x * 4 + 2], out[1] = row[x * 4 + 1], out[2] = row[x * 4];
      } else {
        std::uint32_t v = bpp == 16 ? le16(Bytes(row, stride), x * 2) : le32(Bytes(row, stride), x * 4);
        out[0] = masked(v, rmask), out[1] = masked(v, gmask), out[2] = masked(v, bmask);
        if (alpha) out[3] = masked(v, amask);
      }
    }
  }
  return pic;
}

// ---- fallback ----

bool is_heif_family(Bytes b) {
  if (!starts_with(b, "ftyp", 4)) return false;
  return heif_check_filetype(b.data(), static_cast<int>(std::min<std::size_t>(b.size(), 64))) !=
         heif_filetype_no;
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
  auto fail_heif = [](const heif_error& e) { return refuse(base::fill("HEIF: {}", e.message ? e.message : "libheif")); };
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

}  // namespace

std::optional<std::uint64_t> checked_pixel_bytes(std::uint64_t width, std::uint64_t height,
                                                 std::uint64_t bytes_per_pixel, std::uint64_t limit) {
  std::uint64_t n = 0;
  if (__builtin_mul_overflow(width, height, &n) || __builtin_mul_overflow(n, bytes_per_pixel, &n) || n > limit) {
    return std::nullopt;
  }
  return n;
}

PictureFormat sniff_picture_format(Bytes b) {
  if (starts_with(b, "\x89PNG\r\n\x1a\n")) return PictureFormat::Png;
  if (starts_with(b, "\xFF\xD8\xFF")) return PictureFormat::Jpeg;
  if (starts_with(b, "GIF87a") || starts_with(b, "GIF89a")) return PictureFormat::Gif;
  if (starts_with(b, "BM")) return PictureFormat::Bmp;
  if (starts_with(b, std::string_view("II*\0", 4)) || starts_with(b, std::string_view("MM\0*", 4)) ||
      starts_with(b, std::string_view("II+\0", 4)) || starts_with(b, std::string_view("MM\0+", 4))) {
    return PictureFormat::Tiff;
  }
  if (starts_with(b, "RIFF") && starts_with(b, "WEBP", 8)) return PictureFormat::WebP;
  if (starts_with(b, "ftyp", 4)) return PictureFormat::Heif;
  if (starts_with(b, std::string_view("\0\0\1\0", 4))) return PictureFormat::Ico;
  if (b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7') return PictureFormat::Pnm;
  if (starts_with(b, "qoif")) return PictureFormat::Qoi;
  if (starts_with(b, "DDS ") || starts_with(b, "#?RADIANCE") || starts_with(b, "\x76\x2f\x31\x01") ||
      starts_with(b, "farbfeld")) {
    return PictureFormat::Other;
  }
  return PictureFormat::Unknown;
}

const char* picture_format_name(PictureFormat f) {
  switch (f) {
    case PictureFormat::Bmp: return "BMP";
    case PictureFormat::Gif: return "GIF";
    case PictureFormat::Jpeg: return "JPEG";
    case PictureFormat::Png: return "PNG";
    case PictureFormat::Tiff: return "TIFF";
    case PictureFormat::WebP: return "WebP";
    case PictureFormat::Heif: return "HEIF";
    case PictureFormat::Ico: return "ICO";
    case PictureFormat::Pnm: return "PNM";
    case PictureFormat::Qoi: return "QOI";
    case PictureFormat::Other: return "этой картинки";
    case PictureFormat::Unknown: break;
  }
  return "неизвестный";
}

DecodeResult decode_picture(Bytes bytes, std::uint64_t limit) {
  switch (PictureFormat f = sniff_picture_format(bytes)) {
    case PictureFormat::Png: return decode_png(bytes, limit);
    case PictureFormat::Jpeg: return decode_jpeg(bytes, limit);
    case PictureFormat::Gif: return decode_gif(bytes, limit);
    case PictureFormat::Bmp: return decode_bmp(bytes, limit);
    case PictureFormat::Tiff: return decode_tiff(bytes, limit);
    case PictureFormat::WebP: return decode_webp(bytes, limit);
    case PictureFormat::Unknown: return refuse(kUnknownFormatText);
    default: return refuse(base::fill(kUnreadFormatText, picture_format_name(f)));
  }
}

DecodeResult decode_picture_fallback(Bytes bytes, std::uint64_t limit) {
  if (is_heif_family(bytes)) return decode_heif(bytes, limit);
  return decode_pixbuf(bytes, limit);
}

}  // namespace quorvan::host
