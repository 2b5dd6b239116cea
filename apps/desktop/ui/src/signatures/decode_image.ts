// Pictures decoded by the web view into RGBA pixels, at most 2,000 px on the longer side.

import type { ImageInput } from "../engine/types";
import { sniffPictureType } from "./picture_type";

export const DECODE_MAX_PX = 2000;

/** The decoded size: scaled by min(1, 2000 / the longer side), each side rounded and at least 1 px. */
export function decodedSize(width: number, height: number): { width: number; height: number } {
  const k = Math.min(1, DECODE_MAX_PX / Math.max(width, height, 1));
  return { width: Math.max(1, Math.round(width * k)), height: Math.max(1, Math.round(height * k)) };
}

/** `type` is the file's own type when it has one; else it is read from the bytes. */
export async function decodeImage(bytes: Uint8Array, type?: string): Promise<ImageInput> {
  const mime = type || sniffPictureType(bytes)?.mime || "";
  const bitmap = await createImageBitmap(new Blob([bytes as Uint8Array<ArrayBuffer>], mime ? { type: mime } : undefined));
  try {
    const size = decodedSize(bitmap.width, bitmap.height);
    const canvas = document.createElement("canvas");
    canvas.width = size.width;
    canvas.height = size.height;
    const context = canvas.getContext("2d");
    if (!context) throw new Error("не удалось получить контекст для декодирования");
    context.drawImage(bitmap, 0, 0, size.width, size.height);
    const data = context.getImageData(0, 0, size.width, size.height).data;
    return { width: size.width, height: size.height, rgba: new Uint8Array(data.buffer, data.byteOffset, data.byteLength) };
  } finally {
    bitmap.close();
  }
}
