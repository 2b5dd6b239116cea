// The window's text selection as strips on the page sheets: each client rectangle at least 0.5 px in both
// directions goes to the sheet that holds its centre, as a fraction rectangle of that sheet (y up).

import type { FractionRect } from "../annotate/placed_geometry";

export interface Strip {
  page: number;
  rect: FractionRect;
}

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export function stripsOf(rects: readonly Box[], sheets: ReadonlyArray<{ page: number; box: Box }>): Strip[] {
  const out: Strip[] = [];
  for (const r of rects) {
    if (r.width < 0.5 || r.height < 0.5) continue;
    const cx = r.left + r.width / 2;
    const cy = r.top + r.height / 2;
    const sheet = sheets.find(({ box }) => cx >= box.left && cx <= box.left + box.width && cy >= box.top && cy <= box.top + box.height);
    if (!sheet || sheet.box.width <= 0 || sheet.box.height <= 0) continue;
    const { box } = sheet;
    out.push({
      page: sheet.page,
      rect: {
        x: (r.left - box.left) / box.width,
        y: 1 - (r.top - box.top) / box.height - r.height / box.height,
        width: r.width / box.width,
        height: r.height / box.height,
      },
    });
  }
  return out;
}

/** The strips of the window's current text selection. */
export function selectionStrips(): Strip[] {
  const selection = globalThis.getSelection?.();
  if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return [];
  const rects: Box[] = [];
  for (let i = 0; i < selection.rangeCount; i++) rects.push(...selection.getRangeAt(i).getClientRects());
  const sheets = [...document.querySelectorAll(".page-cell[data-page] .page-paper")].map((el) => ({
    page: Number(el.closest(".page-cell")!.getAttribute("data-page")) - 1,
    box: el.getBoundingClientRect(),
  }));
  return stripsOf(rects, sheets);
}
