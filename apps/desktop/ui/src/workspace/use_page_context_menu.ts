// The page's context menu wired to the tab: its items for what the right button captured, acting on the store.

import { useCallback, useRef } from "preact/hooks";
import { modifierLabel } from "../foundation/keys";
import type { Translate } from "../i18n/translator";
import * as S from "../session/session";
import type { WorkspaceStore } from "../session/workspace_store";
import * as A from "./annotate_actions";
import type { ContextCapture } from "./context_menu";
import { pageContextMenu } from "./context_menu";
import type { SetPanels } from "./use_panels";
import { showPanel } from "./use_panels";
import type { WorkspaceActions } from "./use_workspace_actions";

export interface MenuInputs {
  actions: WorkspaceActions;
  /** Read when an item runs: the search of that moment takes the query. */
  search: { setQuery: (query: string) => void };
  setPanels: SetPanels;
  setSnapshotMode: (on: boolean) => void;
}

export function usePageContextMenu(store: WorkspaceStore, t: Translate, inputs: MenuInputs) {
  const live = useRef(inputs);
  live.current = inputs;
  const { actions } = inputs;
  return useCallback(
    (capture: ContextCapture) =>
      pageContextMenu({
        t,
        mod: modifierLabel(),
        capture,
        busy: store.state.busy,
        pages: {
          at: capture.page ?? store.session.current,
          count: store.session.plan.length,
          cuts: store.session.cuts,
        },
        actions: {
          copyText: actions.copyText,
          selectPageText: actions.selectPageText,
          findText: (query) => {
            live.current.search.setQuery(query);
            live.current.setPanels((p) => showPanel(p, "search"));
          },
          print: actions.print,
          snapshot: () => {
            live.current.setSnapshotMode(true);
            store.setStatus(S.note("Обведите кусок страницы — он уйдёт в буфер обмена картинкой"));
          },
          properties: actions.showProperties,
          cutAfter: (page) => {
            if (!store.state.busy) store.updateSession((s) => S.toggleCut(s, page + 1));
          },
          markSelection:
            store.session.mode === "annotate"
              ? (tool, strips) => {
                  store.updateSession((s) => A.markSelection(s, tool, strips, store.state.documents));
                  if (strips.length > 0) globalThis.getSelection?.()?.removeAllRanges();
                }
              : undefined,
        },
        has: { snapshot: true, properties: true, search: true },
      }),
    [t, actions],
  );
}
