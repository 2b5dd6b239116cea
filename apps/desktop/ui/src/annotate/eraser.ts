// The eraser: cuts what it touches out of freehand strokes and removes touched shapes whole. Measured in
// sheet pixels; answers the same list when nothing changed, so no redraw or undo step follows.

import type { Drawing, Point } from "../session/records";
import { pointSegmentDistance } from "./strokes";

export const ERASER_RADIUS = 8;

type Xy = { x: number; y: number };

const cross = (o: Xy, a: Xy, b: Xy) => (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);

function crosses(a: Xy, b: Xy, c: Xy, d: Xy): boolean {
  const d1 = cross(c, d, a);
  const d2 = cross(c, d, b);
  const d3 = cross(a, b, c);
  const d4 = cross(a, b, d);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

/** Distance between two segments, 0 when they cross. */
export function segmentDistance(a: Xy, b: Xy, c: Xy, d: Xy): number {
  if (crosses(a, b, c, d)) return 0;
  return Math.min(pointSegmentDistance(a, c, d), pointSegmentDistance(b, c, d), pointSegmentDistance(c, a, b), pointSegmentDistance(d, a, b));
}

/** The stroke's segments in pixels: a one-point stroke is its point; a closed stroke adds its closing segment. */
function segments(points: readonly Xy[], closed: boolean): Array<[Xy, Xy]> {
  if (points.length === 1) return [[points[0]!, points[0]!]];
  const out: Array<[Xy, Xy]> = [];
  for (let i = 0; i + 1 < points.length; i++) out.push([points[i]!, points[i + 1]!]);
  if (closed && points.length > 2) out.push([points[points.length - 1]!, points[0]!]);
  return out;
}

/** Points along the polyline every `spacing`, the first and last included. */
function resample(points: readonly Xy[], spacing: number): Xy[] {
  const out: Xy[] = [points[0]!];
  let carried = 0;
  for (let i = 0; i + 1 < points.length; i++) {
    const a = points[i]!;
    const b = points[i + 1]!;
    const length = Math.hypot(b.x - a.x, b.y - a.y);
    let at = spacing - carried;
    while (at <= length) {
      out.push({ x: a.x + ((b.x - a.x) * at) / length, y: a.y + ((b.y - a.y) * at) / length });
      at += spacing;
    }
    carried = length - (at - spacing);
  }
  const last = points[points.length - 1]!;
  const end = out[out.length - 1]!;
  if (end.x !== last.x || end.y !== last.y) out.push(last);
  return out;
}

export function eraseDrawings(
  drawings: Drawing[],
  page: number,
  from: Point,
  to: Point,
  radius: number,
  sheet: { width: number; height: number },
): Drawing[] {
  const px = (p: Point): Xy => ({ x: p.x * sheet.width, y: p.y * sheet.height });
  const back = (p: Xy): Point => ({ x: p.x / sheet.width, y: p.y / sheet.height });
  const e1 = px(from);
  const e2 = px(to);
  let changed = false;
  const out: Drawing[] = [];
  for (const drawing of drawings) {
    if (drawing.page !== page || sheet.width <= 0 || sheet.height <= 0) {
      out.push(drawing);
      continue;
    }
    const closed = drawing.closed === true;
    const hit = drawing.strokes.map(
      (stroke) => stroke.length > 0 && segments(stroke.map(px), closed).some(([a, b]) => segmentDistance(a, b, e1, e2) <= radius),
    );
    if (!hit.some(Boolean)) {
      out.push(drawing);
      continue;
    }
    if (drawing.shape) {
      changed = true;
      continue;
    }
    const strokes: Point[][] = [];
    let cut = false;
    drawing.strokes.forEach((stroke, i) => {
      if (!hit[i]) return void strokes.push(stroke);
      if (stroke.length < 2) return void (cut = true);
      const line = stroke.map(px);
      if (closed && line.length > 2) line.push(line[0]!);
      const samples = resample(line, radius / 2);
      const inside = samples.map((s) => pointSegmentDistance(s, e1, e2) <= radius);
      if (!inside.some(Boolean)) return void strokes.push(stroke);
      cut = true;
      let run: Xy[] = [];
      const flush = () => {
        if (run.length >= 2) strokes.push(run.map(back));
        run = [];
      };
      samples.forEach((s, k) => (inside[k] ? flush() : run.push(s)));
      flush();
    });
    if (!cut) {
      out.push(drawing);
      continue;
    }
    changed = true;
    if (strokes.length > 0) out.push({ ...drawing, strokes, closed: closed ? false : drawing.closed });
  }
  return changed ? out : drawings;
}
