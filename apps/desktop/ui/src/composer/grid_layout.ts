// The page grid's geometry: columns, the mounted range, the picture inside a cell and the drop gap of a drag.

import type { DocumentInfo } from "../engine/types";
import type { PlannedPage } from "../session/plan";
import { movePages, normalizeRotation, validPositions } from "../session/plan";

export const GRID = {
  renderWidth: 260,
  cellWidth: 168,
  cellHeight: 232,
  gap: 14,
  /** Rows mounted above and below the visible ones. */
  extraRows: 2,
  dragThreshold: 5,
  scrollZone: 60,
  scrollStep: 18,
  scrollEveryMs: 16,
} as const;

export const COLUMN_STEP = GRID.cellWidth + GRID.gap;
export const ROW_STEP = GRID.cellHeight + GRID.gap;

export function gridColumns(width: number): number {
  return Math.max(1, Math.floor((width + GRID.gap) / COLUMN_STEP));
}

export function gridHeight(pages: number, columns: number): number {
  return Math.ceil(pages / columns) * ROW_STEP;
}

export function cellPlace(index: number, columns: number): { left: number; top: number } {
  return { left: (index % columns) * COLUMN_STEP, top: Math.floor(index / columns) * ROW_STEP };
}

/** Cells [first, end) to mount for a scroll position: the visible rows and two more on each side. */
export function mountedRange(scrollTop: number, visibleHeight: number, columns: number, pages: number): [number, number] {
  const firstRow = Math.max(0, Math.floor(scrollTop / ROW_STEP) - GRID.extraRows);
  const rowCount = Math.ceil(visibleHeight / ROW_STEP) + 2 * GRID.extraRows;
  const first = Math.min(pages, firstRow * columns);
  return [first, Math.min(pages, (firstRow + rowCount) * columns)];
}

/** Width over height of the page as the plan shows it. */
export function shownAspect(page: PlannedPage | undefined, documents: ReadonlyMap<number, DocumentInfo>): number {
  const info = page ? documents.get(page.source)?.pages[page.pageIndex] : undefined;
  let width = info?.widthPt ?? 210;
  let height = info?.heightPt ?? 297;
  if (page && normalizeRotation(page.rotationDeg) % 180 !== 0) [width, height] = [height, width];
  return height > 0 ? width / height : 0.707;
}

/** The picture's box inside a cell: as wide as the cell allows unless that makes it too tall. */
export function pictureSize(aspect: number): { width: number; height: number } {
  const maxWidth = GRID.cellWidth - 16;
  const maxHeight = GRID.cellHeight - 42;
  const height = maxWidth / aspect;
  if (height <= maxHeight) return { width: maxWidth, height };
  return { width: maxHeight * aspect, height: maxHeight };
}

/** The gap a block would be dropped into for a point inside the grid's canvas. */
export function dropGap(x: number, y: number, columns: number, pages: number): number {
  const column = Math.min(columns - 1, Math.max(0, Math.floor(x / COLUMN_STEP)));
  const row = Math.max(0, Math.floor(y / ROW_STEP));
  let index = row * columns + column;
  if (x - column * COLUMN_STEP > GRID.cellWidth / 2) index += 1;
  return Math.min(pages, Math.max(0, index));
}

/** Whether dropping the selected positions into `gap` changes the order at all. */
export function dropMoves(pages: number, selection: readonly number[], gap: number): boolean {
  const chosen = validPositions(selection, pages);
  if (chosen.length === 0) return false;
  const order = Array.from({ length: pages }, (_, i) => i);
  return movePages(order, chosen, gap).some((page, i) => page !== i);
}

/** Automatic scrolling while dragging: pixels to scroll for a pointer at `y` in a grid `top`..`bottom`. */
export function edgeScroll(y: number, top: number, bottom: number): number {
  if (y < top + GRID.scrollZone) return -GRID.scrollStep;
  if (y > bottom - GRID.scrollZone) return GRID.scrollStep;
  return 0;
}
