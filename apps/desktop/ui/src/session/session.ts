// One tab's session as data: the plan, the records on its pages, the selections, the history and the status
// line, with the actions that change them. Everything here is pure; the Workspace component runs the engine
// calls and feeds their results back through these functions.
//
// Using it:
// - Every action takes a `SessionState` and answers the next one (the same object when nothing changed);
//   records name their page by plan position, and page operations (`applyPageOperation` and the
//   rotate/delete/keep/duplicate/move actions) carry records, cuts and kept selections to their new positions.
// - Drags: `startGesture` at the first move (again at every move is fine), `finishGesture(label)` at the
//   release: one history entry for the whole drag, none when nothing changed.
// - Live edits: send them to the document page (`target`), then `recordLiveEdits(state, target, arrived,
//   entry?)`; pass the undo entry only when every edit arrived. `undo`, `redo` and `revertToOpening` answer
//   {state, send}: send each batch in order and feed each result back with `afterSent(state, batch, applied)`.
//   Content edits are kept per document page (`pageKey`), never per plan position, so they reach the right
//   page whatever the plan did since.
// - Opening: `openedReplace` (a fresh session), `openedJoin` (a further file of the same opening, part of the
//   opening state) and `openedAppend` (one undo step).
// - Saving and printing build their plans with saving/plan_build.ts (`partPlans`, `wholePlan`) from the state;
//   hidden objects become deletions there (`hiddenAsDeletes`). Printing: saving/print.ts (`printPlan`); the area
//   snapshot: saving/snapshot.ts (`snapshotArea`); the batch dialog: saving/BatchPanel.tsx.
// - The page column's per-position views of the content bookkeeping: `revisionsByPosition`,
//   `hiddenByPosition` (content.ts), and the revisions its drawings are kept under, `shownRevisions`
//   (hidden_comments.ts).

import type { DocumentInfo } from "../engine/types";
import type { TurnSizes } from "./turn_records";
import { turnRecords } from "./turn_records";
import type { ContentState } from "./content";
import { afterLiveEdits, emptyContent } from "./content";
import type { Gesture, History, HistoryEntry, LiveEdit, PageRef, Step } from "./history";
import { beginGesture, emptyHistory, gestureChanged, pushEntry, revertEdits, stepBack, stepForward, takeBackOf, withoutEntry } from "./history";
import type { PageOperation, PlannedPage } from "./plan";
import {
  clamp01,
  duplicatePages,
  keepPages,
  movePages,
  normalizeRotation,
  pageKey,
  positionMap,
  remapByPage,
  remapCuts,
  removePages,
  rotatePages,
  validPositions,
} from "./plan";
import type { Annotation, AnnotationKind, Callout, Cover, Drawing, FieldFill, FileCommentChange, Numbering, Crop, PlanSnapshot, Stamp } from "./records";
import { сОпознавателями } from "../foundation/ids";
import type { ShapeKind, ToolColors } from "./annotate_tools";
import { SHAPE_WIDTH, initialToolColors } from "./annotate_tools";

export type Mode = "reader" | "annotate" | "edit" | "composer";

/**
 * A status text: `translate` marks texts that go through the translator; values fill its "{name}"s after,
 * a value that is itself a note in the same language.
 */
export interface Note {
  text: string;
  translate: boolean;
  values?: Record<string, NoteValue>;
  /** Shown in lower case, as a label inside a sentence. */
  lower?: boolean;
}

export type NoteValue = string | number | Note;

export const note = (text: string, values?: Record<string, NoteValue>): Note =>
  values ? { text, translate: true, values } : { text, translate: true };

export type ClipboardItem = { kind: "markup"; item: Cover } | { kind: "stamp"; item: Stamp };

/** The open text entry: a new note, callout or text at (x, y), or a text stamp being rewritten. */
export interface TextDraft {
  page: number;
  x: number;
  y: number;
  stamp?: number;
  value?: string;
  sizePt?: number;
}

