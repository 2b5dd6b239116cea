// A page area as a picture: the page bitmap turned by the plan's extra rotation, the area cut out of it and
// encoded as PNG; and handing bytes to the web view as a download. The workspace's `snapshotPageArea`
// (workspace/page_actions.ts) calls `snapshotArea` when an area drag of snapshot mode ends and turns its
// answer into the status texts below.

import type { DocumentHandle } from "../engine/native_engine";
import type { Bitmap } from "../engine/types";
import { normalizeRotation } from "../session/plan";

/** An area in fractions of the page as shown, `y` measured from the top. */
export interface SnapshotArea {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** 200 dots per inch of the page's width, at most 4000 pixels. */
export function snapshotWidth(widthPt: number): number {
  return Math.max(1, Math.min(Math.round((widthPt * 200) / 72), 4000));
}

/**
 * The bitmap turned clockwise by `rotationDeg` in quarter turns, then the area's pixels: x0 = round(x × W),
 * y0 = round(y × H), at least one pixel each way, kept inside the turned picture. Null when nothing is left.
 */
export function turnAndCrop(bitmap: Bitmap, rotationDeg: number, area: SnapshotArea): Bitmap | null {
  const turn = normalizeRotation(rotationDeg);
  const { width: w, height: h, rgba } = bitmap;
  if (w <= 0 || h <= 0 || rgba.length < w * h * 4) return null;
  const W = turn % 180 === 0 ? w : h;
  const H = turn % 180 === 0 ? h : w;
  const finite = (v: number) => (Number.isFinite(v) ? v : 0);
  const x0 = Math.min(W - 1, Math.max(0, Math.round(finite(area.x) * W)));
  const y0 = Math.min(H - 1, Math.max(0, Math.round(finite(area.y) * H)));
  const cw = Math.min(W - x0, Math.max(1, Math.round(finite(area.width) * W)));
  const ch = Math.min(H - y0, Math.max(1, Math.round(finite(area.height) * H)));
  if (cw <= 0 || ch <= 0) return null;
  const out = new Uint8Array(cw * ch * 4);
  for (let row = 0; row < ch; row++) {
    for (let col = 0; col < cw; col++) {
      const X = x0 + col;
      const Y = y0 + row;
      // (X, Y) in the turned picture comes from (sx, sy) of the bitmap.
      let sx: number;
      let sy: number;
      if (turn === 90) [sx, sy] = [Y, h - 1 - X];
      else if (turn === 180) [sx, sy] = [w - 1 - X, h - 1 - Y];
      else if (turn === 270) [sx, sy] = [w - 1 - Y, X];
      else [sx, sy] = [X, Y];
      const from = (sy * w + sx) * 4;
      const to = (row * cw + col) * 4;
      out[to] = rgba[from]!;
      out[to + 1] = rgba[from + 1]!;
      out[to + 2] = rgba[from + 2]!;
      out[to + 3] = rgba[from + 3]!;
    }
  }
  return { width: cw, height: ch, rgba: out };
}

/** The page column's name for the same cut: a canvas holding it, or null. */
export function cropSnapshot(bitmap: Bitmap, rotationDeg: number, rect: SnapshotArea): HTMLCanvasElement | null {
  const part = turnAndCrop(bitmap, rotationDeg, rect);
  if (!part || typeof document === "undefined") return null;
  const canvas = document.createElement("canvas");
  canvas.width = part.width;
  canvas.height = part.height;
  const context = canvas.getContext("2d");
  if (!context) return null;
  const pixels = new Uint8ClampedArray(part.width * part.height * 4);
  pixels.set(part.rgba);
  context.putImageData(new ImageData(pixels, part.width, part.height), 0, 0);
  return canvas;
}

/** PNG bytes of a bitmap, through a canvas of the page. */
export async function encodePng(bitmap: Bitmap): Promise<Blob> {
  const canvas = cropSnapshot(bitmap, 0, { x: 0, y: 0, width: 1, height: 1 });
  if (!canvas) throw new Error("no canvas");
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  if (!blob || blob.size === 0) throw new Error("empty picture");
  return blob;
}

/** Writes a PNG to the system clipboard; rejects when the clipboard refuses. */
export async function writePngToClipboard(png: Blob): Promise<void> {
  const clipboard = (globalThis.navigator as Navigator | undefined)?.clipboard;
  const Item = (globalThis as { ClipboardItem?: typeof ClipboardItem }).ClipboardItem;
  if (!clipboard?.write || !Item) throw new Error("no clipboard");
  await clipboard.write([new Item({ "image/png": png })]);
}

/** Hands bytes to the web view as a download of that name; the object URL is withdrawn after 10 s. */
export function downloadBytes(bytes: Blob | Uint8Array, name: string, type: string): void {
  const blob = bytes instanceof Blob ? bytes : new Blob([bytes as BlobPart], { type });
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.rel = "noopener";
  link.style.display = "none";
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}

export const SNAPSHOT_COPIED = "Снимок скопирован";
export const SNAPSHOT_COPIED_MARKED = "Снимок скопирован. Пометки в него не вошли: они ложатся на страницу при сохранении.";
export const SNAPSHOT_DOWNLOADED = "Буфер обмена недоступен — снимок сохранён файлом";
export const SNAPSHOT_FAILED = "Не удалось снять кусок страницы";

export interface SnapshotRoad {
  encode(bitmap: Bitmap): Promise<Blob>;
  toClipboard(png: Blob): Promise<void>;
  download(png: Blob, name: string): void;
}

export const pageSnapshotRoad: SnapshotRoad = {
  encode: encodePng,
  toClipboard: writePngToClipboard,
  download: (png, name) => downloadBytes(png, name, "image/png"),
};

/**
 * Renders the page at 200 dots per inch of its width (at most 4000 px), cuts the area out of the page as
 * turned by the plan, and puts the PNG on the clipboard, or downloads it as "снимок-с{N}.png" when the
 * clipboard refuses. Rejects when rendering, cutting or encoding fails.
 */
export async function snapshotArea(
  handle: Pick<DocumentHandle, "renderPage">,
  pageIndex: number,
  widthPt: number,
  rotationDeg: number,
  area: SnapshotArea,
  position: number,
  road: SnapshotRoad = pageSnapshotRoad,
): Promise<"copied" | "downloaded"> {
  const bitmap = await handle.renderPage(pageIndex, { kind: "width", width: snapshotWidth(widthPt) });
  const part = turnAndCrop(bitmap, rotationDeg, area);
  if (!part) throw new Error("empty area");
  const png = await road.encode(part);
  try {
    await road.toClipboard(png);
    return "copied";
  } catch {
    road.download(png, `снимок-с${position + 1}.png`);
    return "downloaded";
  }
}
