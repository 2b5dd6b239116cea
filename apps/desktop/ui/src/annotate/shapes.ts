// Shapes: the Shift constraints of a shape draft, the size check, and the strokes a shape is drawn with.

import type { Point } from "../session/records";
import { straightLine } from "./strokes";
import type { ShapeKind } from "../session/annotate_tools";

export interface ShapeSpec {
  kind: ShapeKind;
  from: Point;
  to: Point;
  /** The page size in points as shown. */
  sheet: { width: number; height: number };
}

export const SHAPE_MIN_PX = 4;
const HEAD_ANGLE = 0.45;

/** `to` with Shift: lines snap to 15°, rectangles and ellipses become squares (in sheet units). */
export function constrainedTo(spec: ShapeSpec): Point {
  const { from, to, sheet } = spec;
  if (spec.kind === "line" || spec.kind === "arrow") return straightLine(from, to, sheet);
  const dx = (to.x - from.x) * sheet.width;
  const dy = (to.y - from.y) * sheet.height;
  const side = Math.max(Math.abs(dx), Math.abs(dy));
  const sign = (d: number) => (d < 0 ? -1 : 1);
  return { x: from.x + (sign(dx) * side) / sheet.width, y: from.y + (sign(dy) * side) / sheet.height };
}

/** Too small to add: a line shorter than 4 px, a box with a side under 4 px (`paper` the sheet in px). */
export function shapeTooSmall(spec: ShapeSpec, paper: { width: number; height: number }): boolean {
  const w = Math.abs(spec.to.x - spec.from.x) * paper.width;
  const h = Math.abs(spec.to.y - spec.from.y) * paper.height;
  return spec.kind === "line" || spec.kind === "arrow" ? Math.hypot(w, h) < SHAPE_MIN_PX : w < SHAPE_MIN_PX || h < SHAPE_MIN_PX;
}

/** Segments of an ellipse of larger radius r points so that the sagitta stays 0.25 pt. */
export function ellipseSegments(r: number): number {
  if (r <= 0.25) return 24;
  const n = Math.ceil((2 * Math.PI) / (2 * Math.acos(1 - 0.25 / r)) / 4) * 4;
  return Math.min(256, Math.max(24, n));
}

export const arrowHeadLength = (width: number): number => Math.max(9, 3 * width);

export function shapeStrokes(spec: ShapeSpec, width: number): { strokes: Point[][]; closed: boolean } {
  const { from, to, sheet } = spec;
  switch (spec.kind) {
    case "line":
      return { strokes: [[from, to]], closed: false };
    case "arrow": {
      const dx = (to.x - from.x) * sheet.width;
      const dy = (to.y - from.y) * sheet.height;
      if (Math.hypot(dx, dy) < 1) return { strokes: [[from, to]], closed: false };
      const angle = Math.atan2(dy, dx);
      const head = arrowHeadLength(width);
      const barb = (turn: number): Point => ({
        x: to.x - (head * Math.cos(angle + turn)) / sheet.width,
        y: to.y - (head * Math.sin(angle + turn)) / sheet.height,
      });
      return { strokes: [[from, to], [barb(HEAD_ANGLE), to, barb(-HEAD_ANGLE)]], closed: false };
    }
    case "rect":
      return {
        strokes: [[from, { x: to.x, y: from.y }, to, { x: from.x, y: to.y }]],
        closed: true,
      };
    case "ellipse": {
      const cx = (from.x + to.x) / 2;
      const cy = (from.y + to.y) / 2;
      const rx = Math.abs(to.x - from.x) / 2;
      const ry = Math.abs(to.y - from.y) / 2;
      const n = ellipseSegments(Math.max(rx * sheet.width, ry * sheet.height));
      const points: Point[] = [];
      for (let k = 0; k < n; k++) {
        const a = (2 * Math.PI * k) / n;
        points.push({ x: cx + rx * Math.cos(a), y: cy + ry * Math.sin(a) });
      }
      return { strokes: [points], closed: true };
    }
  }
}

export function isShapeSpec(value: unknown): value is ShapeSpec {
  const v = value as ShapeSpec | null;
  return !!v && typeof v === "object" && typeof v.kind === "string" && !!v.from && !!v.to && !!v.sheet;
}
