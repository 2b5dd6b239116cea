// The session's annotate actions: choosing tools and their settings, strokes, shapes, the eraser, moving and
// recolouring placed items, callouts and notes through the text draft, and turning stamps. Each user gesture
// is one undo step; pure like session.ts.

import type { Color } from "../engine/types";
import { новыйОпознаватель } from "../foundation/ids";
import { eraseDrawings } from "../annotate/eraser";
import { calloutBox, markupBand, movedDrawing, rewidened, сРосчерком } from "../annotate/placed_geometry";
import type { ShapeSpec } from "../annotate/shapes";
import { shapeStrokes } from "../annotate/shapes";
import type { ShapeKind } from "../session/annotate_tools";
import { MAX_WIDTH, MIN_WIDTH, brushOf, shapeKinds, toolColor } from "../session/annotate_tools";
import { clamp01 } from "../session/plan";
import type { Annotation, Callout, Drawing, Point } from "../session/records";
import type { Documents, SessionState } from "../session/session";
import { clearPlacedSelections, drawMarkup, finishGesture, note, recordBeforeChange, shownSize, startGesture } from "../session/session";
import type { Strip } from "./selection_strips";

const inPlan = (state: SessionState, position: number) => position >= 0 && position < state.plan.length;

/**
 * Clicking the active tool switches it off; any choice drops the waiting signature, an open text draft and
 * the placed item's selection, so the settings bar and its colour speak of the tool.
 */
export function chooseTool(state: SessionState, tool: string | null): SessionState {
  return { ...clearPlacedSelections(state), tool: tool === state.tool ? null : tool, pendingSignature: null, textDraft: null };
}

export const currentToolColor = (state: SessionState): Color => toolColor(state.toolColors, state.tool);

export function setToolColor(state: SessionState, color: Color): SessionState {
  return { ...state, toolColors: { ...state.toolColors, [state.tool ?? "highlight"]: color } };
}

/** Choosing a brush sets the pen width to the brush's. */
export function setBrush(state: SessionState, brush: string): SessionState {
  const chosen = brushOf(brush);
  return { ...state, brush: chosen.id, penWidth: chosen.width };
}

const clampWidth = (width: number) => Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, width));

/** The width field of the bar with nothing selected: the shape width for the shape tool, else the pen's. */
export function setToolWidth(state: SessionState, width: number): SessionState {
  if (!Number.isFinite(width)) return state;
  return state.tool === "shape" ? { ...state, shapeWidth: clampWidth(width) } : { ...state, penWidth: clampWidth(width) };
}

export function setShapeKind(state: SessionState, shapeKind: ShapeKind): SessionState {
  return { ...state, shapeKind };
}

export interface PlacedStyle {
  kind: string;
  color: Color;
  width?: number;
}

/** What the settings bar shows for the selected placed record: drawing, callout, cover, annotation. */
export function placedStyle(state: SessionState): PlacedStyle | null {
  const drawing = state.selectedDrawing !== null ? state.drawings[state.selectedDrawing] : undefined;
  if (drawing) return { kind: drawing.shape ? "shape" : "draw", color: drawing.color, width: drawing.width };
  const callout = state.selectedCallout !== null ? state.callouts[state.selectedCallout] : undefined;
  if (callout) return { kind: "callout", color: callout.color };
  const cover = state.selectedMarkup !== null ? state.markups[state.selectedMarkup] : undefined;
  if (cover) return { kind: cover.kind, color: cover.color };
  const annotation = state.selectedAnnotation !== null ? state.annotations[state.selectedAnnotation] : undefined;
  if (annotation) return { kind: annotation.kind === "strikeout" ? "strike" : annotation.kind, color: annotation.color };
  return null;
}

function replaceAt<T>(list: readonly T[], index: number, change: (item: T) => T): T[] {
  return list.map((item, i) => (i === index ? change(item) : item));
}

/**
 * The selected drawing, else callout, else cover, else annotation in `color`, inside an open gesture: a
 * picker's drag previews through here and its release closes the gesture as one step.
 */
