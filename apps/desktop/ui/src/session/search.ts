// Search over every open document: up to 300 hits in all, each placed on the first plan position that takes
// its page, sorted by position and then from the top of the page down, left to right.

import type { SearchHit, SearchOptions } from "../engine/types";
import type { Plan } from "./plan";
import { firstPositionOf } from "./plan";

export const SEARCH_LIMIT = 300;

/** A search hit: plan position and a rectangle in points on the unrotated page (y up). */
export interface SearchMark {
  page: number;
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface PlacedHit extends SearchMark {
  context: string;
}

/** The pages one request goes through: `pageCount` pages from page `fromPage`. */
export interface PageSpan {
  fromPage: number;
  pageCount: number;
}

export interface Searchable {
  readonly info: { readonly pages: ArrayLike<unknown> };
  search(query: string, options: SearchOptions, limit: number, pages?: PageSpan): Promise<SearchHit[]>;
}

const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/**
 * A document is searched in spans of pages, one request each: a small first span, so the first hits show before
 * the search has gone through hundreds of pages, then twice as many pages each time up to `MAX_SPAN`, which keeps
 * one request short enough for the renders asked meanwhile to get their turn on the back end's one road.
 */
export const FIRST_SPAN = 4;
export const MAX_SPAN = 32;

export function nextSpan(span: number): number {
  return Math.min(span * 2, MAX_SPAN);
}

const byPlace = (a: PlacedHit, b: PlacedHit) => a.page - b.page || b.y - a.y || a.x - b.x;

/**
 * `documents` in opening order, keyed by their source id. `onBatch` gets the hits found so far, sorted, after
 * each span that found any; the answer is the whole result. Once `signal` is aborted no further span is asked.
 */
export async function searchDocuments(
  documents: Iterable<[number, Searchable]>,
  plan: Plan,
  query: string,
  options: SearchOptions,
  onBatch?: (hits: PlacedHit[]) => void,
  signal?: AbortSignal,
): Promise<PlacedHit[]> {
  const hits: PlacedHit[] = [];
  const place = (source: number, found: SearchHit[]) =>
    found.flatMap((hit) => {
      const page = firstPositionOf(plan, source, hit.page);
      if (page < 0) return [];
      return [{
        page,
        x: num(hit.x),
        y: num(hit.y),
        width: num(hit.width),
        height: num(hit.height),
        context: typeof hit.context === "string" ? hit.context : "",
      }];
    });
  for (const [source, handle] of documents) {
    const pages = handle.info.pages.length;
    // once hits are shown, the next document needs no small first span
    let span = hits.length === 0 ? FIRST_SPAN : MAX_SPAN;
    for (let from = 0; from < pages && hits.length < SEARCH_LIMIT; from += span, span = nextSpan(span)) {
      if (signal?.aborted) return hits.sort(byPlace);
      const room = SEARCH_LIMIT - hits.length;
      const found = place(source, await handle.search(query, options, room, { fromPage: from, pageCount: span }));
      if (found.length === 0) continue;
      hits.push(...found.slice(0, room));
      onBatch?.([...hits].sort(byPlace));
    }
  }
  return hits.sort(byPlace);
}

/**
 * The active hit once `count` hits are shown: the first one for a run's first hits, else the one active before
 * while the list still has it (the user may step while the rest arrives).
 */
export function activeAfter(count: number, active: number | null, runsFirst: boolean): number | null {
  if (count === 0) return null;
  return !runsFirst && active !== null && active < count ? active : 0;
}

/** The hit after (+1) or before (−1) the active one, going round; with none active, the first or the last. */
export function stepHit(count: number, active: number | null, step: 1 | -1): number | null {
  if (count === 0) return null;
  if (active === null) return step > 0 ? 0 : count - 1;
  return (active + step + count) % count;
}
