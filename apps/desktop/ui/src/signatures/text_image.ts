// Typed text drawn as a picture for a text stamp or a watermark: 4 px per point, in a sans family with
// Cyrillic that fontconfig offers on the machine.

import type { Color, ImageInput } from "../engine/types";
import { TEXT_PX_PER_PT } from "../stamps/stamp_geometry";

export const WATERMARK_TEXT_PT = 96;
export const TEXT_FONT_FAMILIES = '"DejaVu Sans", "Liberation Sans", "Noto Sans", sans-serif';

/** The lines of a text: CR LF and lone CR become LF. */
export const textLines = (text: string) => text.replace(/\r\n?/g, "\n").split("\n");

/** The layout of the picture: font size, line height and padding in px. */
export function textMetrics(sizePt: number) {
  const font = sizePt * TEXT_PX_PER_PT;
  return { font, lineHeight: Math.round(font * 1.3), padding: Math.ceil(font * 0.15), baseline: Math.round(font * 0.8) };
}

export function textToImage(text: string, sizePt: number, color: Color): ImageInput {
  const m = textMetrics(sizePt);
  const lines = textLines(text);
  const font = `${m.font}px ${TEXT_FONT_FAMILIES}`;
  const canvas = document.createElement("canvas");
  const measure = canvas.getContext("2d");
  if (!measure) throw new Error("не удалось получить контекст для текста");
  measure.font = font;
  const widest = Math.max(0, ...lines.map((line) => measure.measureText(line).width));
  canvas.width = Math.max(1, Math.ceil(widest) + 2 * m.padding);
  canvas.height = m.lineHeight * lines.length + 2 * m.padding;
  const context = canvas.getContext("2d")!;
  context.font = font;
  context.textBaseline = "alphabetic";
  context.fillStyle = `rgb(${color[0]}, ${color[1]}, ${color[2]})`;
  lines.forEach((line, i) => context.fillText(line, m.padding, m.padding + i * m.lineHeight + m.baseline));
  const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
  return { width: canvas.width, height: canvas.height, rgba: new Uint8Array(data.buffer, data.byteOffset, data.byteLength) };
}
