// Turning rectangles and movements between the unturned page (PDF points, y up) and the page as shown.

import { normalizeRotation } from "../session/plan";

export interface PtRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A page's total rotation: its own plus the plan's extra, clockwise, in 0..270. */
export function totalRotation(ownDeg: number, extraDeg: number): number {
  return normalizeRotation((ownDeg || 0) + (extraDeg || 0));
}

/** Turns a rectangle on an unturned W × H page clockwise by the rotation (in quarter turns). */
export function rotatePageRect(rect: PtRect, rotationDeg: number, W: number, H: number): PtRect {
  const { x, y, width, height } = rect;
  switch (normalizeRotation(rotationDeg)) {
    case 90:
      return { x: y, y: W - x - width, width: height, height: width };
    case 180:
      return { x: W - x - width, y: H - y - height, width, height };
    case 270:
      return { x: H - y - height, y: x, width: height, height: width };
    default:
      return { ...rect };
  }
}

/** The opposite turn; W and H are the turned page's size. */
export function unrotatePageRect(rect: PtRect, rotationDeg: number, W: number, H: number): PtRect {
  return rotatePageRect(rect, 360 - normalizeRotation(rotationDeg), W, H);
}

const plus0 = (v: number) => (v === 0 ? 0 : v);

/** A movement made on the turned page, as a movement on the unturned page. */
export function rotateMoveDelta(dx: number, dy: number, rotationDeg: number): { dx: number; dy: number } {
  switch (normalizeRotation(rotationDeg)) {
    case 90:
      return { dx: plus0(-dy), dy: plus0(dx) };
    case 180:
      return { dx: plus0(-dx), dy: plus0(-dy) };
    case 270:
      return { dx: plus0(dy), dy: plus0(-dx) };
    default:
      return { dx: plus0(dx), dy: plus0(dy) };
  }
}

/**
 * A rectangle on the turned sheet in screen pixels (from the top-left, y down) as a rectangle on the unturned
 * sheet; TW × TH is the turned sheet's size. Used to ask for the sharp region of a turned page. With y down,
 * turning back is the same map as `rotatePageRect` with y up.
 */
export function unturnScreenRect(rect: PtRect, rotationDeg: number, TW: number, TH: number): PtRect {
  return rotatePageRect(rect, rotationDeg, TW, TH);
}
