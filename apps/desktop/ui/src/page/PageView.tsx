// One page of the column: its bitmap (whole, or a base bitmap under a sharp region at high zoom), the
// invisible text layer with its links, the search marks and the snapshot drag.

import type { ComponentChildren, VNode } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import { useT } from "../i18n/lang_context";
import type { LinkTarget, PageInfo } from "../engine/types";
import type { PlannedPage } from "../session/plan";
import type { SearchMark } from "../session/search";
import { normalizeRotation } from "../session/plan";
import type { LayoutItem } from "./layout";
import { meetsViewport } from "./layout";
import { pageBitmapPlan } from "./bitmap_plan";
import { contentKey } from "../render/caches";
import type { Box, MarkPlace } from "./page_geometry";
import type { SheetArea } from "./use_snapshot_drag";
import { markBox, markPlace, unrotatedSize } from "./page_geometry";
import { PagePreviews } from "./PagePreviews";
import { totalRotation } from "./rotation";
import { TextLayer } from "./TextLayer";
import type { PageHandle } from "./use_page_bitmap";
import { usePageBitmap } from "./use_page_bitmap";
import { usePageText } from "./use_page_text";
import { useSharpRegion } from "./use_sharp_region";
import { useSnapshotDrag } from "./use_snapshot_drag";
import { tracePagePainted } from "./paint_trace";
import type { PageTools } from "../annotate/page_tools";
import { PageOverlay, useToolGestures } from "../annotate/PageOverlay";

export interface PageViewProps {
  index: number;
  /** The page is the one read ahead: its view draws it before it comes into view. */
  ahead?: boolean;
  page: PlannedPage;
  item: LayoutItem;
  /** The sheet's left edge in the scroll canvas. */
  left: number;
  scrollTop: number;
  scrollLeft: number;
  viewportWidth: number;
  viewportHeight: number;
  handle: PageHandle | null;
  info: PageInfo | undefined;
  revision: number;
  editable: boolean;
  readable: boolean;
  marks: ReadonlyArray<{ hit: SearchMark; active: boolean }>;
  onFollowLink: (source: number, target: LinkTarget) => void;
  snapshotMode: boolean;
  onSnapshot: (index: number, area: SheetArea) => void;
  /** The annotate layers and tools; absent in the reader's plain column. */
  tools?: PageTools;
  /** What later features draw over a sheet (stamps), given its plan position and size in px. */
  sheetOverlay?: (index: number, paper: { width: number; height: number }) => ComponentChildren;
  /** A layer drawn over the sheet (edit mode's objects), given where the page stands on it. */
  layer?: PageLayer;
}

/** The sheet of one plan position as the object layer sees it. */
export interface SheetPlace {
  index: number;
  page: PlannedPage;
  place: MarkPlace;
}

export type PageLayer = (sheet: SheetPlace) => VNode | null;

