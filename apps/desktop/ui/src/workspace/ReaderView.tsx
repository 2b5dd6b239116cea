// The reading, annotate and edit modes' stage wired to the tab: the pages of the plan, the zoom and snapshot,
// the side column from the layout settings, the floating panels, and the layers of annotate, stamps and edit.

import type { ComponentChildren } from "preact";
import type { OutlineEntry } from "../engine/types";
import type { PopupEntry } from "../foundation/PopupMenu";
import type { PageLayer } from "../page/PageView";
import type { MarkItem } from "../session/comment_items";
import { activeMark, pickMark } from "../session/comment_items";
import type { WorkspaceState, WorkspaceStore } from "../session/workspace_store";
import type { StampsWiring } from "./use_stamps";
import { pageToolsOf } from "./annotate_wiring";
import type { ContextCapture } from "./context_menu";
import { snapshotPageArea } from "./page_actions";
import { ReaderStage } from "./ReaderStage";
import type { LayoutPrefs } from "./use_layout_prefs";
import type { PageViewState } from "./use_page_view";
import type { PageHits } from "./use_search";
import type { WorkspaceActions } from "./use_workspace_actions";

export interface ReaderViewProps {
  store: WorkspaceStore;
  state: WorkspaceState;
  actions: WorkspaceActions;
  view: PageViewState;
  prefs: LayoutPrefs;
  revisions: readonly number[];
  hits: PageHits;
  /** The side column's lists: the first document's outline and the placed marks. */
  lists: { outline: readonly OutlineEntry[]; toFirstDocument: (page: number) => number; marks: readonly MarkItem[] };
  stamps: StampsWiring;
  edit: { layer?: PageLayer; panels: ComponentChildren };
  /** The panels floating over the page column. */
  floating: ComponentChildren;
  contextMenu: (capture: ContextCapture) => PopupEntry[];
}

export function ReaderView({ store, state, actions, view, prefs, revisions, hits, lists, stamps, edit, floating, contextMenu }: ReaderViewProps) {
  const { session, documents } = state;
  const marking = session.mode === "annotate" || session.mode === "edit";
  return (
    <ReaderStage
      pages={{
        plan: session.plan,
        documents,
        handles: state.handles,
        renderer: store.renderer,
        revisions,
        current: session.current,
        onCurrentChange: actions.setCurrent,
        startPage: state.startPage,
        scrollMemo: store.scrollMemo,
      }}
      view={{
        zoom: view.zoom,
        onScaleChange: (scale) => (view.shownScale.current = scale),
        onZoomStep: actions.zoomStep,
        editable: marking,
        readable: session.mode === "reader" || (session.mode === "annotate" && session.tool === null),
        hits: hits.hits,
        activeHit: hits.activeHit,
        onFollowLink: actions.followLink,
        snapshotMode: view.snapshotMode,
        onSnapshot: (index, area) => {
          view.setSnapshotMode(false);
          void snapshotPageArea(store, index, area);
        },
      }}
      layers={{
        tools: pageToolsOf(store, session, documents, revisions, stamps.submitText),
        sheetOverlay: (index, paper) => stamps.overlay(index, paper, marking),
        layer: edit.layer,
      }}
      sidebar={{
        shown: prefs.sidebar.shown,
        singlePage: view.singlePage,
        mode: prefs.sidebar.mode,
        onMode: (mode) => prefs.setSidebar({ mode }),
        onHide: () => prefs.setSidebar({ shown: false }),
        onShow: () => {
          prefs.setSidebar({ shown: true });
          view.setSinglePage(false);
        },
        layout: prefs.sidebar.layout,
        onLayout: (layout) => prefs.setSidebar({ layout }),
        width: prefs.sidebarWidth,
        onWidth: prefs.setSidebarWidth,
        counts: { outline: lists.outline.length, notes: lists.marks.length },
        outline: lists.outline,
        outlineToPlan: lists.toFirstDocument,
        marks: lists.marks,
        activeMark: activeMark(session),
        onPickMark: (item) => store.updateSession((s) => pickMark(s, item)),
      }}
      contextMenu={contextMenu}
      panels={
        <>
          {floating}
          {edit.panels}
        </>
      }
    />
  );
}
