// The search state of a workspace: the query and its options, the hits over every open document and the
// active hit; a run whose inputs changed meanwhile is dropped.

import { useEffect, useMemo, useState } from "preact/hooks";
import { useAfterPaint } from "../foundation/use_after_paint";
import type { Plan } from "../session/plan";
import type { PlacedHit, Searchable } from "../session/search";
import { activeAfter, searchDocuments, stepHit } from "../session/search";

export interface SearchState {
  query: string;
  matchCase: boolean;
  wholeWord: boolean;
  hits: PlacedHit[];
  activeHit: number | null;
  busy: boolean;
  searched: boolean;
}

function messageOf(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === "object" && failure !== null && "message" in failure) return String(failure.message);
  return String(failure);
}

const START: SearchState = { query: "", matchCase: false, wholeWord: false, hits: [], activeHit: null, busy: false, searched: false };

export function useSearch(
  open: boolean,
  handles: ReadonlyMap<number, Searchable>,
  plan: Plan,
  onError: (text: string) => void,
  onPage: (position: number) => void,
) {
  const [s, setS] = useState<SearchState>(START);

  useEffect(() => {
    if (!open || s.query.trim() === "") {
      setS((was) => (was.hits.length === 0 && !was.searched && !was.busy ? was : { ...was, hits: [], activeHit: null, searched: false, busy: false }));
      return;
    }
    let stale = false;
    const run = new AbortController();
    setS((was) => ({ ...was, busy: true }));
    // each span's hits are shown as they come: the first hit is made active, one stepped to later stays so
    let first = true;
    const batch = (hits: PlacedHit[]) => {
      if (stale) return;
      const fresh = first;
      first = false;
      setS((was) => ({ ...was, hits, activeHit: activeAfter(hits.length, was.activeHit, fresh) }));
    };
    searchDocuments(handles.entries(), plan, s.query, { matchCase: s.matchCase, wholeWord: s.wholeWord }, batch, run.signal).then(
      (hits) => {
        if (stale) return;
        // a hit picked from the hits shown so far stays picked
        setS((was) => ({ ...was, hits, activeHit: activeAfter(hits.length, was.activeHit, first), searched: true, busy: false }));
      },
      (failure) => {
        if (stale) return;
        setS((was) => ({ ...was, busy: false }));
        onError(messageOf(failure));
      },
    );
    return () => {
      stale = true;
      run.abort();
    };
  }, [open, s.query, s.matchCase, s.wholeWord, plan, handles]);

  const pick = (i: number) => {
    const hit = s.hits[i];
    if (!hit) return;
    setS((was) => ({ ...was, activeHit: i }));
    onPage(hit.page);
  };
  return {
    ...s,
    setQuery: (query: string) => setS((was) => ({ ...was, query })),
    setMatchCase: (matchCase: boolean) => setS((was) => ({ ...was, matchCase })),
    setWholeWord: (wholeWord: boolean) => setS((was) => ({ ...was, wholeWord })),
    pick,
    step: (direction: 1 | -1) => {
      const next = stepHit(s.hits.length, s.activeHit, direction);
      if (next !== null) pick(next);
    },
  };
}

export type SearchWiring = ReturnType<typeof useSearch>;

const NO_HITS = { hits: [], activeHit: null };

/** The hits the page column marks: the hit list is drawn first and the column follows a frame later (on a long
 * document that means text layers and renders, which would hold the list back); none while search is closed. */
export function usePageHits(open: boolean, search: Pick<SearchState, "hits" | "activeHit">) {
  const shown = useMemo(() => (open ? { hits: search.hits, activeHit: search.activeHit } : NO_HITS), [open, search.hits, search.activeHit]);
  return useAfterPaint(shown);
}

export type PageHits = ReturnType<typeof usePageHits>;
