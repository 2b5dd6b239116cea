// Search over every open document: up to 300 hits in all, each placed on the first plan position that takes
// its page, sorted by position and then from the top of the page down, left to right.

import type { SearchHit, SearchOptions } from "../engine/types";
import type { SearchMark } from "../page/PageView";
import type { Plan } from "./plan";
import { firstPositionOf } from "./plan";

export const SEARCH_LIMIT = 300;

export interface PlacedHit extends SearchMark {
  context: string;
}

export interface Searchable {
  search(query: string, options: SearchOptions, limit: number): Promise<SearchHit[]>;
}

const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/** A first small batch, so the first hit shows before the search has gone through hundreds of pages. */
export const FIRST_BATCH = 5;

const byPlace = (a: PlacedHit, b: PlacedHit) => a.page - b.page || b.y - a.y || a.x - b.x;

/**
 * `documents` in opening order, keyed by their source id. `onFirst` gets the hits of a first small batch of
 * the first document that has any, while the rest of the search goes on; the answer is the whole result.
 */
export async function searchDocuments(
  documents: Iterable<[number, Searchable]>,
  plan: Plan,
  query: string,
  options: SearchOptions,
  onFirst?: (hits: PlacedHit[]) => void,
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
  let early = !!onFirst;
  for (const [source, handle] of documents) {
    if (hits.length >= SEARCH_LIMIT) break;
    const room = SEARCH_LIMIT - hits.length;
    if (early && room > FIRST_BATCH) {
      const batch = await handle.search(query, options, FIRST_BATCH);
      // fewer than asked: that is all this document holds
      if (batch.length < FIRST_BATCH) {
        hits.push(...place(source, batch));
        if (hits.length > 0) {
          early = false;
          onFirst!([...hits].sort(byPlace));
        }
        continue;
      }
      early = false;
      onFirst!([...hits, ...place(source, batch)].sort(byPlace));
    }
    hits.push(...place(source, await handle.search(query, options, room)));
  }
  return hits.sort(byPlace);
}

/** The hit after (+1) or before (−1) the active one, going round; with none active, the first or the last. */
export function stepHit(count: number, active: number | null, step: 1 | -1): number | null {
  if (count === 0) return null;
  if (active === null) return step > 0 ? 0 : count - 1;
  return (active + step + count) % count;
}