/** The stroke being drawn. */
export interface InkDraft {
  id: string;
  page: number;
  stroke: Array<{ x: number; y: number }>;
  color: [number, number, number];
  width: number;
  opacity: number;
}

export interface SessionState {
  plan: PlannedPage[];
  stamps: Stamp[];
  markups: Cover[];
  annotations: Annotation[];
  drawings: Drawing[];
  callouts: Callout[];
  /** Changes to the comments the documents' files hold, by document page. */
  fileComments: FileCommentChange[];
  cuts: number[];
  fills: FieldFill[];
  numbering: Numbering | null;
  crop: Crop | null;
  current: number;
  selection: number[];
  mode: Mode;
  pendingSignature: number | null;
  selectedStamp: number | null;
  selectedMarkup: number | null;
  selectedAnnotation: number | null;
  selectedCallout: number | null;
  selectedDrawing: number | null;
  tool: string | null;
  toolColors: ToolColors;
  brush: string;
  penWidth: number;
  shapeKind: ShapeKind;
  shapeWidth: number;
  textDraft: TextDraft | null;
  inkDraft: InkDraft | null;
  clipboardItem: ClipboardItem | null;
  openingState: PlanSnapshot | null;
  history: History;
  gesture: Gesture | null;
  content: ContentState;
  dirty: boolean;
  statusNote: Note | null;
  errorText: string | null;
}

export function initialSession(mode: Mode = "reader"): SessionState {
  return {
    plan: [],
    stamps: [],
    markups: [],
    annotations: [],
    drawings: [],
    callouts: [],
    fileComments: [],
    cuts: [],
    fills: [],
    numbering: null,
    crop: null,
    current: 0,
    selection: [],
    mode,
    pendingSignature: null,
    selectedStamp: null,
    selectedMarkup: null,
    selectedAnnotation: null,
    selectedCallout: null,
    selectedDrawing: null,
    tool: null,
    toolColors: initialToolColors,
    brush: "pen",
    penWidth: 1.8,
    shapeKind: "rect",
    shapeWidth: SHAPE_WIDTH,
    textDraft: null,
    inkDraft: null,
    clipboardItem: null,
    openingState: null,
    history: emptyHistory,
    gesture: null,
    content: emptyContent,
    dirty: false,
    statusNote: null,
    errorText: null,
  };
}

const DEFAULT_LABEL = "Изменение";

function clampCurrent(current: number, length: number): number {
  if (length <= 0) return 0;
  return Math.min(length - 1, Math.max(0, Math.round(current)));
}

/** Every record list passes through here, so each record carries an id. */
function withIds(state: SessionState): SessionState {
  const stamps = сОпознавателями(state.stamps);
  const markups = сОпознавателями(state.markups);
  const annotations = сОпознавателями(state.annotations);
  const drawings = сОпознавателями(state.drawings);
  const callouts = сОпознавателями(state.callouts);
  if (
    stamps === state.stamps &&
    markups === state.markups &&
    annotations === state.annotations &&
    drawings === state.drawings &&
    callouts === state.callouts
  ) {
    return state;
  }
  return { ...state, stamps, markups, annotations, drawings, callouts };
}

/** The plan, the cuts and the five record lists as they are now. */
export function snapshotOf(state: SessionState): Required<PlanSnapshot> {
  return {
    pages: state.plan,
    stamps: state.stamps,
    markups: state.markups,
    cuts: state.cuts,
    drawings: state.drawings,
    annotations: state.annotations,
    callouts: state.callouts,
    fileComments: state.fileComments,
  };
}

function push(state: SessionState, entry: HistoryEntry): SessionState {
  return { ...state, history: pushEntry(state.history, entry) };
}

/** Records the state before a change with `label`; the caller changes the lists right after. */
export function recordBeforeChange(state: SessionState, label: string): SessionState {
  return { ...push(state, { kind: "снимок", snapshot: snapshotOf(state), label }), dirty: true };
}

