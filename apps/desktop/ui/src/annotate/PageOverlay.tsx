// The annotate layers of one sheet and the tools' gestures on it: markup drags, freehand strokes, shapes,
// the eraser and the clicks that open a text entry.

import { useRef, useState } from "preact/hooks";
import type { Point } from "../session/records";
import { AnnotationLayer } from "./AnnotationLayer";
import { CalloutLayer } from "./CalloutLayer";
import { вHex } from "./colors";
import { ERASER_RADIUS } from "./eraser";
import { InkLayer, strokePath } from "./InkLayer";
import { MarkupLayer } from "./MarkupLayer";
import type { PageTools } from "./page_tools";
import { markupRect } from "./placed_geometry";
import type { ShapeSpec } from "./shapes";
import { constrainedTo, shapeStrokes, shapeTooSmall } from "./shapes";
import { simplifyStroke, smoothStroke, straightLine, strokeTolerance } from "./strokes";
import { TextBoxEditor } from "./TextBoxEditor";
import { DRAWING_TOOLS, MARKUP_TOOLS } from "../session/annotate_tools";
import { pointerFraction, windowDrag } from "./window_drag";

export interface PageOverlayProps {
  index: number;
  paper: { width: number; height: number };
  scale: number;
  /** The page size in points as shown. */
  pageSize: { width: number; height: number };
  sheetRef: { current: HTMLElement | null };
  tools: PageTools;
}

function onPage<T extends { page: number }>(list: readonly T[], page: number) {
  const out: Array<{ item: T; index: number }> = [];
  list.forEach((item, index) => {
    if (item.page === page) out.push({ item, index });
  });
  return out;
}

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The sheet's pointer-down handler for the chosen tool, and what the gestures draw while they last. */
export function useToolGestures(props: PageOverlayProps) {
  const [box, setBox] = useState<Box | null>(null);
  const [shape, setShape] = useState<ShapeSpec | null>(null);
  const [ring, setRing] = useState<{ x: number; y: number } | null>(null);
  const live = useRef(props);
  live.current = props;

  const onPointerDown = (event: PointerEvent) => {
    const { tools, index, sheetRef } = live.current;
    const sheet = sheetRef.current;
    if (!sheet || event.button !== 0 || !tools.editable) return;
    if (tools.tool === null) return tools.onClearSelection();
    const rect = sheet.getBoundingClientRect();
    const paper = { width: rect.width, height: rect.height };
    const tool = tools.tool;
    const at = (e: PointerEvent) => pointerFraction(e, rect);
    event.preventDefault();

    if (MARKUP_TOOLS.has(tool)) {
      const px = (e: PointerEvent) => ({
        x: Math.min(rect.width, Math.max(0, e.clientX - rect.left)),
        y: Math.min(rect.height, Math.max(0, e.clientY - rect.top)),
      });
      const p0 = px(event);
      const boxTo = (e: PointerEvent): Box => {
        const p = px(e);
        return { left: Math.min(p0.x, p.x), top: Math.min(p0.y, p.y), width: Math.abs(p.x - p0.x), height: Math.abs(p.y - p0.y) };
      };
      setBox({ left: p0.x, top: p0.y, width: 0, height: 0 });
      windowDrag(
        event,
        (_dx, _dy, e) => setBox(boxTo(e)),
        (e) => {
          setBox(null);
          const made = markupRect(tool, boxTo(e), paper, live.current.pageSize.height);
          if (made) live.current.tools.onDrawMarkup(tool, index, made);
        },
      );
      return;
    }

    if (tool === "draw") {
      const points: Point[] = [at(event)];
      let straight = false;
      windowDrag(
        event,
        (_dx, _dy, e) => {
          const p = at(e);
          if (e.shiftKey) {
            straight = true;
            points.splice(1, points.length - 1, straightLine(points[0]!, p, paper));
            live.current.tools.onDrawing(index, points.slice());
            return;
          }
          straight = false;
          points.push(p);
          const preview = smoothStroke(points, live.current.tools.penSmoothing);
          if (preview.length > 2) live.current.tools.onDrawing(index, preview);
        },
        () => {
          const tools = live.current.tools;
          tools.onDrawing(index, null);
          if (straight && points.length === 2) tools.onDraw(index, points.slice());
          else if (points.length > 2) tools.onDraw(index, simplifyStroke(smoothStroke(points, tools.penSmoothing), strokeTolerance(paper)));
        },
      );
      return;
    }

    if (tool === "shape") {
      const from = at(event);
      const base: ShapeSpec = { kind: tools.shapeKind, from, to: from, sheet: { ...live.current.pageSize } };
      let draft = base;
      setShape(draft);
      windowDrag(
        event,
        (_dx, _dy, e) => {
          const to = at(e);
          draft = { ...base, to: e.shiftKey ? constrainedTo({ ...base, to }) : to };
          setShape(draft);
        },
        () => {
          setShape(null);
          if (!shapeTooSmall(draft, paper)) live.current.tools.onShape(index, draft);
        },
      );
      return;
    }

    if (tool === "erase") {
      let last = at(event);
      tools.onEraseStart();
      tools.onErase(index, last, last, ERASER_RADIUS, paper);
      windowDrag(
        event,
        (_dx, _dy, e) => {
          const p = at(e);
          live.current.tools.onErase(index, last, p, ERASER_RADIUS, paper);
          last = p;
        },
        () => live.current.tools.onEraseEnd(),
      );
      return;
    }

    if (tool === "note" || tool === "callout" || tool === "text") {
      const p = at(event);
      tools.onPlaceText(index, p.x, p.y);
    }
  };

  const onPointerMove = (event: PointerEvent) => {
    const { tools, sheetRef } = live.current;
    if (tools.tool !== "erase" || !sheetRef.current) return;
    const rect = sheetRef.current.getBoundingClientRect();
    setRing({ x: event.clientX - rect.left, y: event.clientY - rect.top });
  };
  const onPointerLeave = () => setRing(null);

  return { box, shape, ring, onPointerDown, onPointerMove, onPointerLeave };
}

