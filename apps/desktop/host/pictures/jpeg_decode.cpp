/*
 * Decodes a JPEG with libjpeg into RGBA, or into four-channel CMYK that is then converted in
 * place. read_rows calls header, checks the size and calls rows, in that order, on one JpegReader
 * that keeps the decompressor between the two. libjpeg reports fatal errors by a jump back into
 * whichever of these is running, which then returns false and leaves the text for message().
 */
#include "apps/desktop/host/pictures/decoders.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "apps/desktop/host/pictures/decode_support.h"

namespace quorvan::host::pictures {

namespace {

// mgr must stay the first member: jpeg_fail casts the pointer to it back to the whole struct.
struct JpegErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

// libjpeg does not expect error_exit to return, so this jumps out once the text is saved.
void jpeg_fail(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}
void jpeg_quiet(j_common_ptr, int) {}

class JpegReader {
 public:
  explicit JpegReader(Bytes data) : data_(data) {
    // jpeg_std_error fills in the whole manager, so the two overrides must follow it. cinfo_ now
    // points into this object, which therefore must not be copied or moved.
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
    // Set only once creation has succeeded, so the destructor never destroys a struct that was not
    // created.
    created_ = true;
    jpeg_mem_src(&cinfo_, data_.data(), static_cast<unsigned long>(data_.size()));
    jpeg_read_header(&cinfo_, TRUE);
    // libjpeg can turn YCCK into CMYK but neither into RGB, so these two come out as ink values
    // for decode_jpeg to convert.
    cmyk_ = cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK;
    cinfo_.out_color_space = cmyk_ ? JCS_CMYK : JCS_EXT_RGBA;
    w = cinfo_.image_width;
    h = cinfo_.image_height;
    stored_bpp = static_cast<std::uint32_t>(cinfo_.num_components);
    return true;
  }

  bool rows(std::uint8_t* out, std::uint32_t w, std::uint32_t h) {
    // A jump target dies with the function that set it, so the one from header cannot serve here.
    if (setjmp(errors_.jump)) return false;
    jpeg_start_decompress(&cinfo_);
    // The buffer was sized as w * h * 4, so any other output shape is refused before a line is
    // written.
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

}  // namespace

DecodeResult decode_jpeg(Bytes data, std::uint64_t limit) {
  JpegReader r(data);
  auto decoded = read_rows(r, "JPEG", limit);
  if (!decoded) return decoded;
  DecodedPicture& pic = *decoded;
  if (r.cmyk()) {
    // Adobe writes CMYK inverted; either way, colour = (255 - ink) scaled by (255 - black).
    bool inv = r.adobe_inverted();
    for (std::size_t i = 0; i < pic.rgba.size(); i += 4) {
      // All four are read before any is overwritten, as black sits in the alpha slot. Uninverted
      // ink 55 and black 155 become 200 and 100, giving (20000 + 127) / 255 = 78.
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

}  // namespace quorvan::host::pictures
