// The numbers of placed stamps: angles, the box a stamp takes on the sheet, dragging, scaling, turning by the
// handle, the sizes of text stamps and watermarks, and the signature pad's output box.

import { clamp01 } from "../session/plan";
import type { Stamp } from "../session/records";

export const MIN_STAMP_WIDTH = 0.05;
export const TEXT_PX_PER_PT = 4;
export const PAD_LINE_PX = 2.4;
export const PAD_OUTPUT_PX = 1200;

/** Into −180 < r ≤ 180 with one decimal; a value that is not finite gives 0 and −0 is written as 0. */
export function normalizeAngle(degrees: number): number {
  if (!Number.isFinite(degrees)) return 0;
  let r = degrees % 360;
  if (r <= -180) r += 360;
  if (r > 180) r -= 360;
  // Rounding may reach −180 from above it (−179.96), which lies outside the range.
  const rounded = Math.round(r * 10) / 10;
  return rounded === -180 ? 180 : rounded === 0 ? 0 : rounded;
}

/** The pointer's angle about a centre in screen pixels: 0 straight up, clockwise positive. */
export function pointerAngle(centre: { x: number; y: number }, pointer: { x: number; y: number }): number {
  return (Math.atan2(pointer.x - centre.x, -(pointer.y - centre.y)) * 180) / Math.PI;
}

/** The rotation a turning drag gives: rounded to 15° with Shift, else to 1°, and normalised. */
export function snappedTurn(angle: number, offset: number, shift: boolean): number {
  const step = shift ? 15 : 1;
  return normalizeAngle(Math.round((angle - offset) / step) * step);
}

export interface Picture {
  width: number;
  height: number;
}

/** Height over width of a picture, safe for an empty one. */
export const aspectOf = (picture: Picture) => picture.height / Math.max(picture.width, 1);

/** The unturned stamp's box on a sheet of `paper` pixels, top-left origin. */
export function stampBox(stamp: Pick<Stamp, "x" | "y" | "width">, picture: Picture, paper: Picture) {
  const width = stamp.width * paper.width;
  const height = width * aspectOf(picture);
  return { left: stamp.x * paper.width, top: paper.height - stamp.y * paper.height - height, width, height };
}

/** Where a drag of (dx, dy) sheet pixels from (x0, y0) puts the stamp's corner. */
export function draggedCorner(x0: number, y0: number, dx: number, dy: number, paper: Picture) {
  return { x: clamp01(x0 + dx / Math.max(paper.width, 1)), y: clamp01(y0 - dy / Math.max(paper.height, 1)) };
}

/** The width the size handle gives after dx sheet pixels. */
export function resizedWidth(w0: number, dx: number, paperWidth: number): number {
  return Math.min(1, Math.max(MIN_STAMP_WIDTH, w0 + dx / Math.max(paperWidth, 1)));
}

/** Width and height fractions of a picture drawn at `TEXT_PX_PER_PT` on a page of W × H points as shown. */
export function textStampSize(picture: Picture, page: Picture) {
  const width = Math.min(1, picture.width / TEXT_PX_PER_PT / page.width);
  return { width, height: width * aspectOf(picture) * (page.width / page.height) };
}

/** The pad's strokes (points of strokes with at least 2) as a picture box: origin, scale and pixel size. */
export function padOutputBox(strokes: ReadonlyArray<ReadonlyArray<{ x: number; y: number }>>) {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const stroke of strokes) {
    if (stroke.length < 2) continue;
    for (const p of stroke) {
      minX = Math.min(minX, p.x);
      minY = Math.min(minY, p.y);
      maxX = Math.max(maxX, p.x);
      maxY = Math.max(maxY, p.y);
    }
  }
  if (minX === Infinity) return null;
  minX -= PAD_LINE_PX;
  minY -= PAD_LINE_PX;
  const w = maxX + PAD_LINE_PX - minX;
  const h = maxY + PAD_LINE_PX - minY;
  const scale = Math.min(PAD_OUTPUT_PX / w, PAD_OUTPUT_PX / h);
  return {
    minX,
    minY,
    scale,
    width: Math.max(1, Math.round(w * scale)),
    height: Math.max(1, Math.round(h * scale)),
  };
}
