// The undo history: snapshots of the plan and its records, and content edits that were sent to the open
// documents. A content edit names the document page it changed, not a plan position, so its undo reaches
// that page wherever the plan has moved it since (or after it left the plan).

import type { LiveOp } from "../engine/types";
import { sameData } from "../foundation/same_data";
import type { PlanSnapshot } from "./records";

export const HISTORY_LIMIT = 100;

export interface LiveEdit {
  index: number;
  op: LiveOp;
}

/** A page of an open document: where live edits land. */
export interface PageRef {
  source: number;
  pageIndex: number;
}

export interface SnapshotEntry {
  kind: "снимок";
  snapshot: PlanSnapshot;
  label: string;
}

export interface ContentEntry {
  kind: "правка";
  target: PageRef;
  ops: LiveEdit[];
  inverse: LiveEdit[];
  label: string;
}

export type HistoryEntry = SnapshotEntry | ContentEntry;

export interface History {
  undoStack: HistoryEntry[];
  redoStack: HistoryEntry[];
}

export const emptyHistory: History = { undoStack: [], redoStack: [] };

/** A new entry: the oldest go beyond the limit, and the redo stack empties. */
export function pushEntry(history: History, entry: HistoryEntry): History {
  const undoStack = [...history.undoStack, entry];
  if (undoStack.length > HISTORY_LIMIT) undoStack.splice(0, undoStack.length - HISTORY_LIMIT);
  return { undoStack, redoStack: [] };
}

export interface Step {
  history: History;
  entry: HistoryEntry;
  /** For a snapshot entry: the state to restore. */
  restore?: PlanSnapshot;
  /** For a content entry: the live edits to send. */
  send?: { target: PageRef; edits: LiveEdit[] };
}

/** Takes the newest entry back; `now` is the current state, kept for redo. */
export function stepBack(history: History, now: PlanSnapshot): Step | null {
  const entry = history.undoStack[history.undoStack.length - 1];
  if (!entry) return null;
  const undoStack = history.undoStack.slice(0, -1);
  if (entry.kind === "снимок") {
    const back: SnapshotEntry = { kind: "снимок", snapshot: now, label: entry.label };
    return { history: { undoStack, redoStack: [back, ...history.redoStack] }, entry, restore: entry.snapshot };
  }
  return {
    history: { undoStack, redoStack: [entry, ...history.redoStack] },
    entry,
    send: { target: entry.target, edits: entry.inverse },
  };
}

export function stepForward(history: History, now: PlanSnapshot): Step | null {
  const entry = history.redoStack[0];
  if (!entry) return null;
  const redoStack = history.redoStack.slice(1);
  const keep = (undoStack: HistoryEntry[]) =>
    undoStack.length > HISTORY_LIMIT ? undoStack.slice(undoStack.length - HISTORY_LIMIT) : undoStack;
  if (entry.kind === "снимок") {
    const back: SnapshotEntry = { kind: "снимок", snapshot: now, label: entry.label };
    return { history: { undoStack: keep([...history.undoStack, back]), redoStack }, entry, restore: entry.snapshot };
  }
  return {
    history: { undoStack: keep([...history.undoStack, entry]), redoStack },
    entry,
    send: { target: entry.target, edits: entry.ops },
  };
}

/** What a revert sends: the inverses of every content entry still to undo, newest first. */
export function revertEdits(history: History): Array<{ target: PageRef; edits: LiveEdit[] }> {
  const out: Array<{ target: PageRef; edits: LiveEdit[] }> = [];
  for (let i = history.undoStack.length - 1; i >= 0; i--) {
    const entry = history.undoStack[i]!;
    if (entry.kind === "правка") out.push({ target: entry.target, edits: entry.inverse });
  }
  return out;
}

const GESTURE_LISTS = ["drawings", "stamps", "markups", "annotations", "callouts"] as const;

/** An open gesture: the plan and lists at its start. */
export interface Gesture {
  snapshot: PlanSnapshot;
}

/** `state` is the plan and lists at the gesture's start; it is kept as the gesture's snapshot. */
export function beginGesture(state: Required<PlanSnapshot>): Gesture {
  return { snapshot: state };
}

/** True when a record of the five lists differs from the gesture's start: a drag back to its place is no change. */
export function gestureChanged(gesture: Gesture, state: Required<PlanSnapshot>): boolean {
  return GESTURE_LISTS.some((name) => !sameData(gesture.snapshot[name] ?? [], state[name]));
}