export function PageView(props: PageViewProps) {
  const { index, page, item, info, revision, handle } = props;
  const sheetRef = useRef<HTMLDivElement>(null);
  const baseRef = useRef<HTMLCanvasElement>(null);
  const overlayRef = useRef<HTMLCanvasElement>(null);
  const plan = pageBitmapPlan(item, page.rotationDeg);
  const content = contentKey(page.source, page.pageIndex, revision);
  const onScreen = meetsViewport(item, props.scrollTop, props.viewportHeight);
  // A mounted page draws once it comes into view or is the page read ahead, and then finishes that bitmap even
  // if it leaves the view meanwhile; a new width waits for the view again.
  const seenAt = useRef<string | null>(null);
  const bitmapKey = `${content}@${plan.width}x${plan.height}`;
  if (onScreen) seenAt.current = bitmapKey;
  const wanted = seenAt.current === bitmapKey || !!props.ahead;
  const bitmap = usePageBitmap(baseRef, handle, page.pageIndex, content, plan.width, plan.height, onScreen, wanted);
  const region = useSharpRegion({
    enabled: plan.regionMode && bitmap.error === null,
    handle,
    pageIndex: page.pageIndex,
    content,
    sheetWidth: plan.sheetWidth,
    paperWidth: plan.paperWidth,
    paperHeight: plan.paperHeight,
    extraDeg: plan.extraDeg,
    moved: [props.scrollTop, props.scrollLeft, props.viewportWidth, props.viewportHeight, item.width, item.height, props.left],
    sheetRef,
    overlayRef,
  });
  // Each time the page comes on screen drawn, or is drawn there again.
  useLayoutEffect(() => {
    if (bitmap.drawn && onScreen) tracePagePainted(index + 1, plan.width);
  }, [bitmap.drawn, onScreen, bitmapKey]);
  const t = useT();
  const text = usePageText(props.readable, handle, page.source, page.pageIndex, revision, onScreen);
  const drag = useSnapshotDrag(sheetRef, props.snapshotMode, (area) => props.onSnapshot(index, area));

  const total = totalRotation(item.ownRotationDeg, page.rotationDeg);
  const unturned = unrotatedSize(info);
  const paper = { width: item.width, height: item.height };
  const pageSize = { width: item.shownWidthPt, height: item.shownHeightPt };
  const gestures = useToolGestures({ index, paper, scale: item.scale, pageSize, sheetRef, tools: props.tools ?? NO_TOOLS });
  const toolActive = !!props.tools && props.tools.editable && props.tools.tool !== null && !props.snapshotMode;

  const classes = ["page-paper"];
  if (!bitmap.drawn) classes.push("busy");
  if (!bitmap.drawn && !wanted) classes.push("waiting");
  if (!props.editable) classes.push("readonly");
  if (props.snapshotMode) classes.push("drawing");
  if (toolActive) classes.push(`tool-${props.tools!.tool}`);

  const k = plan.paperWidth / Math.max(plan.sheetWidth, 1);
  return (
    <div class="page-cell" data-page={index + 1} style={{ top: `${item.top}px`, height: `${item.height}px` }}>
      {bitmap.error !== null ? (
        <p class="page-view-error" style={{ left: `${props.left}px`, width: `${item.width}px` }}>
          {`${t("Не удалось показать страницу")}: ${t(bitmap.error)}`}
        </p>
      ) : (
        <div
          ref={sheetRef}
          class={classes.join(" ")}
          style={{ left: `${props.left}px`, width: `${item.width}px`, height: `${item.height}px` }}
          onPointerDown={props.snapshotMode ? drag.onPointerDown : gestures.onPointerDown}
          onPointerMove={gestures.onPointerMove}
          onPointerLeave={gestures.onPointerLeave}
        >
          <div
            class="page-unturned"
            style={{
              width: `${plan.paperWidth}px`,
              height: `${plan.paperHeight}px`,
              left: `${(item.width - plan.paperWidth) / 2}px`,
              top: `${(item.height - plan.paperHeight) / 2}px`,
              transform: plan.extraDeg ? `rotate(${plan.extraDeg}deg)` : undefined,
            }}
          >
            <canvas ref={baseRef} class="page-bitmap" />
            {plan.regionMode ? (
              <canvas
                ref={overlayRef}
                class="page-region"
                hidden={region === null}
                style={
                  region
                    ? {
                        left: `${region.x * k}px`,
                        top: `${region.y * k}px`,
                        width: `${region.width * k}px`,
                        height: `${region.height * k}px`,
                      }
                    : undefined
                }
              />
            ) : null}
          </div>
          {props.readable && (text.runs.length > 0 || text.links.length > 0) ? (
            <TextLayer
              runs={text.runs}
              links={text.links}
              paper={paper}
              pageWidthPt={unturned.width}
              pageHeightPt={unturned.height}
              rotationDeg={total}
              onFollow={(target) => props.onFollowLink(page.source, target)}
            />
          ) : null}
          <PagePreviews index={index} sheet={paper} shownPt={shownPoints(info, page.rotationDeg)} />
          {props.marks.map(({ hit, active }, i) => {
            const box = markBox(hit, markPlace(item, total, unturned));
            return <div key={i} class={active ? "search-mark active" : "search-mark"} style={boxStyle(box)} />;
          })}
          {props.tools ? (
            <PageOverlay index={index} paper={paper} scale={item.scale} pageSize={pageSize} sheetRef={sheetRef} tools={props.tools} gestures={gestures} />
          ) : null}
          {props.sheetOverlay?.(index, paper)}
          {drag.box ? <div class="markup-draft snapshot" style={boxStyle(drag.box)} /> : null}
          {props.layer ? props.layer({ index, page, place: markPlace(item, total, unturned) }) : null}
        </div>
      )}
    </div>
  );
}

const NO_TOOLS = { tool: null, editable: false } as unknown as PageTools;

/** The page's size in points with its plan rotation applied. */
function shownPoints(info: PageInfo | undefined, planDeg: number) {
  const width = info?.widthPt ?? 595;
  const height = info?.heightPt ?? 842;
  return normalizeRotation(planDeg) % 180 !== 0 ? { width: height, height: width } : { width, height };
}

function boxStyle(box: Box) {
  return { left: `${box.left}px`, top: `${box.top}px`, width: `${box.width}px`, height: `${box.height}px` };
}
