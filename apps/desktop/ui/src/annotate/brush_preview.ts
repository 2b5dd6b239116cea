// The sample curve of a brush button: the line width it is drawn at and the path.

import type { Brush } from "../session/annotate_tools";

export const PREVIEW_WIDTH = 28;
export const PREVIEW_HEIGHT = 18;
export const PREVIEW_PATH = "M3 13 C8 3, 12 3, 15 9 S22 15, 25 5";

/** The chosen brush at the pen width, others at their own width; scaled by 0.85 and kept to 1..11 px. */
export function previewWidth(brush: Brush, chosen: string, penWidth: number): number {
  const width = brush.id === chosen ? penWidth : brush.width;
  return Math.min(11, Math.max(1, width * 0.85));
}
