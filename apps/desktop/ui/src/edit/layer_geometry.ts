// The object layer's maps between the unturned page (points, y up) and the shown sheet (px from its top
// left), and the resize of a box on the sheet by a handle with its edges snapped.

import type { Box as SheetBox, MarkPlace } from "../page/page_geometry";
import { markBox } from "../page/page_geometry";
import { rotateMoveDelta, unrotatePageRect } from "../page/rotation";
import type { Box } from "./objects";
import { SNAP_PX } from "./snapping";

export const MIN_SIZE_PT = 2;

/** Screen px per point of the shown page. */
export const pxPerPt = (place: MarkPlace) => place.width / Math.max(place.shownWidthPt, 1e-6);

export const toSheet = (box: Box, place: MarkPlace): SheetBox => markBox(box, place);

/** A pointer movement on screen (px, y down) as a movement on the unturned page (points, y up). */
export function pageDelta(dxPx: number, dyPx: number, place: MarkPlace): { dx: number; dy: number } {
  const k = pxPerPt(place);
  return rotateMoveDelta(dxPx / k, -dyPx / k, place.rotationDeg);
}

/** A box on the sheet as a box on the unturned page. */
export function fromSheet(box: SheetBox, place: MarkPlace): Box {
  const k = pxPerPt(place);
  const shown = { x: box.left / k, y: (place.height - box.top - box.height) / k, width: box.width / k, height: box.height / k };
  return unrotatePageRect(shown, place.rotationDeg, place.shownWidthPt, place.shownHeightPt);
}

export type Handle = "nw" | "n" | "ne" | "e" | "se" | "s" | "sw" | "w";
export const HANDLES: readonly Handle[] = ["nw", "n", "ne", "e", "se", "s", "sw", "w"];

export interface SheetTargets {
  x: number[];
  y: number[];
}

function snapEdge(value: number, lines: readonly number[]): number {
  let best = value;
  let distance = Infinity;
  for (const line of lines) {
    const d = Math.abs(line - value);
    if (d <= SNAP_PX && d < distance) {
      best = line;
      distance = d;
    }
  }
  return best;
}

/** The box after dragging `handle` by (dx, dy) px; edges keep `min` px apart and snap unless `free`. */
export function resizeOnSheet(
  start: SheetBox,
  handle: Handle,
  dx: number,
  dy: number,
  min: number,
  targets: SheetTargets,
  free: boolean,
): SheetBox {
  let left = start.left;
  let top = start.top;
  let right = start.left + start.width;
  let bottom = start.top + start.height;
  const snap = (v: number, lines: number[], ok: (s: number) => boolean) => {
    if (free) return v;
    const s = snapEdge(v, lines);
    return ok(s) ? s : v;
  };
  if (handle.includes("w")) left = snap(Math.min(left + dx, right - min), targets.x, (s) => right - s >= min);
  if (handle.includes("e")) right = snap(Math.max(right + dx, left + min), targets.x, (s) => s - left >= min);
  if (handle.includes("n")) top = snap(Math.min(top + dy, bottom - min), targets.y, (s) => bottom - s >= min);
  if (handle.includes("s")) bottom = snap(Math.max(bottom + dy, top + min), targets.y, (s) => s - top >= min);
  return { left, top, width: right - left, height: bottom - top };
}

export function sheetTargets(neighbours: readonly SheetBox[], sheetWidth: number, sheetHeight: number): SheetTargets {
  const x = [0, sheetWidth / 2, sheetWidth];
  const y = [0, sheetHeight / 2, sheetHeight];
  for (const b of neighbours) {
    x.push(b.left, b.left + b.width / 2, b.left + b.width);
    y.push(b.top, b.top + b.height / 2, b.top + b.height);
  }
  return { x, y };
}
