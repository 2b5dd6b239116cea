// Snap targets of a moved or resized box: the page's edges and middle and the edges and centres of its
// neighbours. Holding Alt switches snapping off (the caller simply does not snap).

import type { Box } from "./objects";

export type GuideKind = "page" | "center" | "object";

export interface Guide {
  at: number;
  kind: GuideKind;
}

export interface SnapTargets {
  x: Guide[];
  y: Guide[];
}

export const SNAP_PX = 6;

function withinReach(a: Box, b: Box, reach: number): boolean {
  return (
    b.x <= a.x + a.width + reach &&
    a.x <= b.x + b.width + reach &&
    b.y <= a.y + a.height + reach &&
    a.y <= b.y + b.height + reach
  );
}

/** Targets for `moved` among `others` on a W × H page. */
export function snapGuides(moved: Box, others: readonly Box[], W: number, H: number): SnapTargets {
  const x: Guide[] = [
    { at: 0, kind: "page" },
    { at: W, kind: "page" },
    { at: W / 2, kind: "center" },
  ];
  const y: Guide[] = [
    { at: 0, kind: "page" },
    { at: H, kind: "page" },
    { at: H / 2, kind: "center" },
  ];
  const reach = Math.max(moved.width, moved.height, W / 12);
  for (const other of others) {
    if (!withinReach(moved, other, reach)) continue;
    x.push({ at: other.x, kind: "object" }, { at: other.x + other.width / 2, kind: "object" }, { at: other.x + other.width, kind: "object" });
    y.push({ at: other.y, kind: "object" }, { at: other.y + other.height / 2, kind: "object" }, { at: other.y + other.height, kind: "object" });
  }
  return { x, y };
}

/** The shift that brings the nearest of `values` onto a line within `threshold`, and that line. */
export function snapAxis(values: readonly number[], lines: readonly Guide[], threshold: number): { shift: number; guide: Guide | null } {
  let best: { shift: number; guide: Guide | null } = { shift: 0, guide: null };
  let bestDistance = Infinity;
  for (const value of values) {
    for (const line of lines) {
      const distance = Math.abs(line.at - value);
      if (distance <= threshold && distance < bestDistance) {
        bestDistance = distance;
        best = { shift: line.at - value, guide: line };
      }
    }
  }
  return best;
}

/** The box moved onto its nearest targets; `scale` is screen px per point. */
export function snapBox(box: Box, targets: SnapTargets, scale: number): { box: Box; guides: { x: Guide | null; y: Guide | null } } {
  const threshold = SNAP_PX / Math.max(scale, 0.0001);
  const sx = snapAxis([box.x, box.x + box.width / 2, box.x + box.width], targets.x, threshold);
  const sy = snapAxis([box.y, box.y + box.height / 2, box.y + box.height], targets.y, threshold);
  return { box: { ...box, x: box.x + sx.shift, y: box.y + sy.shift }, guides: { x: sx.guide, y: sy.guide } };
}
