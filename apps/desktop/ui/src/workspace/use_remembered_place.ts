// The remembered page of a single open document: shown again when it opens, and kept as the reader turns pages
// (not while the tab still goes to a page it was asked to start on).

import { useEffect, useRef } from "preact/hooks";
import { placeKey, placeOf, rememberPlace } from "../foundation/recent";
import * as S from "../session/session";
import type { WorkspaceState, WorkspaceStore } from "../session/workspace_store";

/** How long the current page rests before it is remembered. */
export const PLACE_REST_MS = 500;

type DuePlace = { current: { place: string; page: number } | null };

function writeDue(due: DuePlace): void {
  const wanted = due.current;
  due.current = null;
  if (wanted) rememberPlace(wanted.place, wanted.page);
}

export function useRememberedPlace(store: WorkspaceStore, state: WorkspaceState) {
  const { documents, session } = state;
  const onlyInfo = documents.size === 1 ? documents.values().next().value ?? null : null;
  const place = onlyInfo ? placeKey(onlyInfo) : null;
  useEffect(() => {
    if (place === null) return;
    store.scrollMemo.current = 0;
    const page = placeOf(place);
    if (page !== null && page > 0 && page < store.session.plan.length) {
      store.update((s) => ({ ...s, startPage: page }));
      store.setStatus(S.note("Вернулись на страницу {page}", { page: page + 1 }));
    }
  }, [place]);
  // Written once the turns rest (reading and writing the stored places took part of every turn), and at once
  // when the document or the page goes.
  const due: DuePlace = useRef(null);
  useEffect(() => {
    const flush = () => writeDue(due);
    window.addEventListener("pagehide", flush);
    return () => {
      window.removeEventListener("pagehide", flush);
      flush();
    };
  }, [place]);
  useEffect(() => {
    if (place === null || store.state.startPage !== null) return;
    due.current = { place, page: session.current };
    const timer = setTimeout(() => writeDue(due), PLACE_REST_MS);
    return () => clearTimeout(timer);
  }, [session.current, place]);
}
