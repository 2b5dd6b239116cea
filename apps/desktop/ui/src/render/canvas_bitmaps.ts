// Bitmaps on canvases: the engine's RGBA rows drawn into a canvas, and cached handles of drawn canvases.

import type { Bitmap } from "../engine/types";
import type { Closable } from "./caches";

export interface DrawnBitmap extends Closable {
  image: CanvasImageSource;
}

/** The pixels as ImageData wants them: a view of the same memory when it is a plain ArrayBuffer, else a copy. */
export function imageDataPixels(rgba: Uint8Array): Uint8ClampedArray<ArrayBuffer> {
  const buffer = rgba.buffer;
  if (buffer instanceof ArrayBuffer) return new Uint8ClampedArray(buffer, rgba.byteOffset, rgba.byteLength);
  const copy = new Uint8ClampedArray(rgba.byteLength);
  copy.set(rgba);
  return copy;
}

/** Writes the bitmap's rows at row `y`; false without a 2D context or when the pixels do not fill the size. */
export function putBitmap(canvas: HTMLCanvasElement, bitmap: Bitmap, y = 0): boolean {
  if (!(bitmap.width > 0 && bitmap.height > 0) || bitmap.rgba.byteLength !== bitmap.width * bitmap.height * 4) {
    return false;
  }
  const context = canvas.getContext("2d");
  if (!context || typeof ImageData === "undefined") return false;
  context.putImageData(new ImageData(imageDataPixels(bitmap.rgba), bitmap.width, bitmap.height), 0, y);
  return true;
}

export function drawStretched(canvas: HTMLCanvasElement, image: DrawnBitmap): void {
  const context = canvas.getContext("2d");
  if (!context) return;
  context.clearRect(0, 0, canvas.width, canvas.height);
  context.drawImage(image.image, 0, 0, canvas.width, canvas.height);
}

/** A cacheable handle of what a canvas shows: an ImageBitmap where the web view has them, else a copy. */
export async function handleOf(canvas: HTMLCanvasElement): Promise<DrawnBitmap> {
  const make = (globalThis as { createImageBitmap?: (c: HTMLCanvasElement) => Promise<ImageBitmap> }).createImageBitmap;
  if (make) {
    const image = await make(canvas);
    return { image, width: image.width, height: image.height, close: () => image.close() };
  }
  const copy = document.createElement("canvas");
  copy.width = canvas.width;
  copy.height = canvas.height;
  copy.getContext("2d")?.drawImage(canvas, 0, 0);
  return { image: copy, width: copy.width, height: copy.height, close: () => undefined };
}

/** A picture of RGBA pixels as a data URL (stamps), or null without a canvas. */
export function bitmapUrl(bitmap: Bitmap): string | null {
  if (typeof document === "undefined") return null;
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, bitmap.width);
  canvas.height = Math.max(1, bitmap.height);
  if (!putBitmap(canvas, bitmap)) return null;
  try {
    return canvas.toDataURL("image/png");
  } catch {
    return null;
  }
}

/**
 * Draws a band at row `y`: written as it is when it has the canvas's width, else stretched to that width (an
 * answer the back end clamped).
 */
export function drawBand(canvas: HTMLCanvasElement, bitmap: Bitmap, y: number): boolean {
  if (bitmap.width === canvas.width) return putBitmap(canvas, bitmap, y);
  const band = document.createElement("canvas");
  band.width = Math.max(1, bitmap.width);
  band.height = Math.max(1, bitmap.height);
  if (!putBitmap(band, bitmap)) return false;
  return drawImageBand(canvas, band, y);
}

/** Draws a picture of a band at row `y`, stretched to the canvas's width; false without a 2D context. */
export function drawImageBand(canvas: HTMLCanvasElement, image: CanvasImageSource & { width: number; height: number }, y: number): boolean {
  const context = canvas.getContext("2d");
  if (!context) return false;
  const height = (image.height * canvas.width) / Math.max(1, image.width);
  context.drawImage(image, 0, y, canvas.width, height);
  return true;
}

/** Sizes a canvas's backing store; resizing clears it, so an unchanged size is left alone. True when resized. */
export function sizeCanvas(canvas: HTMLCanvasElement, width: number, height: number): boolean {
  const resized = canvas.width !== width || canvas.height !== height;
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  return resized;
}

/** Whether raw rows become an ImageBitmap at once (through an offscreen canvas). */
export function makesBitmaps(): boolean {
  return typeof createImageBitmap === "function" && typeof OffscreenCanvas !== "undefined";
}

/**
 * The page canvas's bitmap renderer, or null where the web view has none (or the canvas already draws in 2D).
 * A canvas shown by whole bitmaps hands them to the compositor as they are; a 2D canvas copies its pixels out
 * again at commits, which a trace of paging in Chromium showed as the largest cost of a page turn.
 */
export function bitmapRendererOf(canvas: HTMLCanvasElement): ImageBitmapRenderingContext | null {
  if (!makesBitmaps()) return null;
  try {
    return (canvas.getContext("bitmaprenderer") as ImageBitmapRenderingContext | null) ?? null;
  } catch {
    return null;
  }
}

/**
 * Lets go of what a canvas that leaves the page shows, now rather than when the collector finds the canvas: in
 * the web view a hundred pages turned had left their canvases' bitmaps, hundreds of MB, waiting for it.
 */
export function releaseCanvas(canvas: HTMLCanvasElement): void {
  const renderer = bitmapRendererOf(canvas);
  canvas.width = 0;
  canvas.height = 0;
  // Emptied at the canvas's size: at the page's size that made a blank page's worth of pixels (profiled).
  renderer?.transferFromImageBitmap(null);
}

/**
 * The engine's RGBA rows as an ImageBitmap at once, or null when the pixels do not fill the size: written into
 * an offscreen canvas, which hands its bitmap over without a copy or a wait.
 */
export function imageBitmapOf(bitmap: Bitmap): ImageBitmap | null {
  if (!(bitmap.width > 0 && bitmap.height > 0) || bitmap.rgba.byteLength !== bitmap.width * bitmap.height * 4) return null;
  const surface = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = surface.getContext("2d");
  if (!context) return null;
  context.putImageData(new ImageData(imageDataPixels(bitmap.rgba), bitmap.width, bitmap.height), 0, 0);
  return surface.transferToImageBitmap();
}

/** A copy of a drawn bitmap to hand to a renderer, which takes it over: the cached one stays whole. */
export function copyToShow(drawn: DrawnBitmap): Promise<ImageBitmap> {
  return createImageBitmap(drawn.image as ImageBitmapSource);
}