export function previewRecolour(state: SessionState, color: Color): SessionState {
  const opened = startGesture(state);
  const recolour = <T extends { color: Color }>(item: T): T => ({ ...item, color });
  if (state.selectedDrawing !== null && state.drawings[state.selectedDrawing]) {
    return { ...opened, drawings: replaceAt(opened.drawings, state.selectedDrawing, recolour) };
  }
  if (state.selectedCallout !== null && state.callouts[state.selectedCallout]) {
    return { ...opened, callouts: replaceAt(opened.callouts, state.selectedCallout, recolour) };
  }
  if (state.selectedMarkup !== null && state.markups[state.selectedMarkup]) {
    return { ...opened, markups: replaceAt(opened.markups, state.selectedMarkup, recolour) };
  }
  if (state.selectedAnnotation !== null && state.annotations[state.selectedAnnotation]) {
    return { ...opened, annotations: replaceAt(opened.annotations, state.selectedAnnotation, recolour) };
  }
  return state;
}

/** Recolours the selected record: one undo step, with the picker's drag before it if there was one. */
export function recolourSelected(state: SessionState, color: Color): SessionState {
  const next = previewRecolour(state, color);
  return next === state ? state : finishGesture(next, "Цвет изменён");
}

/** The selected drawing's width; a shape is drawn again at it. */
export function setSelectedWidth(state: SessionState, width: number): SessionState {
  const index = state.selectedDrawing;
  if (index === null || !state.drawings[index] || !Number.isFinite(width)) return state;
  return { ...state, drawings: replaceAt(state.drawings, index, (d) => rewidened(d, clampWidth(width))), dirty: true };
}

// ---- strokes and shapes

export function previewStroke(state: SessionState, position: number, stroke: Point[] | null): SessionState {
  if (!stroke || !inPlan(state, position)) return state.inkDraft ? { ...state, inkDraft: null } : state;
  const id = state.inkDraft?.id ?? новыйОпознаватель();
  const inkDraft = {
    id,
    page: position,
    stroke,
    color: toolColor(state.toolColors, "draw"),
    width: state.penWidth,
    opacity: brushOf(state.brush).opacity,
  };
  return { ...state, inkDraft };
}

export function finishStroke(state: SessionState, position: number, stroke: Point[]): SessionState {
  const id = state.inkDraft?.id ?? новыйОпознаватель();
  const cleared = { ...state, inkDraft: null };
  if (!inPlan(state, position) || stroke.length === 0) return cleared;
  const before = recordBeforeChange(cleared, "Рисунок");
  const drawings = сРосчерком(before.drawings, stroke, {
    id,
    page: position,
    color: toolColor(state.toolColors, "draw"),
    width: state.penWidth,
    opacity: brushOf(state.brush).opacity,
  });
  return { ...before, drawings };
}

export function addShape(state: SessionState, position: number, shape: ShapeSpec): SessionState {
  if (!inPlan(state, position)) return state;
  const before = recordBeforeChange(state, "Фигура");
  const made = shapeStrokes(shape, state.shapeWidth);
  const drawing: Drawing = {
    id: новыйОпознаватель(),
    page: position,
    strokes: made.strokes,
    closed: made.closed,
    color: toolColor(state.toolColors, "shape"),
    width: state.shapeWidth,
    opacity: 1,
    shape: { ...shape },
  };
  const name = shapeKinds.find((k) => k.kind === shape.kind)?.name ?? "Фигура";
  return { ...before, drawings: [...before.drawings, drawing], statusNote: note(name) };
}

// ---- the eraser: one undo step for the whole pass

export const eraseStart = (state: SessionState): SessionState => startGesture(state);

export function eraseStep(
  state: SessionState,
  position: number,
  from: Point,
  to: Point,
  radius: number,
  sheet: { width: number; height: number },
): SessionState {
  const drawings = eraseDrawings(state.drawings, position, from, to, radius, sheet);
  return drawings === state.drawings ? state : { ...state, drawings };
}

