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
import type { SearchMark } from "../page/PageView";
import type { SheetArea } from "../page/use_snapshot_drag";
import type { Zoom } from "../page/zoom";
import { ContactSheet } from "../panels/ContactSheet";
import { MarksPanel } from "../panels/MarksPanel";
import { OutlinePanel } from "../panels/OutlinePanel";
import { PageSidebar } from "../panels/PageSidebar";
import { Sidebar } from "../panels/Sidebar";
import type { ThumbnailRenderer } from "../panels/thumbnail_renderer";
import type { MarkItem, MarkSource } from "../session/comment_items";
import type { ContextCapture } from "./context_menu";
import { selectionStrips } from "./selection_strips";
import type { PlannedPage } from "../session/plan";
import { SidebarResizer } from "./SidebarResizer";
import type { PageTools } from "../annotate/page_tools";

export interface ReaderStageProps {
  plan: readonly PlannedPage[];
  documents: ReadonlyMap<number, DocumentInfo>;
  handles: ReadonlyMap<number, DocumentHandle>;
  renderer: ThumbnailRenderer;
  current: number;
  onCurrentChange: (index: number) => void;
  startPage: number | null;
  scrollMemo: { current: number };
  zoom: Zoom;
  onScaleChange: (scale: number) => void;
  onZoomStep: (direction: 1 | -1) => void;
  revisions: readonly number[];
  editable: boolean;
  readable: boolean;
  hits: readonly SearchMark[];
  activeHit: number | null;
  onFollowLink: (source: number, target: LinkTarget) => void;
  snapshotMode: boolean;
  onSnapshot: (index: number, area: SheetArea) => void;
  /** The annotate layers and tools of every sheet. */
  tools?: PageTools;
  /** What later features draw over a sheet (stamps), given its plan position and size in px. */
  sheetOverlay?: (index: number, paper: { width: number; height: number }) => ComponentChildren;
  layer?: PageLayer;

  sidebarShown: boolean;
  singlePage: boolean;
  sidebarMode: SidebarMode;
  onSidebarMode: (mode: SidebarMode) => void;
  onHideSidebar: () => void;
  onShowSidebar: () => void;
  pageLayout: PageLayout;
  onPageLayout: (layout: PageLayout) => void;
  sidebarWidth: number;
  onSidebarWidth: (width: number, done: boolean) => void;
  counts: { outline: number; notes: number };
  outline: readonly OutlineEntry[];
  /** The first plan position of a page of the first document, or −1. */
  outlineToPlan: (page: number) => number;
  marks: readonly MarkItem[];
  activeMark: { source: MarkSource; index: number } | null;
  onPickMark: (item: MarkItem) => void;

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

export function ReaderStage(props: ReaderStageProps) {
  const t = useT();
  const capture = useRef<ContextCapture>({ text: "" });
  const [menu, setMenu] = useState<{ x: number; y: number; items: PopupEntry[] } | null>(null);
  const closeMenu = useCallback(() => setMenu(null), []);
  const column = props.sidebarShown && !props.singlePage;
  const thumbs = {
    plan: props.plan,
    documents: props.documents,
    renderer: props.renderer,
    current: props.current,
    onSelect: props.onCurrentChange,
    width: props.sidebarWidth,
    revisions: props.revisions,
  };

  return (
    <div
      class="stage reader"
      onPointerDownCapture={(event) => {
        if (event.button === 2) capture.current = { text: selectedText(), strips: selectionStrips() };
      }}
      onContextMenu={(event) => {
        event.preventDefault();
        const items = props.contextMenu({ ...capture.current, page: pageUnder(event.target) });
        setMenu({ x: event.clientX, y: event.clientY, items });
      }}
    >
      {column ? (
        <>
          <div class="sidebar-box" style={{ width: `${props.sidebarWidth}px` }}>
            <Sidebar
              mode={props.sidebarMode}
              onMode={props.onSidebarMode}
              onHide={props.onHideSidebar}
              layout={props.pageLayout}
              onLayout={props.onPageLayout}
              counts={props.counts}
            >
              {props.sidebarMode === "contact" ? (
                <ContactSheet {...thumbs} />
              ) : props.sidebarMode === "outline" ? (
                <OutlinePanel
                  entries={props.outline}
                  current={props.current}
                  onPick={props.onCurrentChange}
                  toPlan={props.outlineToPlan}
                />
              ) : props.sidebarMode === "notes" ? (
                <MarksPanel items={props.marks} active={props.activeMark} onPick={props.onPickMark} />
              ) : (
                <PageSidebar {...thumbs} />
              )}
            </Sidebar>
          </div>
          <SidebarResizer width={props.sidebarWidth} onWidth={props.onSidebarWidth} />
        </>
      ) : (
        <button type="button" class="icon sidebar-show" title={t("Показать боковое меню")} onClick={props.onShowSidebar}>
          <Icon name="sidebar" />
        </button>
      )}
      <PageScroll
        plan={props.plan}
        documents={props.documents}
        handles={props.handles}
        current={props.current}
        startPage={props.startPage}
        onCurrentChange={props.onCurrentChange}
        zoom={props.zoom}
        pageLayout={props.pageLayout}
        onScaleChange={props.onScaleChange}
        onZoomStep={props.onZoomStep}
        scrollMemo={props.scrollMemo}
        hits={props.hits}
        activeHit={props.activeHit}
        revisions={props.revisions}
        editable={props.editable}
        readable={props.readable}
        onFollowLink={props.onFollowLink}
        snapshotMode={props.snapshotMode}
        onSnapshot={props.onSnapshot}
        tools={props.tools}
        sheetOverlay={props.sheetOverlay}
        layer={props.layer}
      />
      {props.panels}
      {menu ? <PopupMenu x={menu.x} y={menu.y} items={menu.items} onClose={closeMenu} /> : null}
    </div>
  );
}
