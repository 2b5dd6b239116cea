// Where each plan page stands in the page column.

import type { DocumentInfo } from "../engine/types";
import type { PlannedPage } from "../session/plan";
import { normalizeRotation } from "../session/plan";
import type { PageLayout } from "../foundation/storage";
import type { Zoom } from "./zoom";

export const PAGE_GAP = 24;
export const FIT_MARGIN = 48;
export const MIN_SPACE = 60;
export const TWO_UP_INSET = 12;

export interface LayoutItem {
  top: number;
  width: number;
  height: number;
  scale: number;
  shownWidthPt: number;
  shownHeightPt: number;
  ownRotationDeg: number;
  side: 0 | 1 | -1;
}

export interface Layout {
  items: LayoutItem[];
  total: number;
}

export function layoutPages(
  plan: readonly PlannedPage[],
  documents: ReadonlyMap<number, DocumentInfo>,
  zoom: Zoom,
  viewport: { width: number; height: number },
  mode: PageLayout,
  current: number,
): Layout {
  const two = mode === "two";
  const columns = two ? 2 : 1;
  const availW = Math.max((viewport.width - FIT_MARGIN) / columns - (two ? TWO_UP_INSET : 0), MIN_SPACE);
  const availH = Math.max(viewport.height - FIT_MARGIN, MIN_SPACE);
  const items: LayoutItem[] = plan.map((page, i) => {
    const info = documents.get(page.source)?.pages[page.pageIndex];
    const odd = normalizeRotation(page.rotationDeg) % 180 !== 0;
    const w = info ? (odd ? info.heightPt : info.widthPt) : 595;
    const h = info ? (odd ? info.widthPt : info.heightPt) : 842;
    const scale =
      zoom === "fit-page" ? Math.min(availW / w, availH / h) : zoom === "fit-width" ? availW / w : zoom;
    return {
      top: 0,
      width: w * scale,
      height: h * scale,
      scale,
      shownWidthPt: w,
      shownHeightPt: h,
      ownRotationDeg: info?.rotationDeg ?? 0,
      side: two ? (i % 2 === 0 ? 1 : -1) : 0,
    };
  });
  let top = PAGE_GAP;
  if (two) {
    for (let i = 0; i < items.length; i += 2) {
      const a = items[i]!;
      const b = items[i + 1];
      a.top = top;
      if (b) b.top = top;
      top += Math.max(a.height, b?.height ?? 0) + PAGE_GAP;
    }
  } else {
    for (const item of items) {
      item.top = top;
      top += item.height + PAGE_GAP;
    }
  }
  if (mode === "single") {
    const item = items[current];
    if (item) {
      item.top = PAGE_GAP;
      return { items, total: item.height + 2 * PAGE_GAP };
    }
  }
  return { items, total: top };
}

/** The plan indices to mount: the pages meeting the band from one viewport above to two below. */
export function mountedRange(
  layout: Layout,
  scrollTop: number,
  viewportHeight: number,
  mode: PageLayout,
  current: number,
): [number, number] {
  const n = layout.items.length;
  if (n === 0) return [0, -1];
  if (mode === "single") {
    const c = Math.min(n - 1, Math.max(0, current));
    return [c, c];
  }
  const from = scrollTop - viewportHeight;
  const to = scrollTop + 2 * viewportHeight;
  let first = -1;
  let last = -1;
  layout.items.forEach((item, i) => {
    if (item.top + item.height >= from && item.top <= to) {
      if (first < 0) first = i;
      last = i;
    }
  });
  return first < 0 ? [0, 0] : [first, last];
}

/** Whether a page meets the viewport itself, not only the mounted band around it. */
export function meetsViewport(item: { top: number; height: number }, scrollTop: number, viewportHeight: number): boolean {
  return item.top < scrollTop + viewportHeight && item.top + item.height > scrollTop;
}

/**
 * The plan indices of the pages meeting the viewport within the mounted range [first, last]: the ones drawn at
 * once (the others wait until they come into view or are read ahead). Empty as [first, first - 1].
 */
export function visibleRange(layout: Layout, scrollTop: number, viewportHeight: number, first: number, last: number): [number, number] {
  let from = -1;
  let to = -1;
  for (let i = first; i <= last; i++) {
    const item = layout.items[i];
    if (!item || !meetsViewport(item, scrollTop, viewportHeight)) continue;
    if (from < 0) from = i;
    to = i;
  }
  return from < 0 ? [first, first - 1] : [from, to];
}

/** The current page by the probe line: the first page whose bottom (plus half a gap) lies below it. */
export function currentByProbe(layout: Layout, scrollTop: number, viewportHeight: number): number {
  const probe = scrollTop + Math.min(200, viewportHeight / 3);
  const at = layout.items.findIndex((item) => item.top + item.height + PAGE_GAP / 2 > probe);
  return at < 0 ? layout.items.length - 1 : at;
}

/** The first page of the next row (+1) or the previous row (−1). */
export function neighbourRow(layout: Layout, current: number, direction: 1 | -1, mode: PageLayout): number {
  if (mode === "single") return current + direction;
  const items = layout.items;
  const here = items[current];
  if (!here) return current;
  if (direction > 0) {
    const at = items.findIndex((item, i) => i > current && item.top > here.top);
    return at < 0 ? current : at;
  }
  let rowTop = -Infinity;
  for (let i = current - 1; i >= 0; i--) {
    if (items[i]!.top < here.top) {
      rowTop = items[i]!.top;
      break;
    }
  }
  if (rowTop === -Infinity) return current;
  return items.findIndex((item) => item.top === rowTop);
}
