// The plan: the pages of the future output, in order, and the pure operations on it. Records placed on the
// pages name their page by plan position, so every operation comes with a map from old to new positions.

export interface PlannedPage {
  source: number;
  pageIndex: number;
  rotationDeg: number;
}

export type Plan = readonly PlannedPage[];
export type PageOperation = <T>(plan: readonly T[]) => T[];

/** A document page, the identity that live edits and their bookkeeping follow whatever the plan does. */
export function pageKey(page: { source: number; pageIndex: number }): string {
  return `${page.source}:${page.pageIndex}`;
}

export function clamp01(v: number): number {
  return v < 0 ? 0 : v > 1 ? 1 : v;
}

/** Quarter turns: d / 90 rounded (halves upward), modulo 4, times 90. */
export function normalizeRotation(degrees: number): number {
  if (!Number.isFinite(degrees)) return 0;
  const quarters = Math.floor(degrees / 90 + 0.5);
  return (((quarters % 4) + 4) % 4) * 90;
}

/** The distinct integer positions inside 0..n−1, ascending. */
export function validPositions(positions: Iterable<number>, n: number): number[] {
  const kept = new Set<number>();
  for (const p of positions) if (Number.isInteger(p) && p >= 0 && p < n) kept.add(p);
  return [...kept].sort((a, b) => a - b);
}

export function planOfDocument(docId: number, pageCount: number): PlannedPage[] {
  return Array.from({ length: Math.max(0, pageCount) }, (_, pageIndex) => ({ source: docId, pageIndex, rotationDeg: 0 }));
}

export function rotatePages(plan: Plan, positions: Iterable<number>, degrees: number): PlannedPage[] {
  const chosen = new Set(validPositions(positions, plan.length));
  const turn = normalizeRotation(degrees);
  return plan.map((page, i) =>
    chosen.has(i) ? { ...page, rotationDeg: normalizeRotation(page.rotationDeg + turn) } : page,
  );
}

export function removePages<T>(plan: readonly T[], positions: Iterable<number>): T[] {
  const gone = new Set(validPositions(positions, plan.length));
  return plan.filter((_, i) => !gone.has(i));
}

export function keepPages<T>(plan: readonly T[], positions: Iterable<number>): T[] {
  return validPositions(positions, plan.length).map((i) => plan[i]!);
}

export function insertPages<T>(plan: readonly T[], at: number, pages: readonly T[]): T[] {
  const place = Math.min(plan.length, Math.max(0, Math.round(Number.isFinite(at) ? at : plan.length)));
  return [...plan.slice(0, place), ...pages, ...plan.slice(place)];
}

export function duplicatePages<T>(plan: readonly T[], positions: Iterable<number>): T[] {
  const listed = validPositions(positions, plan.length);
  if (listed.length === 0) return plan.slice();
  const copies = listed.map((i) => plan[i]!);
  return insertPages(plan, listed[listed.length - 1]! + 1, copies);
}

/** `gap` is a gap of the unchanged list (0 before the first page, n after the last). */
export function movePages<T>(plan: readonly T[], positions: Iterable<number>, gap: number): T[] {
  const listed = validPositions(positions, plan.length);
  if (listed.length === 0) return plan.slice();
  const below = listed.filter((p) => p < gap).length;
  const rest = removePages(plan, listed);
  const at = Math.min(rest.length, Math.max(0, gap - below));
  return insertPages(rest, at, listed.map((i) => plan[i]!));
}

/** Old position → new position (the first place holding that page), or absent when the page is gone. */
export function positionMap(length: number, operation: PageOperation): Map<number, number> {
  const markers = Array.from({ length }, (_, i) => i);
  const moved = operation(markers);
  const map = new Map<number, number>();
  moved.forEach((old, at) => {
    if (!map.has(old)) map.set(old, at);
  });
  return map;
}

/** Records whose page maps get the new position; records on pages that are gone are dropped. */
export function remapByPage<T extends { page: number }>(records: readonly T[], map: ReadonlyMap<number, number>): T[] {
  const out: T[] = [];
  for (const record of records) {
    const to = map.get(record.page);
    if (to === undefined) continue;
    out.push(to === record.page ? record : { ...record, page: to });
  }
  return out;
}

/** Cuts follow their pages; a cut that lands at 0 (or whose page is gone) is dropped. */
export function remapCuts(cuts: Iterable<number>, map: ReadonlyMap<number, number>): number[] {
  const out = new Set<number>();
  for (const cut of cuts) {
    const to = map.get(cut);
    if (to !== undefined && to > 0) out.add(to);
  }
  return [...out].sort((a, b) => a - b);
}

/** The first plan position that shows the given page of the given document, or -1. */
export function firstPositionOf(plan: Plan, source: number, pageIndex: number): number {
  return plan.findIndex((page) => page.source === source && page.pageIndex === pageIndex);
}
