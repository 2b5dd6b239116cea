// The scrolling column of the plan's pages: lays them out, mounts those near the viewport, follows and reports
// the current page, pages by the wheel while a page fits, zooms by Ctrl+wheel and pinch, and keeps the reading
// place across zoom changes and remounts.

import type { ComponentChildren } from "preact";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import type { DocumentInfo, LinkTarget } from "../engine/types";
import { clock } from "../foundation/clock";
import type { PageLayout } from "../foundation/storage";
import type { PlannedPage } from "../session/plan";
import type { Layout } from "./layout";
import { currentByProbe, layoutPages, mountedRange, neighbourRow, visibleRange } from "./layout";
import type { ZoomAnchor } from "./page_geometry";
import { anchorScroll, canvasWidth, hitScrollTarget, markBox, markPlace, middleAnchor, pageScrollTarget, scrollLanded, sheetLeft, unrotatedSize } from "./page_geometry";
import type { PageLayer } from "./PageView";
import type { SearchMark } from "../session/search";
import { PageView } from "./PageView";
import { useReadAhead } from "./read_ahead";
import { totalRotation } from "./rotation";
import type { PageHandle } from "./use_page_bitmap";
import type { SheetArea } from "./use_snapshot_drag";
import type { PageTools } from "../annotate/page_tools";
import { WheelPager, freshWheelMemory } from "./wheel_pager";
import type { Zoom } from "./zoom";
import { ctrlWheel, distanceOf, pinchStep } from "./zoom_gestures";

export interface PageScrollProps {
  plan: readonly PlannedPage[];
  documents: ReadonlyMap<number, DocumentInfo>;
  handles: ReadonlyMap<number, PageHandle>;
  current: number;
  startPage: number | null;
  onCurrentChange: (index: number) => void;
  zoom: Zoom;
  pageLayout: PageLayout;
  onScaleChange: (scale: number) => void;
  onZoomStep: (direction: 1 | -1) => void;
  /** Owned by the caller and outliving the column; 0 = nothing remembered. */
  scrollMemo: { current: number };
  hits: readonly SearchMark[];
  activeHit: number | null;
  /** Content revision per plan position. */
  revisions: readonly number[];
  editable: boolean;
  readable: boolean;
  onFollowLink: (source: number, target: LinkTarget) => void;
  snapshotMode: boolean;
  onSnapshot: (index: number, area: SheetArea) => void;
  tools?: PageTools;
  /** What later features draw over a sheet (stamps), given its plan position and size in px. */
  sheetOverlay?: (index: number, paper: { width: number; height: number }) => ComponentChildren;
  layer?: PageLayer;
}

const ANCHOR_MS = 1000;
const FIRST_ATTEMPTS = 10;

interface Memory {
  reported: number;
  /** The current page as last given, and an outside change still to scroll to. */
  seen: number;
  follow: number | null;
  pending: boolean;
  firstDone: boolean;
  /** The start page last given; one that arrives after the first positioning starts it over. */
  start: number | null;
  retries: number;
  signature: string;
  wheel: ReturnType<typeof freshWheelMemory>;
  ctrlSum: number;
  anchor: ZoomAnchor | null;
  /** The layout and zoom of the last positioning: a zoom by keys keeps the point then at the view's middle. */
  shown: { layout: Layout; zoom: Zoom } | null;
  /**
   * The scroll offsets last seen or set, on the shown layout: once a smaller layout is in the page, the box's
   * own offsets are already clamped to it.
   */
  at: { top: number; left: number };
  touches: Map<number, { x: number; y: number }>;
  pinchBase: number;
  followedHit: string;
}

