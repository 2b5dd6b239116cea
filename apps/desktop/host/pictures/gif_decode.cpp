/*
 * Walks a GIF's records through giflib until the first image, remembering the transparent index
 * from any graphics control extension on the way, then draws that image on a transparent canvas
 * and returns. giflib pulls its bytes from a GifSource cursor in memory. The canvas is sized and
 * checked against the limit before any line is decoded, and both interlaced and plain images are
 * written through the same row helper.
 */
#include "apps/desktop/host/pictures/decoders.h"

#include <algorithm>
#include <cstring>

#include <gif_lib.h>

#include "apps/desktop/host/pictures/decode_support.h"

namespace quorvan::host::pictures {

namespace {

struct GifSource {
  Bytes data;
  std::size_t pos = 0;
};

// Returns fewer bytes than asked near the end and 0 at it, which giflib takes as a read error. pos
// never passes the size, so the subtraction cannot wrap; a negative n counts as 0.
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

}  // namespace

// The first frame drawn on the logical screen, which is transparent elsewhere.
DecodeResult decode_gif(Bytes data, std::uint64_t limit) {
  // giflib keeps this pointer as UserData, so src must outlive gif. Being declared before closer,
  // it is destroyed after the file is closed.
  GifSource src{data};
  int err = 0;
  GifFileType* gif = DGifOpen(&src, gif_read_mem, &err);
  if (!gif) return refuse(base::fill("GIF: {}", GifErrorString(err)));
  GifCloser closer{gif};
  // The message is built before closer runs, while gif->Error can still be read.
  auto fail_gif = [&]() { return refuse(base::fill("GIF: {}", GifErrorString(gif->Error))); };
  // -1 matches no colour index, so without an extension no pixel is skipped as transparent.
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return fail_gif();
    if (type == TERMINATE_RECORD_TYPE) return refuse("GIF: в файле нет ни одного кадра");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return fail_gif();
      // ext[0] is the length of the sub-block and the payload starts at ext + 1.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      // The remaining sub-blocks have to be consumed before the next record type can be read; ext
      // turns null after the last.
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
    // The canvas grows to hold a frame that sticks out of the screen: with SWidth 10, Left 4 and
    // Width 8 it becomes 12 wide. This keeps put_row inside the buffer.
    std::uint64_t sw = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::max(gif->SWidth, 0)), d.Left + fw);
    std::uint64_t sh = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::max(gif->SHeight, 0)), d.Top + fh);
    if (sw > 0xFFFFFFFFu || sh > 0xFFFFFFFFu) return too_large(limit);
    auto size = rgba_size(sw, sh, 4, limit);
    if (!size) return std::unexpected(size.error());
    // A frame's own colour table takes precedence over the file's.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) return refuse("GIF: нет таблицы цветов");
    DecodedPicture pic{static_cast<std::uint32_t>(sw), static_cast<std::uint32_t>(sh),
                       std::vector<std::uint8_t>(*size, 0)};
    std::vector<GifPixelType> line(fw);
    auto put_row = [&](std::uint64_t y) {
      std::uint8_t* out = pic.rgba.data() + ((d.Top + y) * sw + d.Left) * 4;
      for (std::uint64_t x = 0; x < fw; ++x, out += 4) {
        int idx = line[x];
        // Skipped pixels keep the zero fill and so stay transparent; this includes indexes beyond
        // the colour table.
        if (idx == transparent || idx >= map->ColorCount) continue;
        out[0] = map->Colors[idx].Red;
        out[1] = map->Colors[idx].Green;
        out[2] = map->Colors[idx].Blue;
        out[3] = 255;
      }
    };
    if (d.Interlace) {
      // Lines arrive in four passes. For 10 rows the order is 0, 8, then 4, then 2, 6, then 1, 3,
      // 5, 7, 9.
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

}  // namespace quorvan::host::pictures
