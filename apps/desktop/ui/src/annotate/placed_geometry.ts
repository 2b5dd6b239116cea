// Geometry of placed items: markup bands from a drag, the merge of a stroke into the drawings, moving and
// re-widening drawings, and the callout's box, size and arrow.

import type { Color } from "../engine/types";
import type { Callout, Drawing, Point } from "../session/records";
import type { ShapeSpec } from "./shapes";
import { isShapeSpec, shapeStrokes } from "./shapes";

export const MARKUP_THICKNESS_PT = 2.2;
export const MARKUP_MIN_PX = 4;

export interface FractionRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * The record rectangle of a markup drag (sheet pixels from the top-left); null when it is too small.
 * Underline and squiggly take a thin band along the bottom, strike one through the middle.
 */
export function markupRect(
  tool: string,
  drag: { left: number; top: number; width: number; height: number },
  paper: { width: number; height: number },
  pageHeightPt: number,
): FractionRect | null {
  if (drag.width < MARKUP_MIN_PX && drag.height < MARKUP_MIN_PX) return null;
  if (paper.width <= 0 || paper.height <= 0) return null;
  const h = drag.height / paper.height;
  const box = { x: drag.left / paper.width, y: 1 - drag.top / paper.height - h, width: drag.width / paper.width, height: h };
  return markupBand(tool, box, pageHeightPt);
}

/** The record rectangle a markup tool makes over a fraction rectangle (y up) of a page `pageHeightPt` high. */
export function markupBand(tool: string, box: FractionRect, pageHeightPt: number): FractionRect {
  const t = MARKUP_THICKNESS_PT / (pageHeightPt > 0 ? pageHeightPt : 842);
  if (tool === "underline" || tool === "squiggly") return { x: box.x, y: box.y, width: box.width, height: t };
  if (tool === "strike") return { x: box.x, y: box.y + box.height / 2 - t / 2, width: box.width, height: t };
  return box;
}

/** The stroke appended to the last drawing when it takes it (same page, colour, width, opacity; no shape). */
export function сРосчерком(
  drawings: Drawing[],
  stroke: Point[],
  style: { id: string; page: number; color: Color; width: number; opacity: number },
): Drawing[] {
  const last = drawings[drawings.length - 1];
  const sameColor = (a: Color, b: Color) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
  if (
    last &&
    !last.shape &&
    !last.closed &&
    last.page === style.page &&
    sameColor(last.color, style.color) &&
    last.width === style.width &&
    (last.opacity ?? 1) === style.opacity
  ) {
    return [...drawings.slice(0, -1), { ...last, strokes: [...last.strokes, stroke] }];
  }
  const drawing: Drawing = {
    id: style.id,
    page: style.page,
    strokes: [stroke],
    color: style.color,
    width: style.width,
    opacity: style.opacity,
  };
  return [...drawings, drawing];
}

/** A shape drawing's strokes again from its shape at `width`. */
export function reshaped(drawing: Drawing, shape: ShapeSpec, width: number): Drawing {
  const made = shapeStrokes(shape, width);
  return { ...drawing, shape: { ...shape }, width, strokes: made.strokes, closed: made.closed };
}

/**
 * A drawing moved by (dx, dy) as a whole: the offset is clamped so that its points stay on the page (clamping
 * each point would flatten the drawing against the edge).
 */
export function movedDrawing(drawing: Drawing, dx: number, dy: number): Drawing {
  const shape = isShapeSpec(drawing.shape) ? drawing.shape : null;
  const points = shape ? [shape.from, shape.to] : drawing.strokes.flat();
  if (points.length === 0) return drawing;
  const xs = points.map((p) => p.x);
  const ys = points.map((p) => p.y);
  const clampOffset = (d: number, low: number, high: number) => Math.min(Math.max(d, -Math.max(0, low)), Math.max(0, 1 - high));
  const ox = clampOffset(dx, Math.min(...xs), Math.max(...xs));
  const oy = clampOffset(dy, Math.min(...ys), Math.max(...ys));
  if (ox === 0 && oy === 0) return drawing;
  const move = (p: Point): Point => ({ x: p.x + ox, y: p.y + oy });
  if (shape) return reshaped(drawing, { ...shape, from: move(shape.from), to: move(shape.to) }, drawing.width);
  return { ...drawing, strokes: drawing.strokes.map((stroke) => stroke.map(move)) };
}

