// Byte arrays cross the wire as JSON arrays of numbers, except the render answers, which are raw.

import type { Bitmap } from "./types";
import { PdfEngineError } from "./errors";

export function bytesToWire(bytes: Uint8Array): number[] {
  return Array.from(bytes);
}

export function bytesFromWire(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (Array.isArray(value)) return Uint8Array.from(value as number[]);
  throw new PdfEngineError("pdfium", "Движок вернул байты не списком чисел", value);
}

/**
 * Unpacks a RenderedBitmap answer: width and height as little-endian u32, then the RGBA rows. The pixels are
 * a view of the received buffer, not a copy.
 */
export function unpackBitmap(answer: unknown): Bitmap {
  let view: Uint8Array;
  if (answer instanceof ArrayBuffer) view = new Uint8Array(answer);
  else if (answer instanceof Uint8Array) view = answer;
  else throw new PdfEngineError("pdfium", "Движок вернул вместо картинки не байты", answer);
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
