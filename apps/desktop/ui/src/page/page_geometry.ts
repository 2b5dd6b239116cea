// Position maps of the page column: sheets in the scroll canvas, pointer positions as page fractions, search
// marks on a sheet, the scroll targets of the current page, an active hit and a zoom anchor.

import type { PageInfo } from "../engine/types";
import { clamp01, normalizeRotation } from "../session/plan";
import type { Layout, LayoutItem } from "./layout";
import { FIT_MARGIN, PAGE_GAP, TWO_UP_INSET } from "./layout";
import type { PtRect } from "./rotation";
import { rotatePageRect } from "./rotation";

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The sideways shift of a sheet in the two-page layout: first of a pair right of the centre, second left. */
export function sheetShift(item: Pick<LayoutItem, "side" | "width">): number {
  return item.side * (item.width / 2 + TWO_UP_INSET);
}

/** The scroll canvas's width: the viewport, or wider when a sheet (with its margins) does not fit. */
export function canvasWidth(layout: Layout, viewportWidth: number): number {
  let widest = 0;
  for (const item of layout.items) {
    const reach = item.side === 0 ? item.width : 2 * (item.width + TWO_UP_INSET);
    widest = Math.max(widest, reach);
  }
  return Math.max(viewportWidth, Math.ceil(widest + FIT_MARGIN));
}

/** The sheet's left edge in the canvas. */
export function sheetLeft(canvas: number, item: Pick<LayoutItem, "side" | "width">): number {
  return (canvas - item.width) / 2 + sheetShift(item);
}

/** Where the column scrolls to show a page: its top 24 px below the viewport's top, never below 0. */
export function pageScrollTarget(item: Pick<LayoutItem, "top">): number {
  return Math.max(0, item.top - PAGE_GAP);
}

/** A scroll counts as landed within 2 px of its target, or at the end of the column. */
export function scrollLanded(scrollTop: number, target: number, maxScrollTop: number): boolean {
  return Math.abs(scrollTop - target) <= 2 || scrollTop >= maxScrollTop - 2;
}

/** A pointer position as fractions of the sheet's box, x from the left, y from the bottom, clamped to 0..1. */
export function sheetFraction(clientX: number, clientY: number, sheet: Box): { x: number; y: number } {
  const x = sheet.width > 0 ? (clientX - sheet.left) / sheet.width : 0;
  const y = sheet.height > 0 ? 1 - (clientY - sheet.top) / sheet.height : 0;
  return { x: clamp01(x), y: clamp01(y) };
}

/** The part of the sheet inside the column, in CSS pixels from the sheet's top-left corner (possibly empty). */
export function visiblePart(sheet: Box, column: Box): PtRect {
  const left = Math.max(sheet.left, column.left);
  const top = Math.max(sheet.top, column.top);
  const right = Math.min(sheet.left + sheet.width, column.left + column.width);
  const bottom = Math.min(sheet.top + sheet.height, column.top + column.height);
  return { x: left - sheet.left, y: top - sheet.top, width: Math.max(0, right - left), height: Math.max(0, bottom - top) };
}

/** The unrotated page's size in points: the shown size of its information, swapped for an odd own rotation. */
export function unrotatedSize(info: PageInfo | undefined): { width: number; height: number } {
  if (!info) return { width: 595, height: 842 };
  return normalizeRotation(info.rotationDeg) % 180 !== 0
    ? { width: info.heightPt, height: info.widthPt }
    : { width: info.widthPt, height: info.heightPt };
}

export interface MarkPlace {
  /** The page's total rotation. */
  rotationDeg: number;
  /** The unrotated page's size in points. */
  unturnedWidthPt: number;
  unturnedHeightPt: number;
  shownWidthPt: number;
  shownHeightPt: number;
  /** The sheet on screen. */
  width: number;
  height: number;
}

/** The mark place of a laid-out sheet, from its page's total rotation and unrotated size. */
export function markPlace(
  item: Pick<LayoutItem, "shownWidthPt" | "shownHeightPt" | "width" | "height">,
  rotationDeg: number,
  unturned: { width: number; height: number },
): MarkPlace {
  return {
    rotationDeg,
    unturnedWidthPt: unturned.width,
    unturnedHeightPt: unturned.height,
    shownWidthPt: item.shownWidthPt,
    shownHeightPt: item.shownHeightPt,
    width: item.width,
    height: item.height,
  };
}

/** A search hit (points on the unrotated page, y up) as a box on the sheet, CSS pixels from its top-left. */
export function markBox(hit: PtRect, place: MarkPlace): Box {
  const turned = rotatePageRect(hit, place.rotationDeg, place.unturnedWidthPt, place.unturnedHeightPt);
  const sx = place.width / Math.max(place.shownWidthPt, 1e-6);
  const sy = place.height / Math.max(place.shownHeightPt, 1e-6);
  return {
    left: turned.x * sx,
    top: place.height - (turned.y + turned.height) * sy,
    width: turned.width * sx,
    height: turned.height * sy,
  };
}

/**
 * Following the active hit: null when the hit's top edge already stands more than 8 px inside the viewport,
 * else the scroll top that puts it a third of the viewport below the viewport's top.
 */
export function hitScrollTarget(edgeTop: number, scrollTop: number, viewportHeight: number): number | null {
  if (edgeTop > scrollTop + 8 && edgeTop < scrollTop + viewportHeight - 8) return null;
  return Math.max(0, edgeTop - viewportHeight / 3);
}

export interface ZoomAnchor {
  index: number;
  source: number;
  pageIndex: number;
  /** The pointer on the sheet, as fractions from its top-left corner. */
  fx: number;
  fy: number;
  /** The pointer in the column's box. */
  px: number;
  py: number;
  zoom: unknown;
  time: number;
}

/** The scroll offsets that bring the anchored point of the sheet back under the pointer. */
export function anchorScroll(anchor: ZoomAnchor, item: LayoutItem, canvas: number): { top: number; left: number } {
  const x = sheetLeft(canvas, item) + anchor.fx * item.width;
  const y = item.top + anchor.fy * item.height;
  return { top: Math.max(0, y - anchor.py), left: Math.max(0, x - anchor.px) };
}

/**
 * The anchor of a zoom by keys or buttons: the point of the page at the middle of the view, to be kept there.
 * `layout`, `canvas` and `scroll` are as they were before the zoom; null when the view holds no page.
 */
export function middleAnchor(
  layout: Layout,
  canvas: number,
  scroll: { top: number; left: number },
  viewport: { width: number; height: number },
  pages: ReadonlyArray<{ source: number; pageIndex: number }>,
  zoom: unknown,
  time: number,
): ZoomAnchor | null {
  const px = viewport.width / 2;
  const py = viewport.height / 2;
  const y = scroll.top + py;
  let index = -1;
  let distance = Infinity;
  layout.items.forEach((item, i) => {
    const d = y < item.top ? item.top - y : y > item.top + item.height ? y - item.top - item.height : 0;
    if (d < distance) [index, distance] = [i, d];
  });
  const item = layout.items[index];
  const page = pages[index];
  if (!item || !page || item.width <= 0 || item.height <= 0) return null;
  const x = scroll.left + px;
  return {
    index,
    source: page.source,
    pageIndex: page.pageIndex,
    fx: (x - sheetLeft(canvas, item)) / item.width,
    fy: (y - item.top) / item.height,
    px,
    py,
    zoom,
    time,
  };
}