export function rewidened(drawing: Drawing, width: number): Drawing {
  return isShapeSpec(drawing.shape) ? reshaped(drawing, drawing.shape, width) : { ...drawing, width };
}

// ---- callouts

export const CALLOUT_SIZE_PT = 11;
export const CALLOUT_WIDTH = 0.3;
const CALLOUT_GAP = 0.02;
const CALLOUT_LIFT = 0.04;
const CALLOUT_MAX_HEIGHT = 0.4;
export const CALLOUT_MIN_WIDTH = 0.06;
export const CALLOUT_MIN_HEIGHT = 0.025;

export function calloutTextHeight(text: string, width: number, size = CALLOUT_SIZE_PT): number {
  const perLine = Math.max(1, Math.floor((width - 5) / (0.55 * size)));
  const lines = text.split("\n").reduce((sum, line) => sum + Math.max(1, Math.ceil(line.length / perLine)), 0);
  return lines * size * 1.25 + 5;
}

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

/** A new callout's box for a click at (x, y) on a page of W × H points. */
export function calloutBox(x: number, y: number, text: string, page: { width: number; height: number }) {
  const height = Math.min(CALLOUT_MAX_HEIGHT, calloutTextHeight(text, CALLOUT_WIDTH * page.width) / page.height);
  const left = x > 0.45 ? clamp01(x - CALLOUT_WIDTH - CALLOUT_GAP) : clamp01(x + CALLOUT_GAP);
  return {
    x: Math.min(left, 1 - CALLOUT_WIDTH),
    y: Math.min(1 - height, clamp01(y + CALLOUT_LIFT)),
    width: CALLOUT_WIDTH,
    height,
    tip: [clamp01(x), clamp01(y)] as [number, number],
  };
}

/** The size handle: width grows to the right, the bottom edge follows the pointer, the top edge stays. */
export function resizedCallout(c: Callout, dx: number, dy: number): Pick<Callout, "width" | "height" | "y"> {
  const width = Math.min(1 - c.x, Math.max(CALLOUT_MIN_WIDTH, c.width + dx));
  const height = Math.min(c.y + c.height, Math.max(CALLOUT_MIN_HEIGHT, c.height - dy));
  const y = Math.max(0, Math.min(c.y + dy, c.y + c.height - CALLOUT_MIN_HEIGHT));
  return { width, height, y };
}

export function movedCalloutBox(c: Callout, x: number, y: number): Pick<Callout, "x" | "y"> {
  return { x: Math.min(Math.max(0, x), Math.max(0, 1 - c.width)), y: Math.min(Math.max(0, y), Math.max(0, 1 - c.height)) };
}

/** The arrow in sheet pixels (y down): from the box point nearest the tip to the tip, and two 9 pt barbs. */
export function calloutArrow(
  box: { left: number; top: number; width: number; height: number },
  tip: { x: number; y: number },
  scale: number,
): { from: { x: number; y: number }; barbs: Array<{ x: number; y: number }> } {
  const from = {
    x: Math.min(box.left + box.width, Math.max(box.left, tip.x)),
    y: Math.min(box.top + box.height, Math.max(box.top, tip.y)),
  };
  const angle = Math.atan2(tip.y - from.y, tip.x - from.x);
  const length = 9 * scale;
  const barbs = [0.45, -0.45].map((turn) => ({
    x: tip.x - length * Math.cos(angle + turn),
    y: tip.y - length * Math.sin(angle + turn),
  }));
  return { from, barbs };
}
