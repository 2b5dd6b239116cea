// The stage of the reading, annotate and edit modes: the side column with its resizer, the page column and
// the page's context menu.

import type { ComponentChildren } from "preact";
import { useCallback, useRef, useState } from "preact/hooks";
import type { DocumentHandle } from "../engine/native_engine";
import type { DocumentInfo, LinkTarget, OutlineEntry } from "../engine/types";
import { Icon } from "../foundation/Icon";
import type { PopupEntry } from "../foundation/PopupMenu";
import { PopupMenu } from "../foundation/PopupMenu";
import type { PageLayout, SidebarMode } from "../foundation/storage";
import { useT } from "../i18n/lang_context";
import { PageScroll } from "../page/PageScroll";
import type { PageLayer } from "../page/PageView";
import type { SearchMark } from "../session/search";
import type { SheetArea } from "../page/use_snapshot_drag";
import type { Zoom } from "../page/zoom";
import { ContactSheet } from "../panels/ContactSheet";
import { MarksPanel } from "../panels/MarksPanel";
import { OutlinePanel } from "../panels/OutlinePanel";
import { PageSidebar } from "../panels/PageSidebar";
import { Sidebar } from "../panels/Sidebar";
import type { ThumbnailRenderer } from "../render/thumbnail_renderer";
import type { MarkItem, MarkSource } from "../session/comment_items";
import type { ContextCapture } from "./context_menu";
import { selectionStrips } from "./selection_strips";
import type { PlannedPage } from "../session/plan";
import { SidebarResizer } from "./SidebarResizer";
import type { PageTools } from "../annotate/page_tools";

/** The pages shown and where the column stands. */
export interface StagePages {
  plan: readonly PlannedPage[];
  documents: ReadonlyMap<number, DocumentInfo>;
  handles: ReadonlyMap<number, DocumentHandle>;
  renderer: ThumbnailRenderer;
  revisions: readonly number[];
  current: number;
  onCurrentChange: (index: number) => void;
  startPage: number | null;
  scrollMemo: { current: number };
}

/** How the page column shows the pages and what its pointer does there. */
export interface StageView {
  zoom: Zoom;
  onScaleChange: (scale: number) => void;
  onZoomStep: (direction: 1 | -1) => void;
  editable: boolean;
  readable: boolean;
  hits: readonly SearchMark[];
  activeHit: number | null;
  onFollowLink: (source: number, target: LinkTarget) => void;
  snapshotMode: boolean;
  onSnapshot: (index: number, area: SheetArea) => void;
}

/** What is drawn over every sheet. */
export interface StageLayers {
  /** The annotate layers and tools of every sheet. */
  tools?: PageTools;
  /** What later features draw over a sheet (stamps), given its plan position and size in px. */
  sheetOverlay?: (index: number, paper: { width: number; height: number }) => ComponentChildren;
  layer?: PageLayer;
}

/** The side column: whether and how wide it shows, its view and page layout, and what its views list. */
export interface StageSidebar {
  shown: boolean;
  singlePage: boolean;
  mode: SidebarMode;
  onMode: (mode: SidebarMode) => void;
  onHide: () => void;
  onShow: () => void;
  layout: PageLayout;
  onLayout: (layout: PageLayout) => void;
  width: number;
  onWidth: (width: number, done: boolean) => void;
  counts: { outline: number; notes: number };
  outline: readonly OutlineEntry[];
  /** The first plan position of a page of the first document, or −1. */
  outlineToPlan: (page: number) => number;
  marks: readonly MarkItem[];
  activeMark: { source: MarkSource; index: number } | null;
  onPickMark: (item: MarkItem) => void;
}

export interface ReaderStageProps {
  pages: StagePages;
  view: StageView;
  layers: StageLayers;
  sidebar: StageSidebar;
  /** The context menu's items for what the right button captured. */
  contextMenu: (capture: ContextCapture) => PopupEntry[];
  /** Floating panels of later features. */
  panels?: ComponentChildren;
}

function selectedText(): string {
  return globalThis.getSelection?.()?.toString() ?? "";
}

/** The plan position of the page cell holding `target`, or null. */
function pageUnder(target: EventTarget | null): number | null {
  const cell = target instanceof Element ? target.closest(".page-cell[data-page]") : null;
  const page = cell ? Number(cell.getAttribute("data-page")) - 1 : NaN;
  return Number.isInteger(page) && page >= 0 ? page : null;
}

export function ReaderStage({ pages, view, layers, sidebar, contextMenu, panels }: ReaderStageProps) {
  const t = useT();
  const capture = useRef<ContextCapture>({ text: "" });
  const [menu, setMenu] = useState<{ x: number; y: number; items: PopupEntry[] } | null>(null);
  const closeMenu = useCallback(() => setMenu(null), []);
  const column = sidebar.shown && !sidebar.singlePage;
  const thumbs = {
    plan: pages.plan,
    documents: pages.documents,
    renderer: pages.renderer,
    current: pages.current,
    onSelect: pages.onCurrentChange,
    width: sidebar.width,
    revisions: pages.revisions,
  };

  return (
    <div
      class="stage reader"
      onPointerDownCapture={(event) => {
        if (event.button === 2) capture.current = { text: selectedText(), strips: selectionStrips() };
      }}
      onContextMenu={(event) => {
        event.preventDefault();
        const items = contextMenu({ ...capture.current, page: pageUnder(event.target) });
        setMenu({ x: event.clientX, y: event.clientY, items });
      }}
    >
      {column ? (
        <>
          <div class="sidebar-box" style={{ width: `${sidebar.width}px` }}>
            <Sidebar
              mode={sidebar.mode}
              onMode={sidebar.onMode}
              onHide={sidebar.onHide}
              layout={sidebar.layout}
              onLayout={sidebar.onLayout}
              counts={sidebar.counts}
            >
              {sidebar.mode === "contact" ? (
                <ContactSheet {...thumbs} />
              ) : sidebar.mode === "outline" ? (
                <OutlinePanel
                  entries={sidebar.outline}
                  current={pages.current}
                  onPick={pages.onCurrentChange}
                  toPlan={sidebar.outlineToPlan}
                />
              ) : sidebar.mode === "notes" ? (
                <MarksPanel items={sidebar.marks} active={sidebar.activeMark} onPick={sidebar.onPickMark} />
              ) : (
                <PageSidebar {...thumbs} />
              )}
            </Sidebar>
          </div>
          <SidebarResizer width={sidebar.width} onWidth={sidebar.onWidth} />
        </>
      ) : (
        <button type="button" class="icon sidebar-show" title={t("Показать боковое меню")} onClick={sidebar.onShow}>
          <Icon name="sidebar" />
        </button>
      )}
      <PageScroll
        plan={pages.plan}
        documents={pages.documents}
        handles={pages.handles}
        current={pages.current}
        startPage={pages.startPage}
        onCurrentChange={pages.onCurrentChange}
        zoom={view.zoom}
        pageLayout={sidebar.layout}
        onScaleChange={view.onScaleChange}
        onZoomStep={view.onZoomStep}
        scrollMemo={pages.scrollMemo}
        hits={view.hits}
        activeHit={view.activeHit}
        revisions={pages.revisions}
        editable={view.editable}
        readable={view.readable}
        onFollowLink={view.onFollowLink}
        snapshotMode={view.snapshotMode}
        onSnapshot={view.onSnapshot}
        tools={layers.tools}
        sheetOverlay={layers.sheetOverlay}
        layer={layers.layer}
      />
      {panels}
      {menu ? <PopupMenu x={menu.x} y={menu.y} items={menu.items} onClose={closeMenu} /> : null}
    </div>
  );
}
