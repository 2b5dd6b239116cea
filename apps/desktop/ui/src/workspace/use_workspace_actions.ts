// The tab's actions over its store: saving, opening, printing, the history, turning and choosing pages, zoom
// steps, links, copying and the page's properties. Made once per store; each reads the tab's inputs of the
// moment it runs.

import { useMemo } from "preact/hooks";
import type { FormField, LinkTarget } from "../engine/types";
import type { Translate } from "../i18n/translator";
import { fill } from "../i18n/translator";
import { selectPageText } from "../page/TextLayer";
import type { Zoom } from "../page/zoom";
import { zoomStep } from "../page/zoom";
import { LOST_PROTECTION_WARNING } from "../saving/protected_merge";
import { SIGNED_REWRITE_WARNING } from "../saving/signed_save";
import { redoWorkspace, revertWorkspace, undoWorkspace } from "../session/history_actions";
import type { Mode } from "../session/session";
import * as S from "../session/session";
import type { WorkspaceStore } from "../session/workspace_store";
import { openPaths, openSampleDocument, pickAndOpen } from "./opening";
import { copyText, followLink, selectCurrentPageText } from "./page_actions";
import { printWorkspace, saveWorkspace } from "./save_workspace";
import type { PageProperties } from "./use_document_queries";
import { pageProperties } from "./use_document_queries";
import type { SetPanels } from "./use_panels";
import { showPanel } from "./use_panels";
import type { WorkspaceProps } from "./workspace_props";

/** What the actions read when they run, kept current at each render of the tab. */
export interface LiveInputs {
  props: WorkspaceProps;
  fields: readonly FormField[];
  signatureCount: number;
  t: Translate;
}

/** The tab's setters the actions change; each is the same function at every render. */
export interface ActionSetters {
  setZoom: (change: (zoom: Zoom) => Zoom) => void;
  shownScale: { readonly current: number };
  setProperties: (properties: PageProperties) => void;
  setPanels: SetPanels;
}

export function useWorkspaceActions(store: WorkspaceStore, live: { readonly current: LiveInputs }, setters: ActionSetters) {
  return useMemo(() => {
    const engine = () => live.current.props.engine ?? null;
    const save = () =>
      saveWorkspace(store, engine(), {
        ...live.current.props,
        fields: live.current.fields,
        signatureCount: live.current.signatureCount,
        confirmSignedRewrite: async () => window.confirm(live.current.t(SIGNED_REWRITE_WARNING)),
        confirmLostProtection: async (labels) =>
          window.confirm(fill(live.current.t(LOST_PROTECTION_WARNING), { name: labels.join("», «") })),
      });
    const setCurrent = (index: number) => {
      store.update((s) => ({ ...s, startPage: null, session: S.setCurrent(s.session, index) }));
    };
    return {
      save,
      setCurrent,
      openInNewTab: async () => {
        try {
          const picked = await live.current.props.pickFiles();
          if (picked.length > 0) live.current.props.onOpenInNewTab(picked.map((input) => input.path));
        } catch (failure) {
          store.setError(failure instanceof Error ? failure.message : String(failure));
        }
      },
      pickAndOpen: (mode: "replace" | "append") => void pickAndOpen(store, engine(), live.current.props, mode),
      openPath: (path: string) => void openPaths(store, engine(), [path], "replace"),
      openSample: () => void openSampleDocument(store, engine()),
      print: () => void printWorkspace(store, engine()),
      undo: () => void undoWorkspace(store),
      redo: () => void redoWorkspace(store),
      revert: () => void revertWorkspace(store),
      rotate: (degrees: number) => {
        if (store.state.busy) return;
        store.updateSession((s) =>
          s.mode === "composer"
            ? S.rotateSelectedPages(s, degrees, S.turnSizesOf(s, store.state.documents, store.state.signatures))
            : S.rotateCurrentPage(s, degrees, S.turnSizesOf(s, store.state.documents, store.state.signatures)),
        );
      },
      switchMode: (mode: Mode) => store.updateSession((s) => S.switchMode(s, mode)),
      followLink: (source: number, target: LinkTarget) => void followLink(store, engine(), source, target),
      copyText: (text: string) => void copyText(store, text),
      selectPageText: () => selectCurrentPageText(store, (index) => selectPageText(index)),
      zoomStep: (direction: 1 | -1) => setters.setZoom((z) => zoomStep(z, setters.shownScale.current, direction)),
      showProperties: () => {
        setters.setProperties({ meta: null, hasText: null });
        setters.setPanels((p) => showPanel(p, "properties"));
        const s = store.session;
        const page = s.plan[s.current];
        const handle = page ? store.state.handles.get(page.source) : undefined;
        if (!page || !handle) return;
        void pageProperties(handle, page.pageIndex).then((answer) => {
          if (answer) setters.setProperties(answer);
        });
      },
    };
  }, [store]);
}

export type WorkspaceActions = ReturnType<typeof useWorkspaceActions>;