export function PageOverlay(props: PageOverlayProps & { gestures: ReturnType<typeof useToolGestures> }) {
  const { tools, index, paper, scale, gestures } = props;
  const drawing = tools.tool !== null && DRAWING_TOOLS.has(tools.tool);
  const common = { paper, editable: tools.editable, drawing, onDragEnd: tools.onDragEnd };
  const draft = tools.textDraft && tools.textDraft.page === index && tools.textDraft.stamp === undefined ? tools.textDraft : null;
  const shapeDraft = gestures.shape ? shapeStrokes(gestures.shape, tools.shapeWidth) : null;
  return (
    <div class="annotate-layers">
      <MarkupLayer
        {...common}
        markups={onPage(tools.markups, index)}
        selected={tools.selectedMarkup}
        onSelect={tools.onSelectMarkup}
        onMove={tools.onMoveMarkup}
      />
      <AnnotationLayer
        {...common}
        annotations={onPage(tools.annotations, index)}
        selected={tools.selectedAnnotation}
        onSelect={tools.onSelectAnnotation}
        onMove={tools.onMoveAnnotation}
      />
      <InkLayer
        {...common}
        drawings={onPage(tools.drawings, index)}
        active={tools.inkDraft && tools.inkDraft.page === index ? tools.inkDraft : null}
        scale={scale}
        selected={tools.selectedDrawing}
        onSelect={tools.onSelectDrawing}
        onMove={tools.onMoveDrawing}
      />
      <CalloutLayer
        callouts={onPage(tools.callouts, index)}
        paper={paper}
        scale={scale}
        editable={tools.editable}
        drawing={drawing}
        selected={tools.selectedCallout}
        onSelect={tools.onSelectCallout}
        onChange={tools.onChangeCallout}
        onRemove={tools.onRemoveCallout}
        onDragEnd={tools.onDragEnd}
      />
      {shapeDraft ? (
        <svg class="shape-preview" width={paper.width} height={paper.height}>
          {shapeDraft.strokes.map((stroke, i) => (
            <path
              key={i}
              d={strokePath(stroke, paper, shapeDraft.closed)}
              fill="none"
              stroke={вHex(tools.color)}
              stroke-width={tools.shapeWidth * scale}
              stroke-linecap="round"
              stroke-linejoin="round"
            />
          ))}
        </svg>
      ) : null}
      {gestures.box ? (
        <div
          class="markup-draft"
          style={{ left: `${gestures.box.left}px`, top: `${gestures.box.top}px`, width: `${gestures.box.width}px`, height: `${gestures.box.height}px` }}
        />
      ) : null}
      {gestures.ring && tools.tool === "erase" ? (
        <div
          class="eraser-ring"
          style={{
            left: `${gestures.ring.x - ERASER_RADIUS}px`,
            top: `${gestures.ring.y - ERASER_RADIUS}px`,
            width: `${2 * ERASER_RADIUS}px`,
            height: `${2 * ERASER_RADIUS}px`,
          }}
        />
      ) : null}
      {draft ? (
        <TextBoxEditor
          left={draft.x * paper.width}
          top={(1 - draft.y) * paper.height}
          color={tools.tool === "text" ? вHex(tools.color) : "#111"}
          askSize={tools.tool === "text"}
          onSubmit={tools.onTextSubmit}
          onCancel={tools.onTextCancel}
        />
      ) : null}
    </div>
  );
}