/** The plan and lists of `snapshot` in `state`; a list the snapshot leaves out stays as it is. */
function withLists(state: SessionState, snapshot: PlanSnapshot): SessionState {
  return withIds({
    ...state,
    plan: snapshot.pages,
    stamps: snapshot.stamps,
    markups: snapshot.markups,
    cuts: snapshot.cuts,
    drawings: snapshot.drawings ?? state.drawings,
    annotations: snapshot.annotations ?? state.annotations,
    callouts: snapshot.callouts ?? state.callouts,
    fileComments: snapshot.fileComments ?? state.fileComments,
  });
}

export function commitSnapshot(state: SessionState, next: PlanSnapshot, label?: string): SessionState {
  const pushed = push(state, { kind: "снимок", snapshot: snapshotOf(state), label: label ?? DEFAULT_LABEL });
  return {
    ...withLists(pushed, next),
    dirty: true,
    current: clampCurrent(state.current, next.pages.length),
    statusNote: label !== undefined ? note(label) : state.statusNote,
  };
}

export function restoreSnapshot(state: SessionState, snapshot: PlanSnapshot): SessionState {
  return {
    ...withLists(state, snapshot),
    selectedDrawing: snapshot.drawings ? null : state.selectedDrawing,
    selectedAnnotation: snapshot.annotations ? null : state.selectedAnnotation,
    selectedCallout: snapshot.callouts ? null : state.selectedCallout,
    selection: [],
    selectedStamp: null,
    selectedMarkup: null,
    current: clampCurrent(state.current, snapshot.pages.length),
    dirty: true,
  };
}

// ---- gestures: one history entry for a whole drag, none when nothing changed

export function startGesture(state: SessionState): SessionState {
  return state.gesture ? state : { ...state, gesture: beginGesture(snapshotOf(state)) };
}

export function finishGesture(state: SessionState, label: string): SessionState {
  const gesture = state.gesture;
  if (!gesture) return state;
  const closed = { ...state, gesture: null };
  if (!gestureChanged(gesture, snapshotOf(state))) return closed;
  return {
    ...push(closed, { kind: "снимок", snapshot: gesture.snapshot, label }),
    dirty: true,
    statusNote: note(label),
  };
}

// ---- history

export interface SendEdits {
  target: PageRef;
  edits: LiveEdit[];
  /** Sent by a revert: the edits take the page back to how it was opened, so they make nothing unsaved. */
  restoring?: boolean;
  /** Sent by an undo or redo: its entry, and the entry's other side that takes back a part before a failure. */
  step?: { entry: HistoryEntry; back: LiveEdit[] };
}

export interface HistoryResult {
  state: SessionState;
  send: SendEdits[];
}

/** A step of the history taken: its snapshot restored, its edits to send, `done` and its label as the note. */
function takeStep(state: SessionState, step: Step | null, done: string): HistoryResult {
  if (!step) return { state, send: [] };
  let next: SessionState = { ...state, history: step.history };
  if (step.restore) next = restoreSnapshot(next, step.restore);
  const send: SendEdits[] = step.send
    ? [{ target: step.send.target, edits: step.send.edits, step: { entry: step.entry, back: step.send.back } }]
    : [];
  return {
    state: { ...next, statusNote: note(`${done}: {what}`, { what: { ...note(step.entry.label), lower: true } }) },
    send,
  };
}

export function undo(state: SessionState): HistoryResult {
  return takeStep(state, stepBack(state.history, snapshotOf(state)), "Отменено");
}

export function redo(state: SessionState): HistoryResult {
  return takeStep(state, stepForward(state.history, snapshotOf(state)), "Повторено");
}

/**
 * An undo or redo whose edits stopped at a failure after `arrived` of them, then `tookBack` of their
 * take-back (`failedStepBack`) arrived: the bookkeeping follows what reached the page. Fully taken back,
 * the step is not taken (`before` is the history before it); otherwise its entry goes, as the page is
 * neither side of it.
 */
