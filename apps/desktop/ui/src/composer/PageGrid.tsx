// The composer's page grid: a virtualised listbox of page cells. Clicks and keys select, a drag moves the
// selected block (scrolling by itself near the edges), the handles between cells set cuts, a double click or
// Enter opens a page for reading, and a click on a picture places a waiting signature.

import { useEffect, useRef, useState } from "preact/hooks";
import "./composer.css";
import type { DocumentInfo } from "../engine/types";
import { useT } from "../i18n/lang_context";
import { ThumbCanvas } from "../panels/ThumbCanvas";
import type { ThumbnailRenderer } from "../render/thumbnail_renderer";
import { thumbContentKey } from "../render/thumbnail_renderer";
import { useVisibleBox } from "../panels/use_thumb_window";
import type { PlannedPage } from "../session/plan";
import { normalizeRotation } from "../session/plan";
import type { Stamp, TabSignature } from "../session/records";
import { StampLayer } from "../stamps/StampLayer";
import type { GridPick } from "./grid_selection";
import { clickPick, keyPick } from "./grid_selection";
import {
  GRID,
  ROW_STEP,
  cellPlace,
  dropGap,
  edgeScroll,
  gridColumns,
  gridHeight,
  mountedRange,
  pictureSize,
  shownAspect,
} from "./grid_layout";

export interface PageGridProps {
  plan: readonly PlannedPage[];
  documents: ReadonlyMap<number, DocumentInfo>;
  renderer: ThumbnailRenderer;
  selection: readonly number[];
  onSelectionChange: (selection: number[]) => void;
  onReorder: (gap: number) => void;
  cuts: readonly number[];
  onToggleCut: (position: number) => void;
  onOpenPage: (position: number) => void;
  /** The session's stamps; each cell shows those of its position, to select, move and resize. */
  stamps: readonly Stamp[];
  signatures: ReadonlyMap<number, TabSignature>;
  /** A signature waits to be placed: a click on a picture places it there. */
  pendingSignature: boolean;
  onPlaceStamp: (position: number, x: number, y: number) => void;
  selectedStamp: number | null;
  onSelectStamp: (index: number) => void;
  onMoveStamp: (index: number, x: number, y: number) => void;
  onResizeStamp: (index: number, width: number) => void;
  onStampDragEnd: (kind: "move" | "resize") => void;
  /** Content revision per plan position. */
  revisions?: readonly number[];
}

const noop = () => undefined;

function stampsAt(stamps: readonly Stamp[], position: number) {
  return stamps.map((stamp, index) => ({ stamp, index })).filter((s) => s.stamp.page === position);
}

interface Press {
  index: number;
  x: number;
  y: number;
  pointer: { x: number; y: number };
  dragging: boolean;
}

