// Freehand strokes: the smoothed preview, the simplified stroke that is stored, and the Shift straight line.
// Points are page fractions {x, y}, y from the bottom.

import type { Point } from "../session/records";

const mid = (a: Point, b: Point, t: number): Point => ({ x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t });

/** n passes of a three-point average, then n passes of corner cutting; the end points stay. */
export function smoothStroke(points: readonly Point[], passes: number): Point[] {
  if (points.length < 3 || passes <= 0) return points.slice();
  let out = points.slice();
  for (let pass = 0; pass < passes; pass++) {
    out = out.map((p, i) =>
      i === 0 || i === out.length - 1
        ? p
        : { x: (out[i - 1]!.x + p.x + out[i + 1]!.x) / 3, y: (out[i - 1]!.y + p.y + out[i + 1]!.y) / 3 },
    );
  }
  for (let pass = 0; pass < passes; pass++) {
    const cut: Point[] = [out[0]!];
    for (let i = 0; i + 1 < out.length; i++) cut.push(mid(out[i]!, out[i + 1]!, 0.25), mid(out[i]!, out[i + 1]!, 0.75));
    cut.push(out[out.length - 1]!);
    out = cut;
  }
  return out;
}

/** The distance from p to the segment ab (to its nearer end beyond them). */
export function pointSegmentDistance(p: Point, a: Point, b: Point): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const l2 = dx * dx + dy * dy;
  const t = l2 === 0 ? 0 : Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2));
  return Math.hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

/** Ramer–Douglas–Peucker, measured to the segment: a stroke that turns back along itself keeps its far end. */
export function simplifyStroke(points: readonly Point[], tolerance: number): Point[] {
  if (points.length < 3) return points.slice();
  const keep = new Array<boolean>(points.length).fill(false);
  keep[0] = keep[points.length - 1] = true;
  const spans: Array<[number, number]> = [[0, points.length - 1]];
  while (spans.length > 0) {
    const [a, b] = spans.pop()!;
    let far = -1;
    let farthest = 0;
    for (let i = a + 1; i < b; i++) {
      const d = pointSegmentDistance(points[i]!, points[a]!, points[b]!);
      if (d > farthest) [far, farthest] = [i, d];
    }
    if (far >= 0 && farthest > tolerance) {
      keep[far] = true;
      spans.push([a, far], [far, b]);
    }
  }
  return points.filter((_, i) => keep[i]);
}

/** The tolerance of a stored stroke: min(0.0008, 0.3 px of the sheet's longer side), 0.0008 without a size. */
export function strokeTolerance(sheet: { width: number; height: number }): number {
  const longer = Math.max(sheet.width, sheet.height);
  return longer > 0 ? Math.min(0.0008, 0.3 / longer) : 0.0008;
}

/** The line from `from` to `to` with its angle, measured on the sheet, rounded to a multiple of `step` degrees. */
export function straightLine(from: Point, to: Point, sheet: { width: number; height: number }, step = 15): Point {
  const dx = (to.x - from.x) * sheet.width;
  const dy = (to.y - from.y) * sheet.height;
  const length = Math.hypot(dx, dy);
  if (length === 0 || sheet.width <= 0 || sheet.height <= 0) return to;
  const unit = (step * Math.PI) / 180;
  const angle = Math.round(Math.atan2(dy, dx) / unit) * unit;
  return { x: from.x + (length * Math.cos(angle)) / sheet.width, y: from.y + (length * Math.sin(angle)) / sheet.height };
}