export function afterFailedStep(state: SessionState, before: History, send: SendEdits, arrived: number, tookBack: number): SessionState {
  const back = failedStepBack(send, arrived);
  const next = recordLiveEdits(state, send.target, [...send.edits.slice(0, arrived), ...back.slice(0, tookBack)]);
  if (tookBack === back.length) return { ...next, history: before, dirty: state.dirty };
  return { ...next, history: send.step ? withoutEntry(before, send.step.entry) : before };
}

/** The edits that take back the first `arrived` of an undo's or redo's edits, in the order to send them. */
export function failedStepBack(send: SendEdits, arrived: number): LiveEdit[] {
  return send.step ? takeBackOf(send.step, arrived) : [];
}

/** Back to the state at opening: every content edit's inverse is sent, newest first; both stacks empty. */
export function revertToOpening(state: SessionState): HistoryResult {
  const send = revertEdits(state.history).map((batch) => ({ ...batch, restoring: true }));
  if (!state.openingState) return { state, send: [] };
  const restored = restoreSnapshot(state, state.openingState);
  return {
    state: {
      ...restored,
      history: emptyHistory,
      dirty: false,
      selectedAnnotation: null,
      selectedCallout: null,
      selectedDrawing: null,
      statusNote: note("Вернулось как при открытии"),
    },
    send,
  };
}

/** A content edit that reached the document: its bookkeeping, and an undo entry when asked for. */
export function recordLiveEdits(
  state: SessionState,
  target: PageRef,
  applied: LiveEdit[],
  entry?: { ops: LiveEdit[]; inverse: LiveEdit[]; label?: string },
): SessionState {
  let next: SessionState = { ...state, content: afterLiveEdits(state.content, pageKey(target), applied) };
  if (applied.length > 0) next.dirty = true;
  if (entry) {
    next = push(next, {
      kind: "правка",
      target,
      ops: entry.ops,
      inverse: entry.inverse,
      label: entry.label ?? "Правка содержимого",
    });
  }
  return next;
}

// ---- page operations

export function clearPlacedSelections(state: SessionState): SessionState {
  return {
    ...state,
    selectedStamp: null,
    selectedMarkup: null,
    selectedDrawing: null,
    selectedAnnotation: null,
    selectedCallout: null,
  };
}

/**
 * Runs a page-list operation with its history entry: cuts and every record follow their pages. The
 * content-edit bookkeeping is keyed by document page and needs no remapping.
 */
export function applyPageOperation(
  state: SessionState,
  operation: <T>(plan: readonly T[]) => T[],
  label: string,
  options: { plan?: PlannedPage[]; keepSelections?: boolean; turn?: { positions: number[]; degrees: number; sizes: TurnSizes } } = {},
): SessionState {
  const map = positionMap(state.plan.length, operation);
  const plan = options.plan ?? operation(state.plan);
  const remapped = {
    stamps: remapByPage(state.stamps, map),
    markups: remapByPage(state.markups, map),
    drawings: remapByPage(state.drawings, map),
    annotations: remapByPage(state.annotations, map),
    callouts: remapByPage(state.callouts, map),
  };
  const turn = options.turn;
  const lists = turn ? turnRecords(remapped, turn.positions, turn.degrees, turn.sizes) : remapped;
  const committed = commitSnapshot(state, { pages: plan, cuts: remapCuts(state.cuts, map), ...lists }, label);
  const moved = map.get(state.current);
  const current = clampCurrent(moved ?? state.current, plan.length);
  const next = { ...committed, current };
  if (!options.keepSelections) return clearPlacedSelections(next);
  // A kept selection names its record by list index: it follows the record, or goes with it.
  return {
    ...next,
    selectedStamp: followIndex(state.stamps, state.selectedStamp, map),
    selectedMarkup: followIndex(state.markups, state.selectedMarkup, map),
    selectedDrawing: followIndex(state.drawings, state.selectedDrawing, map),
    selectedAnnotation: followIndex(state.annotations, state.selectedAnnotation, map),
    selectedCallout: followIndex(state.callouts, state.selectedCallout, map),
  };
}