export function PageGrid(props: PageGridProps) {
  const t = useT();
  const { plan, documents, renderer } = props;
  const [box, view] = useVisibleBox<HTMLDivElement>();
  const canvas = useRef<HTMLDivElement>(null);
  const [anchor, setAnchor] = useState<number | null>(null);
  const [gap, setGap] = useState<number | null>(null);
  const [dragging, setDragging] = useState(false);
  const [, setArrived] = useState(0);
  const swallowClick = useRef(false);
  const press = useRef<Press | null>(null);
  const live = useRef({ props, anchor });
  live.current = { props, anchor };

  const columns = gridColumns(view.width);
  const [first, end] = mountedRange(view.top, view.height, columns, plan.length);
  const keyOf = (i: number) => {
    const page = plan[i]!;
    return thumbContentKey(page.source, page.pageIndex, GRID.renderWidth, props.revisions?.[i] ?? 0);
  };

  useEffect(() => renderer.subscribe(() => setArrived((n) => n + 1)), [renderer]);

  const wanted: string[] = [];
  for (let i = first; i < end; i++) wanted.push(keyOf(i));
  const wantedKey = wanted.join(",");
  useEffect(() => {
    const middle = (first + end - 1) / 2;
    const requests = [];
    for (let i = first; i < end; i++) {
      const page = plan[i]!;
      requests.push({
        source: page.source,
        pageIndex: page.pageIndex,
        width: GRID.renderWidth,
        priority: Math.abs(i - middle),
        revision: props.revisions?.[i] ?? 0,
      });
    }
    renderer.request(requests);
  }, [wantedKey, renderer]);

  // An anchor past the end of a shortened plan goes with it.
  useEffect(() => {
    if (anchor !== null && anchor >= plan.length) setAnchor(plan.length > 0 ? plan.length - 1 : null);
  }, [plan.length]);

  const pick = (next: GridPick) => {
    setAnchor(next.anchor);
    props.onSelectionChange(next.selection);
  };

  const showRow = (index: number) => {
    const element = box.current;
    if (!element) return;
    const top = Math.floor(index / gridColumns(element.clientWidth)) * ROW_STEP;
    if (top < element.scrollTop) element.scrollTop = top;
    else if (top + GRID.cellHeight > element.scrollTop + element.clientHeight) {
      element.scrollTop = top + GRID.cellHeight - element.clientHeight;
    }
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter") {
      if (anchor === null) return;
      event.preventDefault();
      props.onOpenPage(anchor);
      return;
    }
    const next = keyPick({ selection: [...props.selection], anchor }, event.key, event.shiftKey, columns, plan.length);
    if (!next) return;
    event.preventDefault();
    pick(next);
    showRow(next.anchor!);
  };

  // Dragging: watched on the window from the press on, so the pointer may leave the grid.
  const gapAt = (clientX: number, clientY: number) => {
    const rect = canvas.current!.getBoundingClientRect();
    const count = live.current.props.plan.length;
    return dropGap(clientX - rect.left, clientY - rect.top, gridColumns(box.current!.clientWidth), count);
  };
  useEffect(() => {
    let timer: ReturnType<typeof setInterval> | null = null;
    const stopScrolling = () => {
      if (timer !== null) clearInterval(timer);
      timer = null;
    };
    const onMove = (event: PointerEvent) => {
      const held = press.current;
      if (!held) return;
      held.pointer = { x: event.clientX, y: event.clientY };
      if (!held.dragging) {
        if (Math.hypot(event.clientX - held.x, event.clientY - held.y) < GRID.dragThreshold) return;
        held.dragging = true;
        setDragging(true);
        const { props: p } = live.current;
        if (!p.selection.includes(held.index)) {
          setAnchor(held.index);
          p.onSelectionChange([held.index]);
        }
        timer = setInterval(() => {
          const element = box.current;
          const now = press.current;
          if (!element || !now) return;
          const rect = element.getBoundingClientRect();
          const step = edgeScroll(now.pointer.y, rect.top, rect.bottom);
          if (step === 0) return;
          element.scrollTop += step;
          setGap(gapAt(now.pointer.x, now.pointer.y));
        }, GRID.scrollEveryMs);
      }
      setGap(gapAt(event.clientX, event.clientY));
    };
    const onUp = () => {
      const held = press.current;
      press.current = null;
      stopScrolling();
      if (!held?.dragging) return;
      const at = gapAt(held.pointer.x, held.pointer.y);
      // The click that ends the drag is not a selection; one that never comes must not eat the next.
      swallowClick.current = true;
      setTimeout(() => (swallowClick.current = false), 0);
      setDragging(false);
      setGap(null);
      live.current.props.onReorder(at);
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("pointercancel", onUp);
    return () => {
      stopScrolling();
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("pointercancel", onUp);
    };
  }, []);

  const onPress = (index: number) => (event: PointerEvent) => {
    if (event.button !== 0) return;
    if (event.target instanceof Element && event.target.closest("button")) return;
    press.current = { index, x: event.clientX, y: event.clientY, pointer: { x: event.clientX, y: event.clientY }, dragging: false };
  };

  const onClick = (index: number) => (event: MouseEvent) => {
    if (swallowClick.current) {
      swallowClick.current = false;
      return;
    }
    box.current?.focus({ preventScroll: true });
    pick(clickPick({ selection: [...props.selection], anchor }, index, { shift: event.shiftKey, toggle: event.ctrlKey || event.metaKey }));
  };

  const onPicture = (index: number) => (event: MouseEvent) => {
    if (!props.pendingSignature || swallowClick.current) return;
    event.stopPropagation();
    const rect = (event.currentTarget as HTMLElement).getBoundingClientRect();
    if (rect.width <= 0 || rect.height <= 0) return;
    props.onPlaceStamp(index, (event.clientX - rect.left) / rect.width, 1 - (event.clientY - rect.top) / rect.height);
  };

  const selected = new Set(props.selection);
  const cuts = new Set(props.cuts);
  const several = documents.size > 1;
  const cells = [];
  for (let i = first; i < end; i++) {
    const page = plan[i]!;
    const place = cellPlace(i, columns);
    const picture = pictureSize(shownAspect(page, documents));
    const thumb = renderer.get(keyOf(i));
    const turn = normalizeRotation(page.rotationDeg);
    const isCut = cuts.has(i);
    const classes = ["cell"];
    if (selected.has(i)) classes.push("selected");
    if (props.pendingSignature) classes.push("placing");
    if (isCut) classes.push("cut");
    if (gap === i) classes.push("drop-before");
    if (gap !== null && gap - 1 === i) classes.push("drop-after");
    if (dragging && selected.has(i)) classes.push("dragged");
    const label = documents.get(page.source)?.label ?? "";
    const cutText = isCut ? t("Убрать разрез") : t("Разрезать здесь");
    cells.push(
      <div
        key={`${page.source}-${page.pageIndex}-${i}`}
        class={classes.join(" ")}
        role="option"
        aria-selected={selected.has(i)}
        data-position={i}
        title={t("Потяните, чтобы переставить. Двойной щелчок открывает страницу")}
        style={{ left: `${place.left}px`, top: `${place.top}px`, width: `${GRID.cellWidth}px`, height: `${GRID.cellHeight}px` }}
        onPointerDown={onPress(i)}
        onClick={onClick(i)}
        onDblClick={() => props.onOpenPage(i)}
      >
        {i > 0 ? (
          <button
            type="button"
            class={isCut ? "cut-handle on" : "cut-handle"}
            aria-pressed={isCut}
            title={cutText}
            aria-label={cutText}
            onClick={(event) => {
              event.stopPropagation();
              props.onToggleCut(i);
            }}
          >
            ✂
          </button>
        ) : null}
        <div
          class="cell-paper"
          style={{ width: `${Math.round(picture.width)}px`, height: `${Math.round(picture.height)}px` }}
          onClick={onPicture(i)}
        >
          {thumb ? (
            <ThumbCanvas bitmap={thumb} width={Math.round(picture.width)} height={Math.round(picture.height)} rotationDeg={turn} />
          ) : (
            <span class="cell-pending" aria-label={t("Страница отрисовывается")} />
          )}
          <div class="stamp-sheet">
            <StampLayer
              stamps={stampsAt(props.stamps, i)}
              signatures={props.signatures}
              paper={{ width: Math.round(picture.width), height: Math.round(picture.height) }}
              selected={props.selectedStamp}
              onSelect={props.onSelectStamp}
              onMove={props.onMoveStamp}
              onResize={props.onResizeStamp}
              onDragEnd={props.onStampDragEnd}
              onEditText={noop}
              onRotateStart={noop}
              onRotateEnd={noop}
            />
          </div>
        </div>
        <div class="cell-label">
          <span class="cell-number">{i + 1}</span>
          {turn !== 0 ? <span class="cell-badge">{turn}°</span> : null}
          {several ? (
            <span class="cell-source" title={label}>
              {label}
            </span>
          ) : null}
        </div>
      </div>,
    );
  }

  return (
    <div
      ref={box}
      class={dragging ? "page-grid dragging" : "page-grid"}
      role="listbox"
      aria-multiselectable="true"
      aria-label={t("Страницы документа")}
      tabIndex={0}
      onKeyDown={onKeyDown}
    >
      <div
        ref={canvas}
        class="grid-canvas"
        style={{ height: `${gridHeight(plan.length, columns)}px`, width: `${columns * (GRID.cellWidth + GRID.gap) - GRID.gap}px` }}
      >
        {cells}
      </div>
    </div>
  );
}
