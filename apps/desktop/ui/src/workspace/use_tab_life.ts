// The tab's life as the tab strip sees it: what it was made to open, opened at its start (a tab made for files
// none of which opened goes away, the shell says why), its title, unsaved state and the save the close guard
// may call, a refused unload while unsaved, and its store let go when it closes.

import { useEffect, useMemo } from "preact/hooks";
import type { Translate } from "../i18n/translator";
import { PRODUCT } from "../foundation/product";
import type { WorkspaceState, WorkspaceStore } from "../session/workspace_store";
import { titleOf } from "./bar_texts";
import { openBlankDocument, openPaths } from "./opening";
import type { WorkspaceProps } from "./workspace_props";

export function useTabStart(store: WorkspaceStore, props: WorkspaceProps, live: { readonly current: { props: WorkspaceProps } }) {
  useEffect(() => {
    if (props.startBlank) void openBlankDocument(store, props.engine);
    else if (props.droppedPaths && props.droppedPaths.length > 0) {
      void openPaths(store, props.engine, props.droppedPaths, "replace").then((opened) => {
        if (!opened && !store.disposed && store.session.plan.length === 0) live.current.props.onOpenFailed?.(store.session.errorText ?? "");
      });
    }
    return () => store.dispose();
  }, []);
}

export function useTabReports(props: WorkspaceProps, state: WorkspaceState, save: () => Promise<boolean>, t: Translate) {
  const { session, documents } = state;
  const labels = useMemo(() => [...documents.values()].map((info) => info.label), [documents]);
  // Every tab names itself in the tab strip; the strip passes the shown tab's title on to the window.
  useEffect(() => {
    props.onTitleChange(titleOf(labels, session.dirty, PRODUCT, t));
  }, [props.active, labels, session.dirty, t]);
  useEffect(() => props.onDirtyChange(session.dirty), [session.dirty]);
  const hasPlan = session.plan.length > 0;
  useEffect(() => props.onSaveChange(hasPlan ? save : null), [hasPlan]);
  useEffect(() => {
    if (!session.dirty) return;
    const refuse = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      event.returnValue = "";
    };
    window.addEventListener("beforeunload", refuse);
    return () => window.removeEventListener("beforeunload", refuse);
  }, [session.dirty]);
}
