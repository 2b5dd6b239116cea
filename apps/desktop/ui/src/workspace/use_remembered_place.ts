// The remembered page of a single open document: shown again when it opens, and kept as the reader turns pages
// (not while the tab still goes to a page it was asked to start on).

import { useEffect } from "preact/hooks";
import { placeKey, placeOf, rememberPlace } from "../foundation/recent";
import * as S from "../session/session";
import type { WorkspaceState, WorkspaceStore } from "../session/workspace_store";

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
  useEffect(() => {
    if (place !== null && store.state.startPage === null) rememberPlace(place, session.current);
  }, [session.current, place]);
}
