// Page objects as the back end lists them and the groups the user selects in edit mode.

import type { Color } from "../engine/types";

export interface Paint {
  color: Color;
  alpha: number;
}

/** One page object (`list_objects`); the box is in points on the unturned page, y up. */
export interface PageObject {
  index: number;
  kind: string;
  x: number;
  y: number;
  width: number;
  height: number;
  text?: string;
  fontSize?: number;
  font?: string;
  fill?: Paint;
  stroke?: Paint;
  strokeWidth?: number;
}

/** What the user selects: one object, a run of text objects on a line, or a merged drawing. */
export interface ObjectGroup {
  /** Ascending; the first names the group. */
  members: number[];
  kind: string;
  text: string;
  font?: string;
  fill?: Paint;
  stroke?: Paint;
  strokeWidth?: number;
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

const KIND_NAMES: Record<string, string> = {
  text: "Текст",
  path: "Контур",
  image: "Изображение",
  shading: "Градиент",
  form: "Вложенная форма",
};

export function kindName(kind: string): string {
  return KIND_NAMES[kind] ?? "Неизвестный объект";
}

export function unionBox(boxes: readonly Box[]): Box {
  let left = Infinity;
  let bottom = Infinity;
  let right = -Infinity;
  let top = -Infinity;
  for (const b of boxes) {
    left = Math.min(left, b.x);
    bottom = Math.min(bottom, b.y);
    right = Math.max(right, b.x + b.width);
    top = Math.max(top, b.y + b.height);
  }
  return { x: left, y: bottom, width: right - left, height: top - bottom };
}

export function singleGroup(object: PageObject): ObjectGroup {
  return {
    members: [object.index],
    kind: object.kind,
    text: object.text ?? "",
    font: object.font,
    fill: object.fill,
    stroke: object.stroke,
    strokeWidth: object.strokeWidth,
    x: object.x,
    y: object.y,
    width: object.width,
    height: object.height,
  };
}

/** A group larger than 1.02 × the page either way: a background, never picked nor merged. */
export function pageSized(box: Box, pageWidth: number, pageHeight: number): boolean {
  return box.width > 1.02 * pageWidth || box.height > 1.02 * pageHeight;
}