/** The index a selected record has after `remapByPage` with `map`, or null when it was dropped. */
function followIndex(records: readonly { page: number }[], selected: number | null, map: ReadonlyMap<number, number>): number | null {
  if (selected === null || !records[selected] || !map.has(records[selected]!.page)) return null;
  let index = 0;
  for (let i = 0; i < selected; i++) if (map.has(records[i]!.page)) index++;
  return index;
}

const same = <T>(list: readonly T[]) => list.slice();

/** The page sizes and picture shapes a turn of `state`'s pages needs for its stamps. */
export function turnSizesOf(state: SessionState, documents: Documents, pictures: readonly { id: number; width: number; height: number }[]): TurnSizes {
  return {
    shown: (position) => shownSize(state.plan[position], documents),
    aspect: (signature) => {
      const picture = pictures.find((p) => p.id === signature);
      return picture ? picture.height / Math.max(picture.width, 1) : undefined;
    },
  };
}

/** Turns the current page with its records; `sizes` from `turnSizesOf` (a stamp's turn needs them). */
export function rotateCurrentPage(state: SessionState, degrees: number, sizes: TurnSizes = turnSizesOf(state, new Map(), [])): SessionState {
  if (state.plan.length === 0) return state;
  return applyPageOperation(state, same, DEFAULT_LABEL, {
    plan: rotatePages(state.plan, [state.current], degrees),
    keepSelections: true,
    turn: { positions: [state.current], degrees, sizes },
  });
}

export function deleteCurrentPage(state: SessionState): SessionState {
  if (state.plan.length <= 1) return state;
  const at = state.current;
  const next = applyPageOperation(state, (plan) => removePages(plan, [at]), "Страница удалена", {
    keepSelections: true,
  });
  // The page after the deleted one takes its place.
  return { ...next, current: clampCurrent(at, next.plan.length) };
}

function selected(state: SessionState): number[] {
  return validPositions(state.selection, state.plan.length);
}

export function rotateSelectedPages(state: SessionState, degrees: number, sizes: TurnSizes = turnSizesOf(state, new Map(), [])): SessionState {
  const chosen = selected(state);
  if (chosen.length === 0) return state;
  return applyPageOperation(state, same, DEFAULT_LABEL, {
    plan: rotatePages(state.plan, chosen, degrees),
    turn: { positions: chosen, degrees, sizes },
  });
}

export function deleteSelectedPages(state: SessionState): SessionState {
  const chosen = selected(state);
  if (chosen.length === 0 || chosen.length >= state.plan.length) return state;
  const next = applyPageOperation(state, (plan) => removePages(plan, chosen), `Удалено страниц: ${chosen.length}`);
  return { ...next, selection: [] };
}

export function keepSelectedPages(state: SessionState): SessionState {
  const chosen = selected(state);
  if (chosen.length === 0) return state;
  const next = applyPageOperation(state, (plan) => keepPages(plan, chosen), `Оставлено страниц: ${chosen.length}`);
  return { ...next, selection: [] };
}

export function duplicateSelectedPages(state: SessionState): SessionState {
  const chosen = selected(state);
  if (chosen.length === 0) return state;
  return applyPageOperation(state, (plan) => duplicatePages(plan, chosen), `Продублировано страниц: ${chosen.length}`);
}

/** Moves the selected pages into `gap`; they stay selected at their new places, as a dragged block does. */
export function moveSelectedPages(state: SessionState, gap: number): SessionState {
  const chosen = selected(state);
  if (chosen.length === 0) return state;
  const operation: PageOperation = (plan) => movePages(plan, chosen, gap);
  const next = applyPageOperation(state, operation, DEFAULT_LABEL);
  const map = positionMap(state.plan.length, operation);
  return { ...next, selection: chosen.map((p) => map.get(p)!).sort((a, b) => a - b) };
}

