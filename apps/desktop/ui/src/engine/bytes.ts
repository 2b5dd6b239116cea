// Byte arrays cross the wire as JSON arrays of numbers, except the render answers, which are raw.

import type { Bitmap, PngPicture } from "./types";
import { PdfEngineError } from "./errors";

export function bytesToWire(bytes: Uint8Array): number[] {
  return Array.from(bytes);
}

export function bytesFromWire(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (Array.isArray(value)) return Uint8Array.from(value as number[]);
  throw new PdfEngineError("pdfium", "Движок вернул байты не списком чисел", value);
}

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

function bytesOf(answer: unknown): Uint8Array {
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
  if (answer instanceof Uint8Array) return answer;
  throw new PdfEngineError("pdfium", "Движок вернул вместо картинки не байты", answer);
}

/**
 * A render answer asked for as a PNG: the file as it came, with its size from the IHDR chunk. A raw answer
 * (a road that does not compress, e.g. the window's shared memory) is unpacked as a RenderedBitmap.
 */
export function unpackPicture(answer: unknown): Bitmap | PngPicture {
  const view = bytesOf(answer);
  if (!PNG_SIGNATURE.every((byte, i) => view[i] === byte)) return unpackBitmap(view);
  if (view.byteLength < 24) {
    throw new PdfEngineError("pdfium", `Движок вернул неполную картинку: ${view.byteLength} байт`, answer);
  }
  const header = new DataView(view.buffer, view.byteOffset + 16, 8);
  return { width: header.getUint32(0), height: header.getUint32(4), png: view };
}

/**
 * Unpacks a RenderedBitmap answer: width and height as little-endian u32, then the RGBA rows. The pixels are
 * a view of the received buffer, not a copy.
 */
export function unpackBitmap(answer: unknown): Bitmap {
  const view = bytesOf(answer);
  if (view.byteLength < 8) {
    throw new PdfEngineError("pdfium", `Движок вернул неполную картинку: ${view.byteLength} байт`, answer);
  }
  const header = new DataView(view.buffer, view.byteOffset, 8);
  const width = header.getUint32(0, true);
  const height = header.getUint32(4, true);
  const rgba = new Uint8Array(view.buffer, view.byteOffset + 8, view.byteLength - 8);
  if (rgba.byteLength !== width * height * 4) {
    throw new PdfEngineError(
      "pdfium",
      `Движок вернул неполную картинку: ${rgba.byteLength} байт вместо ${width * height * 4}`,
      answer,
    );
  }
  return { width, height, rgba };
}
