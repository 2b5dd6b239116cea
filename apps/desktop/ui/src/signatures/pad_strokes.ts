// The signature pad's strokes as data: points clamped to the sheet, a lone press kept as a short dash, and the
// finished picture's drawing, scaled to 1,200 px on its longer side.

import type { Color } from "../engine/types";
import type { Point } from "../session/records";
import { PAD_LINE_PX, padOutputBox } from "../stamps/stamp_geometry";

export const PAD_INKS: ReadonlyArray<{ name: string; color: Color }> = [
  { name: "Чёрные", color: [20, 20, 24] },
  { name: "Синие", color: [22, 58, 150] },
];

export const clampToSheet = (p: Point, sheet: { width: number; height: number }): Point => ({
  x: Math.min(sheet.width, Math.max(0, p.x)),
  y: Math.min(sheet.height, Math.max(0, p.y)),
});

/** A released stroke: a single point becomes a dash 0.5 px long; points closer than 0.3 px to the last kept go. */
export function finishedStroke(points: readonly Point[]): Point[] {
  if (points.length === 0) return [];
  if (points.length === 1) return [points[0]!, { x: points[0]!.x + 0.5, y: points[0]!.y }];
  const kept = [points[0]!];
  for (const p of points.slice(1)) {
    const last = kept[kept.length - 1]!;
    if (Math.hypot(p.x - last.x, p.y - last.y) >= 0.3) kept.push(p);
  }
  if (kept.length === 1) kept.push(points[points.length - 1]!);
  return kept;
}

export function drawStrokes(
  context: CanvasRenderingContext2D,
  strokes: ReadonlyArray<readonly Point[]>,
  color: Color,
  transform: { dx: number; dy: number; scale: number },
): void {
  context.strokeStyle = `rgb(${color[0]}, ${color[1]}, ${color[2]})`;
  context.lineWidth = PAD_LINE_PX * transform.scale;
  context.lineCap = "round";
  context.lineJoin = "round";
  for (const stroke of strokes) {
    if (stroke.length === 0) continue;
    context.beginPath();
    stroke.forEach((p, i) => {
      const x = (p.x - transform.dx) * transform.scale;
      const y = (p.y - transform.dy) * transform.scale;
      if (i === 0) context.moveTo(x, y);
      else context.lineTo(x, y);
    });
    if (stroke.length === 1) context.lineTo((stroke[0]!.x - transform.dx) * transform.scale + 0.01, (stroke[0]!.y - transform.dy) * transform.scale);
    context.stroke();
  }
}

/** The finished signature as a PNG, or null when nothing was drawn. */
export async function padPicture(strokes: ReadonlyArray<readonly Point[]>, color: Color): Promise<Uint8Array | null> {
  const box = padOutputBox(strokes);
  if (!box) return null;
  const canvas = document.createElement("canvas");
  canvas.width = box.width;
  canvas.height = box.height;
  const context = canvas.getContext("2d");
  if (!context) return null;
  drawStrokes(context, strokes.filter((s) => s.length >= 2), color, { dx: box.minX, dy: box.minY, scale: box.scale });
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  return blob ? new Uint8Array(await blob.arrayBuffer()) : null;
}