export function PageScroll(props: PageScrollProps) {
  const { plan, documents, zoom, pageLayout, current } = props;
  const boxRef = useRef<HTMLDivElement>(null);
  const [viewport, setViewport] = useState({ width: 0, height: 0 });
  const [scroll, setScroll] = useState({ top: 0, left: 0 });
  const memory = useRef<Memory>({
    reported: -1,
    seen: -1,
    follow: null,
    pending: true,
    firstDone: false,
    start: null,
    retries: 0,
    signature: "",
    wheel: freshWheelMemory(),
    ctrlSum: 0,
    anchor: null,
    shown: null,
    at: { top: 0, left: 0 },
    touches: new Map(),
    pinchBase: 0,
    followedHit: "",
  }).current;

  const layout = useMemo(
    () => layoutPages(plan, documents, zoom, viewport, pageLayout, current),
    [plan, documents, zoom, viewport, pageLayout, pageLayout === "single" ? current : -1],
  );
  const canvas = canvasWidth(layout, viewport.width);
  const signature = [zoom, viewport.width, viewport.height, pageLayout, layout.total, plan.length].join("|");
  // The anchor of a zoom: the wheel's pointer, else the point at the view's middle as the old layout showed it.
  const zoomAnchor = useMemo(() => {
    if (memory.anchor) return memory.anchor;
    const shown = memory.shown;
    if (!shown || !memory.firstDone || shown.zoom === zoom || shown.layout.items.length !== plan.length) return null;
    return middleAnchor(shown.layout, canvasWidth(shown.layout, viewport.width), memory.at, viewport, plan, shown.zoom, clock());
  }, [layout]);
  const live = useRef({ props, layout, canvas, viewport });
  live.current = { props, layout, canvas, viewport };

  const report = (index: number) => {
    memory.reported = index;
    if (index !== live.current.props.current) live.current.props.onCurrentChange(index);
  };

  const scrollTo = (top: number, left?: number) => {
    const box = boxRef.current;
    if (!box) return;
    box.scrollTop = top;
    if (left !== undefined) box.scrollLeft = left;
    memory.at = { top: box.scrollTop, left: box.scrollLeft };
    setScroll(memory.at);
  };

  const maxScrollTop = (box: HTMLElement, total: number) =>
    Math.max(0, Math.max(box.scrollHeight, total) - (box.clientHeight || live.current.viewport.height));

  // The viewport's size, the scroll position, the wheel and touch pointers; all removed on unmount.
  useLayoutEffect(() => {
    const box = boxRef.current!;
    const measure = () => {
      const width = box.clientWidth;
      const height = box.clientHeight;
      setViewport((old) => (old.width === width && old.height === height ? old : { width, height }));
    };
    measure();
    const Observer = (globalThis as { ResizeObserver?: typeof ResizeObserver }).ResizeObserver;
    const observer = Observer ? new Observer(measure) : null;
    observer?.observe(box);
    window.addEventListener("resize", measure);

    const onScroll = () => {
      const top = box.scrollTop;
      memory.at = { top, left: box.scrollLeft };
      setScroll(memory.at);
      if (!memory.pending && memory.firstDone && top > 0) live.current.props.scrollMemo.current = top;
    };
    box.addEventListener("scroll", onScroll, { passive: true });

    const onWheel = (event: WheelEvent) => onWheelEvent(event);
    box.addEventListener("wheel", onWheel, { passive: false });

    const onDown = (event: PointerEvent) => {
      if (event.pointerType !== "touch") return;
      memory.touches.set(event.pointerId, { x: event.clientX, y: event.clientY });
      rebase();
    };
    const onMove = (event: PointerEvent) => {
      if (!memory.touches.has(event.pointerId)) return;
      memory.touches.set(event.pointerId, { x: event.clientX, y: event.clientY });
      if (memory.touches.size !== 2) return;
      const [a, b] = [...memory.touches.values()];
      const result = pinchStep(memory.pinchBase, distanceOf(a!, b!));
      memory.pinchBase = result.base;
      if (result.step !== 0) live.current.props.onZoomStep(result.step);
    };
    const onUp = (event: PointerEvent) => {
      if (!memory.touches.delete(event.pointerId)) return;
      rebase();
    };
    box.addEventListener("pointerdown", onDown);
    box.addEventListener("pointermove", onMove);
    box.addEventListener("pointerup", onUp);
    box.addEventListener("pointercancel", onUp);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", measure);
      box.removeEventListener("scroll", onScroll);
      box.removeEventListener("wheel", onWheel);
      box.removeEventListener("pointerdown", onDown);
      box.removeEventListener("pointermove", onMove);
      box.removeEventListener("pointerup", onUp);
      box.removeEventListener("pointercancel", onUp);
    };
  }, []);

  const rebase = () => {
    const points = [...memory.touches.values()];
    memory.pinchBase = points.length === 2 ? distanceOf(points[0]!, points[1]!) : 0;
  };

  const onWheelEvent = (event: WheelEvent) => {
    const { props: p, layout: l, viewport: v } = live.current;
    const box = boxRef.current;
    if (!box) return;
    if (event.ctrlKey || event.metaKey) {
      event.preventDefault();
      const result = ctrlWheel(memory.ctrlSum, event.deltaY);
      memory.ctrlSum = result.sum;
      if (result.step === 0) return;
      const sheet = (event.target as Element | null)?.closest?.(".page-paper");
      const cell = sheet?.closest(".page-cell");
      const index = cell ? Number(cell.getAttribute("data-page")) - 1 : -1;
      const page = p.plan[index];
      if (sheet && page) {
        const s = sheet.getBoundingClientRect();
        const b = box.getBoundingClientRect();
        memory.anchor = {
          index,
          source: page.source,
          pageIndex: page.pageIndex,
          fx: s.width > 0 ? (event.clientX - s.left) / s.width : 0,
          fy: s.height > 0 ? (event.clientY - s.top) / s.height : 0,
          px: event.clientX - b.left,
          py: event.clientY - b.top,
          zoom: p.zoom,
          time: clock(),
        };
      }
      p.onZoomStep(result.step);
      return;
    }
    if (p.plan.length < 2) return;
    const here = l.items[p.current];
    if (!here) return;
    const decision = WheelPager(event, here.height + 24, v.height, clock(), memory.wheel);
    if (decision.вид === "мимо") return;
    event.preventDefault();
    memory.wheel = decision.память;
    if (decision.вид !== "шаг") return;
    const target = neighbourRow(l, p.current, decision.вниз ? 1 : -1, p.pageLayout);
    if (target >= 0 && target < p.plan.length && target !== p.current) p.onCurrentChange(target);
  };

  // Positioning: after a change of zoom, viewport, layout, height or page count, before the next paint.
  useLayoutEffect(() => {
    if (signature !== memory.signature) {
      memory.signature = signature;
      memory.pending = true;
      memory.retries = 0;
      memory.anchor ??= zoomAnchor;
    }
    if (memory.pending) position(layout);
    memory.shown = { layout, zoom };
  }, [layout]);

  const position = (l: Layout) => {
    const box = boxRef.current;
    const { props: p, canvas: width, viewport: v } = live.current;
    if (!box || v.height <= 0 || l.items.length === 0) return;
    memory.retries++;
    // The positioning decides where the column stands, the current page included.
    memory.follow = null;
    const landed = (target: number) => scrollLanded(box.scrollTop, target, maxScrollTop(box, l.total));
    const currentItem = l.items[Math.min(p.current, l.items.length - 1)]!;
    if (!memory.firstDone) {
      const memo = p.scrollMemo.current;
      const start = p.startPage;
      let target: number;
      if (!(memo > 0) && start !== null && start > 0 && l.items[start]) {
        target = pageScrollTarget(l.items[start]!);
        scrollTo(target);
        report(start);
      } else if (memo > 0) {
        target = memo;
        scrollTo(target);
        if (p.pageLayout !== "single") report(currentByProbe(l, box.scrollTop, v.height));
      } else {
        target = pageScrollTarget(currentItem);
        scrollTo(target);
        memory.reported = p.current;
      }
      if (landed(target) || memory.retries > FIRST_ATTEMPTS) {
        memory.firstDone = true;
        memory.pending = false;
      }
      return;
    }
    const anchor = memory.anchor;
    memory.anchor = null;
    const anchored = anchor ? l.items[anchor.index] : undefined;
    const page = anchor ? p.plan[anchor.index] : undefined;
    if (
      anchor &&
      anchored &&
      page &&
      page.source === anchor.source &&
      page.pageIndex === anchor.pageIndex &&
      clock() - anchor.time < ANCHOR_MS &&
      anchor.zoom !== p.zoom
    ) {
      const to = anchorScroll(anchor, anchored, width);
      scrollTo(to.top, to.left);
      memory.pending = false;
      return;
    }
    const target = pageScrollTarget(currentItem);
    scrollTo(target);
    memory.reported = p.current;
    if (landed(target) || memory.retries > FIRST_ATTEMPTS) memory.pending = false;
  };

  // A start page given after the column placed itself (the owner learns it only once the document is shown):
  // the first positioning is made again for it.
  useLayoutEffect(() => {
    const start = props.startPage;
    if (start === memory.start) return;
    memory.start = start;
    if (!memory.firstDone || start === null || start <= 0 || !layout.items[start]) return;
    memory.firstDone = false;
    memory.pending = true;
    memory.retries = 0;
    position(layout);
  }, [props.startPage, layout]);

  // An outside change of the current page: scroll to it (tried again on later layouts until it lands). Only
  // a change of the input counts: until the owner takes a page the column reported, the input lags behind.
  useLayoutEffect(() => {
    if (current !== memory.seen) {
      memory.seen = current;
      memory.follow = current === memory.reported ? null : current;
    }
    const follow = memory.follow;
    if (follow === null || memory.pending) return;
    if (follow === memory.reported) {
      memory.follow = null;
      return;
    }
    const box = boxRef.current;
    const item = layout.items[follow];
    if (!box || !item || viewport.height <= 0) return;
    const target = pageScrollTarget(item);
    scrollTo(target);
    if (scrollLanded(box.scrollTop, target, maxScrollTop(box, layout.total))) {
      memory.reported = follow;
      memory.follow = null;
    }
  }, [current, layout]);

  // The current page by the probe line, as the column scrolls.
  useEffect(() => {
    if (pageLayout === "single" || memory.pending || !memory.firstDone || viewport.height <= 0) return;
    if (memory.follow !== null || (memory.reported !== current && memory.reported !== -1)) return;
    const probed = currentByProbe(layout, scroll.top, viewport.height);
    // The probe finds a row's first page; the other page of a two-page row stays current once chosen.
    const row = (index: number) => layout.items[index]?.top;
    if (probed !== memory.reported && row(probed) !== row(memory.reported)) report(probed);
  }, [scroll.top]);

  useEffect(() => {
    const item = layout.items[current];
    if (item) props.onScaleChange(item.scale);
  }, [layout, current]);

  // The active search hit is brought into view once, when it becomes active.
  useEffect(() => {
    const hit = props.activeHit !== null ? props.hits[props.activeHit] : undefined;
    const key = hit ? `${props.activeHit}:${hit.page}:${hit.x}:${hit.y}` : "";
    if (key === memory.followedHit) return;
    memory.followedHit = key;
    const item = hit ? layout.items[hit.page] : undefined;
    const page = hit ? plan[hit.page] : undefined;
    if (!hit || !item || !page) return;
    const info = documents.get(page.source)?.pages[page.pageIndex];
    const box = markBox(hit, markPlace(item, totalRotation(item.ownRotationDeg, page.rotationDeg), unrotatedSize(info)));
    const target = hitScrollTarget(item.top + box.top, scroll.top, viewport.height);
    if (target !== null) scrollTo(target);
  }, [props.activeHit, props.hits, layout]);

  // Until the positioning after a zoom has run, the pages are mounted where it will scroll to: the old offsets
  // would unmount the pages in view for one commit and drop their renders.
  const anchored = zoomAnchor && signature !== memory.signature ? layout.items[zoomAnchor.index] : undefined;
  const top = anchored ? anchorScroll(zoomAnchor!, anchored, canvas).top : scroll.top;
  // Nothing is mounted before the viewport is known: its pages would render at a size never shown.
  const [first, last] =
    viewport.width > 0 && viewport.height > 0 ? mountedRange(layout, top, viewport.height, pageLayout, current) : [0, -1];
  // Of the mounted pages only those on screen draw at once; the one past them is read ahead.
  const [shownFirst, shownLast] = visibleRange(layout, top, viewport.height, first, last);
  const ahead = useReadAhead(plan, layout, props.handles, props.revisions, current, first, last, shownFirst, shownLast, signature);
  const cells = [];
  for (let i = first; i <= last; i++) {
    const page = plan[i];
    const item = layout.items[i];
    if (!page || !item) continue;
    const marks = props.hits.flatMap((hit, h) => (hit.page === i ? [{ hit, active: h === props.activeHit }] : []));
    cells.push(
      <PageView
        key={`${page.source}-${page.pageIndex}-${i}`}
        index={i}
        ahead={ahead.includes(i)}
        page={page}
        item={item}
        left={sheetLeft(canvas, item)}
        scrollTop={top}
        scrollLeft={scroll.left}
        viewportWidth={viewport.width}
        viewportHeight={viewport.height}
        handle={props.handles.get(page.source) ?? null}
        info={documents.get(page.source)?.pages[page.pageIndex]}
        revision={props.revisions[i] ?? 0}
        editable={props.editable}
        readable={props.readable}
        marks={marks}
        onFollowLink={props.onFollowLink}
        snapshotMode={props.snapshotMode}
        onSnapshot={props.onSnapshot}
        tools={props.tools}
        sheetOverlay={props.sheetOverlay}
        layer={props.layer}
      />,
    );
  }

  return (
    <div ref={boxRef} class="page-scroll">
      <div class="page-scroll-canvas" style={{ height: `${layout.total}px`, width: `${canvas}px` }}>
        {cells}
      </div>
    </div>
  );
}
