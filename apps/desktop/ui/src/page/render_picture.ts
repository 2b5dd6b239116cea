// Rendered pixels as an ImageBitmap: a PNG answer decoded by the browser off the page's thread, raw rows
// written through an offscreen canvas. Over HTTP the raw rows of a page or a viewport cost Chromium more to
// receive than anything else on the way to the screen (traced), so that road asks for the PNG.

import type { DocumentHandle } from "../engine/native_engine";
import type { Bitmap, PngPicture, RegionRequest } from "../engine/types";
import { currentShell } from "../shell/services";
import { imageBitmapOf } from "../render/canvas_bitmaps";

/** Whether renders are asked for as PNGs: where their bytes travel over HTTP and the browser decodes pictures. */
export function rendersAsPictures(shell = currentShell()): boolean {
  return !shell?.renderInto && typeof createImageBitmap === "function";
}

/** A handle that may answer renders as PNG files (test doubles often only answer raw rows). */
export type PictureHandle = Pick<DocumentHandle, "renderPage"> & Partial<Pick<DocumentHandle, "renderPicture">>;

/** A region's pixels (a whole page, a band, a sharp region) in the road's cheaper form: a PNG over HTTP, else raw rows. */
export function renderPictureOf(
  handle: PictureHandle,
  pageIndex: number,
  request: RegionRequest,
  signal?: AbortSignal,
): Promise<Bitmap | PngPicture> {
  return handle.renderPicture && rendersAsPictures()
    ? handle.renderPicture(pageIndex, request, signal)
    : handle.renderPage(pageIndex, request, signal);
}

export function isPng(picture: Bitmap | PngPicture): picture is PngPicture {
  return "png" in picture;
}

/**
 * The picture as an ImageBitmap. It is used up: raw rows, once copied into the bitmap, go back to the shell's
 * render road for a later answer, so the caller must not read them again.
 */
export async function imageOfPicture(picture: Bitmap | PngPicture, shell = currentShell()): Promise<ImageBitmap | null> {
  if (!isPng(picture)) {
    const image = imageBitmapOf(picture);
    const buffer = picture.rgba.buffer;
    if (image && buffer instanceof ArrayBuffer) shell?.givePixelsBack?.(buffer);
    return image;
  }
  const image = await decodePng(picture.png);
  if (image.width === picture.width && image.height === picture.height) return image;
  image.close();
  return null;
}

interface FrameDecoder {
  decode(): Promise<{ image: CanvasImageSource & { close(): void } }>;
  close(): void;
}
type DecoderClass = new (init: { data: Uint8Array; type: string }) => FrameDecoder;

/**
 * The browser's image decoder where it has one: in Chromium a Blob of the bytes registers them with the
 * browser process in a call that waits for it, traced at tens of ms on a busy machine.
 */
async function decodePng(png: Uint8Array): Promise<ImageBitmap> {
  const Decoder = (globalThis as { ImageDecoder?: DecoderClass }).ImageDecoder;
  if (!Decoder) return createImageBitmap(new Blob([png as Uint8Array<ArrayBuffer>], { type: "image/png" }));
  const decoder = new Decoder({ data: png, type: "image/png" });
  try {
    const { image } = await decoder.decode();
    try {
      return await createImageBitmap(image);
    } finally {
      image.close();
    }
  } finally {
    decoder.close();
  }
}