export function toggleCut(state: SessionState, position: number): SessionState {
  if (!Number.isInteger(position) || position < 1 || position >= state.plan.length) return state;
  const cuts = state.cuts.includes(position)
    ? state.cuts.filter((cut) => cut !== position)
    : [...state.cuts, position].sort((a, b) => a - b);
  return commitSnapshot(state, { pages: state.plan, stamps: state.stamps, markups: state.markups, cuts }, DEFAULT_LABEL);
}

export function setCurrent(state: SessionState, current: number): SessionState {
  const clamped = clampCurrent(current, state.plan.length);
  return clamped === state.current ? state : { ...state, current: clamped };
}

// ---- pages as shown

export type Documents = ReadonlyMap<number, DocumentInfo>;

/** The page's size in points as shown: swapped for a plan rotation of 90 or 270; 595 × 842 when unknown. */
export function shownSize(page: PlannedPage | undefined, documents: Documents): { width: number; height: number; known: boolean } {
  const info = page ? documents.get(page.source)?.pages[page.pageIndex] : undefined;
  if (!page || !info) return { width: 595, height: 842, known: false };
  const odd = normalizeRotation(page.rotationDeg) % 180 !== 0;
  return odd
    ? { width: info.heightPt, height: info.widthPt, known: true }
    : { width: info.widthPt, height: info.heightPt, known: true };
}

// ---- stamps

const MM70 = (70 * 72) / 25.4;

export function placePendingSignature(
  state: SessionState,
  documents: Documents,
  image: { width: number; height: number },
  position: number,
  x: number,
  y: number,
): SessionState {
  if (state.pendingSignature === null || position < 0 || position >= state.plan.length) return state;
  const { width: W, height: H } = shownSize(state.plan[position], documents);
  const w = clamp01(Math.min(0.9, MM70 / W));
  const h = w * (image.height / Math.max(image.width, 1)) * (W / H);
  // Kept whole on the sheet: the corner opposite the clamped one stays inside too.
  const stamp: Stamp = {
    signature: state.pendingSignature,
    page: position,
    x: Math.min(clamp01(x - w / 2), Math.max(0, 1 - w)),
    y: Math.min(clamp01(y - h / 2), Math.max(0, 1 - h)),
    width: w,
    rotationDeg: 0,
    opacity: 1,
  };
  const stamps = [...state.stamps, stamp];
  const next = commitSnapshot(
    state,
    { pages: state.plan, stamps, markups: state.markups, cuts: state.cuts },
    "Подпись поставлена",
  );
  return { ...next, selectedStamp: stamps.length - 1, pendingSignature: null };
}

function replaceAt<T>(list: readonly T[], index: number, change: (item: T) => T): T[] | null {
  const item = list[index];
  if (item === undefined) return null;
  const out = list.slice();
  out[index] = change(item);
  return out;
}

export function moveStamp(state: SessionState, index: number, x: number, y: number): SessionState {
  const stamps = replaceAt(state.stamps, index, (s) => ({ ...s, x: clamp01(x), y: clamp01(y) }));
  return stamps ? { ...state, stamps } : state;
}

export function resizeStamp(state: SessionState, index: number, width: number): SessionState {
  const stamps = replaceAt(state.stamps, index, (s) => ({ ...s, width: Math.max(0.01, clamp01(width)) }));
  return stamps ? { ...state, stamps } : state;
}

export function removeStamp(state: SessionState, index: number): SessionState {
  if (!state.stamps[index]) return state;
  const stamps = state.stamps.filter((_, i) => i !== index);
  const next = commitSnapshot(state, { pages: state.plan, stamps, markups: state.markups, cuts: state.cuts }, "Подпись убрана");
  return { ...next, selectedStamp: null };
}

// ---- covers and text markups

