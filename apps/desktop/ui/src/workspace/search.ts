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

/** `documents` in opening order, keyed by their source id. */
export async function searchDocuments(
  documents: Iterable<[number, Searchable]>,
  plan: Plan,
  query: string,
  options: SearchOptions,
): Promise<PlacedHit[]> {
  const hits: PlacedHit[] = [];
  for (const [source, handle] of documents) {
    if (hits.length >= SEARCH_LIMIT) break;
    const found = await handle.search(query, options, SEARCH_LIMIT - hits.length);
    for (const hit of found) {
      const page = firstPositionOf(plan, source, hit.page);
      if (page < 0) continue;
      hits.push({
        page,
        x: num(hit.x),
        y: num(hit.y),
        width: num(hit.width),
        height: num(hit.height),
        context: typeof hit.context === "string" ? hit.context : "",
      });
    }
  }
  return hits.sort((a, b) => a.page - b.page || b.y - a.y || a.x - b.x);
}

/** The hit after (+1) or before (−1) the active one, going round; with none active, the first or the last. */
export function stepHit(count: number, active: number | null, step: 1 | -1): number | null {
  if (count === 0) return null;
  if (active === null) return step > 0 ? 0 : count - 1;
  return (active + step + count) % count;
}