export function eraseEnd(state: SessionState): SessionState {
  return { ...finishGesture(state, "Стёрто"), selectedDrawing: null };
}

// ---- moving placed items during a drag (the caller opens and finishes the gesture)

export function moveDrawing(state: SessionState, index: number, dx: number, dy: number): SessionState {
  const drawing = state.drawings[index];
  if (!drawing) return state;
  const moved = movedDrawing(drawing, dx, dy);
  return moved === drawing ? state : { ...state, drawings: replaceAt(state.drawings, index, () => moved) };
}

/** Changes of a callout: new contents are one undo step now; box and tip changes belong to a drag. */
export function changeCallout(state: SessionState, index: number, change: Partial<Callout>): SessionState {
  const callout = state.callouts[index];
  if (!callout) return state;
  if (change.contents !== undefined) {
    if (change.contents === callout.contents) return state;
    const before = recordBeforeChange(state, "Выноска переписана");
    return { ...before, callouts: replaceAt(before.callouts, index, (c) => ({ ...c, ...change })), statusNote: note("Выноска переписана") };
  }
  return { ...state, callouts: replaceAt(state.callouts, index, (c) => ({ ...c, ...change })) };
}

// ---- notes and callouts through the text draft

export function beginTextDraft(state: SessionState, position: number, x: number, y: number): SessionState {
  if (!inPlan(state, position)) return state;
  return { ...state, textDraft: { page: position, x, y } };
}

export const cancelTextDraft = (state: SessionState): SessionState => (state.textDraft ? { ...state, textDraft: null } : state);

/** A note or a callout from the draft; the text tool's stamps are made elsewhere. */
export function submitNoteOrCallout(state: SessionState, documents: Documents, text: string): SessionState {
  const draft = state.textDraft;
  const cleared = { ...state, textDraft: null };
  if (!draft || !inPlan(state, draft.page)) return cleared;
  if (state.tool === "callout") {
    if (text.trim() === "") return cleared;
    const size = shownSize(state.plan[draft.page], documents);
    const box = calloutBox(draft.x, draft.y, text, size);
    const callout: Callout = { page: draft.page, ...box, color: toolColor(state.toolColors, "callout"), contents: text };
    const before = recordBeforeChange(cleared, "Выноска поставлена");
    return {
      ...before,
      callouts: [...before.callouts, callout],
      selectedCallout: before.callouts.length,
      selectedStamp: null,
      selectedMarkup: null,
      selectedAnnotation: null,
      tool: null,
      statusNote: note("Выноска поставлена"),
    };
  }
  if (state.tool === "note") {
    const annotation: Annotation = {
      kind: "note",
      page: draft.page,
      x: clamp01(draft.x),
      y: clamp01(draft.y),
      width: 0,
      height: 0,
      color: toolColor(state.toolColors, "note"),
      opacity: 1,
      contents: text,
    };
    const before = recordBeforeChange(cleared, "Записка оставлена");
    return {
      ...before,
      annotations: [...before.annotations, annotation],
      selectedAnnotation: before.annotations.length,
      selectedStamp: null,
      selectedCallout: null,
      selectedMarkup: null,
      selectedDrawing: null,
      tool: null,
      statusNote: note("Записка оставлена"),
    };
  }
  return cleared;
}

// ---- stamps

// The settings bar turns a stamp the way the stamps' own controls do.
export { setStampRotation } from "../stamps/stamp_session";

/**
 * The page menu's marks on selected text: one markup per strip, each its own undo step, an underline or a
 * strike the thin band the tool's drag over the same words makes.
 */
export function markSelection(state: SessionState, tool: string, strips: readonly Strip[], documents: Documents): SessionState {
  if (strips.length === 0) return { ...state, statusNote: note("Сначала выделите текст на странице") };
  const color = toolColor(state.toolColors, tool);
  return strips.reduce((s, strip) => {
    const band = markupBand(tool, strip.rect, shownSize(s.plan[strip.page], documents).height);
    return drawMarkup(s, tool, strip.page, band, color);
  }, state);
}