export function moveMarkup(state: SessionState, index: number, x: number, y: number): SessionState {
  const markups = replaceAt(state.markups, index, (m) => ({
    ...m,
    x: Math.min(clamp01(x), Math.max(0, 1 - m.width)),
    y: Math.min(clamp01(y), Math.max(0, 1 - m.height)),
  }));
  return markups ? { ...state, markups } : state;
}

export function removeMarkup(state: SessionState, index: number): SessionState {
  if (!state.markups[index]) return state;
  const markups = state.markups.filter((_, i) => i !== index);
  const next = commitSnapshot(state, { pages: state.plan, stamps: state.stamps, markups, cuts: state.cuts }, "Разметка убрана");
  return { ...next, selectedMarkup: null };
}

export function moveAnnotation(state: SessionState, index: number, x: number, y: number): SessionState {
  const annotations = replaceAt(state.annotations, index, (a) => ({ ...a, x: clamp01(x), y: clamp01(y) }));
  return annotations ? { ...state, annotations } : state;
}

export function removeAnnotation(state: SessionState, index: number): SessionState {
  if (!state.annotations[index]) return state;
  const before = recordBeforeChange(state, "Пометка снята");
  return {
    ...before,
    annotations: before.annotations.filter((_, i) => i !== index),
    selectedAnnotation: null,
    statusNote: note("Пометка снята"),
  };
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

const TEXT_MARKUPS: Record<string, { kind: AnnotationKind; label: string }> = {
  highlight: { kind: "highlight", label: "Выделено маркером" },
  underline: { kind: "underline", label: "Подчёркнуто" },
  strike: { kind: "strikeout", label: "Зачёркнуто" },
  squiggly: { kind: "squiggly", label: "Пометка добавлена" },
};

/** A markup drawn with a tool; `color` is the tool's colour. The caller checks a new cover's page. */
export function drawMarkup(
  state: SessionState,
  tool: string,
  position: number,
  rect: Rect,
  color: [number, number, number],
): SessionState {
  if (position < 0 || position >= state.plan.length) return state;
  const box = {
    page: position,
    x: clamp01(rect.x),
    y: clamp01(rect.y),
    width: clamp01(rect.width),
    height: clamp01(rect.height),
  };
  const markup = TEXT_MARKUPS[tool];
  if (markup) {
    const before = recordBeforeChange(state, markup.label);
    const annotation: Annotation = {
      kind: markup.kind,
      ...box,
      color,
      opacity: markup.kind === "highlight" ? 0.45 : 1,
      contents: "",
    };
    return withIds({ ...before, annotations: [...before.annotations, annotation], statusNote: note(markup.label) });
  }
  if (tool === "cover") {
    const cover: Cover = { kind: "cover", ...box, color: [255, 255, 255], opacity: 1 };
    const markups = [...state.markups, cover];
    const label = "Замазано: содержимое под ней уйдёт из файла при сохранении";
    const next = commitSnapshot(state, { pages: state.plan, stamps: state.stamps, markups, cuts: state.cuts }, label);
    return { ...next, statusNote: note(label), selectedMarkup: markups.length - 1, selectedStamp: null };
  }
  return state;
}

// ---- selections

export function selectStamp(state: SessionState, index: number | null): SessionState {
  return { ...state, selectedStamp: index };
}
export function selectMarkup(state: SessionState, index: number | null): SessionState {
  return { ...state, selectedMarkup: index };
}
export function selectAnnotation(state: SessionState, index: number | null): SessionState {
  return index === null
    ? { ...state, selectedAnnotation: null }
    : { ...clearPlacedSelections(state), selectedAnnotation: index };
}
export function selectCallout(state: SessionState, index: number | null): SessionState {
  return index === null
    ? { ...state, selectedCallout: null }
    : { ...state, selectedCallout: index, selectedStamp: null, selectedMarkup: null, selectedAnnotation: null };
}
export function selectDrawing(state: SessionState, index: number | null): SessionState {
  return index === null
    ? { ...state, selectedDrawing: null }
    : { ...clearPlacedSelections(state), selectedDrawing: index };
}

// ---- clipboard

export function copySelected(state: SessionState): SessionState {
  const cover = state.selectedMarkup !== null ? state.markups[state.selectedMarkup] : undefined;
  if (cover) return { ...state, clipboardItem: { kind: "markup", item: cover }, statusNote: note("Пометка скопирована") };
  const stamp = state.selectedStamp !== null ? state.stamps[state.selectedStamp] : undefined;
  if (stamp) return { ...state, clipboardItem: { kind: "stamp", item: stamp }, statusNote: note("Подпись скопирована") };
  return state;
}

export function pasteClipboard(state: SessionState): SessionState {
  const clip = state.clipboardItem;
  if (!clip || state.plan.length === 0) return state;
  if (clip.kind === "markup") {
    const markups = [...state.markups, { ...clip.item, page: state.current }];
    const next = commitSnapshot(state, { pages: state.plan, stamps: state.stamps, markups, cuts: state.cuts }, "Пометка вставлена");
    return { ...next, selectedMarkup: markups.length - 1 };
  }
  const stamps = [...state.stamps, { ...clip.item, page: state.current }];
  const next = commitSnapshot(state, { pages: state.plan, stamps, markups: state.markups, cuts: state.cuts }, "Подпись вставлена");
  return { ...next, selectedStamp: stamps.length - 1 };
}

// ---- fills and settings

export function setFieldFill(state: SessionState, name: string, value: string): SessionState {
  return { ...state, fills: [...state.fills.filter((f) => f.name !== name), { name, value }], dirty: true };
}

export function switchMode(state: SessionState, mode: Mode): SessionState {
  return {
    ...clearPlacedSelections(state),
    mode,
    tool: null,
    textDraft: null,
    inkDraft: null,
    // A signature chosen among the marks may still be placed on a composer cell, and back.
    pendingSignature: mode === "composer" || mode === "annotate" ? state.pendingSignature : null,
    selection: mode === "composer" ? state.selection : [],
  };
}

// ---- opening

/** A replace-opening: the session starts afresh with the new document's pages. */
export function openedReplace(state: SessionState, pages: PlannedPage[]): SessionState {
  const fresh = initialSession(state.mode);
  const opening: PlanSnapshot = { pages, stamps: [], markups: [], cuts: [], drawings: [], annotations: [], callouts: [], fileComments: [] };
  return { ...fresh, plan: pages, openingState: opening, statusNote: state.statusNote, clipboardItem: state.clipboardItem };
}

/**
 * A further file of an opening: its pages join the plan and the opening state, with no undo step and nothing
 * unsaved. Once the user has changed something it is an append like any other.
 */
export function openedJoin(state: SessionState, pages: PlannedPage[]): SessionState {
  if (state.dirty || state.history.undoStack.length > 0 || !state.openingState) return openedAppend(state, pages);
  const plan = [...state.plan, ...pages];
  return { ...state, plan, openingState: { ...state.openingState, pages: [...state.openingState.pages, ...pages] }, selection: [] };
}

export function openedAppend(state: SessionState, pages: PlannedPage[]): SessionState {
  const next = commitSnapshot(state, {
    pages: [...state.plan, ...pages],
    stamps: state.stamps,
    markups: state.markups,
    cuts: state.cuts,
  });
  return { ...next, selection: [] };
}

/** Used by `sendLiveEdits` callers: the state after some of `edits` reached a page. */
export function afterSent(state: SessionState, send: SendEdits, applied: number): SessionState {
  const next = recordLiveEdits(state, send.target, send.edits.slice(0, applied));
  if (!send.restoring) return next;
  // A revert that could not take every edit back leaves the document changed: that is work to save.
  return { ...next, dirty: state.dirty || applied < send.edits.length };
}
