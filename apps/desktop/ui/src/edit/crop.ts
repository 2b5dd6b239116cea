// The picture placer's crop rectangle, in fractions of the shown picture (top-left origin).

export interface Crop {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export const WHOLE: Crop = { left: 0, top: 0, right: 1, bottom: 1 };
const GAP = 0.05;
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The rectangle moved by (dx, dy), keeping its size inside the picture. */
export function moveCrop(c: Crop, dx: number, dy: number): Crop {
  const w = c.right - c.left;
  const h = c.bottom - c.top;
  const left = clamp(c.left + dx, 0, 1 - w);
  const top = clamp(c.top + dy, 0, 1 - h);
  return { left, top, right: left + w, bottom: top + h };
}

/**
 * `start` dragged by a handle; with `keep` a corner keeps the start's ratio of width to height, the new
 * height applied to the top edge for the north corners and to the bottom edge for the south ones.
 */
export function dragCropHandle(start: Crop, handle: string, dx: number, dy: number, keep: boolean): Crop {
  let { left, top, right, bottom } = start;
  if (handle.includes("w")) left = clamp(start.left + dx, 0, right - GAP);
  if (handle.includes("e")) right = clamp(start.right + dx, left + GAP, 1);
  if (handle.includes("n")) top = clamp(start.top + dy, 0, bottom - GAP);
  if (handle.includes("s")) bottom = clamp(start.bottom + dy, top + GAP, 1);
  if (keep && handle.length === 2) {
    const ratio = (start.right - start.left) / (start.bottom - start.top);
    const height = (right - left) / ratio;
    if (handle.startsWith("n")) top = clamp(bottom - height, 0, bottom - GAP);
    else bottom = clamp(top + height, top + GAP, 1);
  }
  return { left, top, right, bottom };
}

export function croppedSize(c: Crop, width: number, height: number): { width: number; height: number } {
  return {
    width: Math.max(1, Math.round((c.right - c.left) * width)),
    height: Math.max(1, Math.round((c.bottom - c.top) * height)),
  };
}

/** The width on the page as typed: empty or zero counts as 1. */
export function pageWidthOf(typed: string): number {
  const value = Math.round(Number(typed.replace(",", ".")));
  return Number.isFinite(value) && value >= 1 ? value : 1;
}

export const isWhole = (c: Crop) => c.left === 0 && c.top === 0 && c.right === 1 && c.bottom === 1;
