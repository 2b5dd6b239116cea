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
  /**
   * Content edits that went beyond the limit, oldest first: no undo reaches them, but the documents still
   * hold them, so a revert takes them back too.
   */
  fallen?: ContentEntry[];
}

export const emptyHistory: History = { undoStack: [], redoStack: [] };

/** `undoStack` kept to the limit: the content edits among the oldest join `fallen`. */
function capped(undoStack: HistoryEntry[], fallen: ContentEntry[] | undefined): Pick<History, "undoStack" | "fallen"> {
  const over = undoStack.length - HISTORY_LIMIT;
  if (over <= 0) return fallen ? { undoStack, fallen } : { undoStack };
  const gone = undoStack.slice(0, over).filter((e): e is ContentEntry => e.kind === "правка");
  const kept = { undoStack: undoStack.slice(over) };
  return gone.length > 0 || fallen ? { ...kept, fallen: [...(fallen ?? []), ...gone] } : kept;
}

/** A new entry: the oldest go beyond the limit, and the redo stack empties. */
export function pushEntry(history: History, entry: HistoryEntry): History {
  return { ...capped([...history.undoStack, entry], history.fallen), redoStack: [] };
}

export interface Step {
  history: History;
  entry: HistoryEntry;
  /** For a snapshot entry: the state to restore. */
  restore?: PlanSnapshot;
  /**
   * For a content entry: the live edits to send, and `back`, the entry's other side: when a failure stops
   * `edits` after k arrived, the last k of `back` take those k back.
   */
  send?: { target: PageRef; edits: LiveEdit[]; back: LiveEdit[] };
}

/** Takes the newest entry back; `now` is the current state, kept for redo. */
export function stepBack(history: History, now: PlanSnapshot): Step | null {
  const entry = history.undoStack[history.undoStack.length - 1];
  if (!entry) return null;
  const undoStack = history.undoStack.slice(0, -1);
  const fallen = history.fallen ? { fallen: history.fallen } : {};
  if (entry.kind === "снимок") {
    const back: SnapshotEntry = { kind: "снимок", snapshot: now, label: entry.label };
    return { history: { undoStack, redoStack: [back, ...history.redoStack], ...fallen }, entry, restore: entry.snapshot };
  }
  return {
    history: { undoStack, redoStack: [entry, ...history.redoStack], ...fallen },
    entry,
    send: { target: entry.target, edits: entry.inverse, back: entry.ops },
  };
}

export function stepForward(history: History, now: PlanSnapshot): Step | null {
  const entry = history.redoStack[0];
  if (!entry) return null;
  const redoStack = history.redoStack.slice(1);
  if (entry.kind === "снимок") {
    const back: SnapshotEntry = { kind: "снимок", snapshot: now, label: entry.label };
    return { history: { ...capped([...history.undoStack, back], history.fallen), redoStack }, entry, restore: entry.snapshot };
  }
  return {
    history: { ...capped([...history.undoStack, entry], history.fallen), redoStack },
    entry,
    send: { target: entry.target, edits: entry.ops, back: entry.inverse },
  };
}

/** The edits that take back the first `arrived` of a step's `edits`, in the order to send them. */
export function takeBackOf(send: { back: LiveEdit[] }, arrived: number): LiveEdit[] {
  return arrived > 0 ? send.back.slice(send.back.length - arrived) : [];
}

/** The history with `entry` gone from both stacks: a step whose page is in an unknown state can be taken no more. */
export function withoutEntry(history: History, entry: HistoryEntry): History {
  const keep = (list: HistoryEntry[]) => list.filter((e) => e !== entry);
  return { ...history, undoStack: keep(history.undoStack), redoStack: keep(history.redoStack) };
}

/** What a revert sends: the inverses of every content edit the documents hold, undoable or fallen, newest first. */
export function revertEdits(history: History): Array<{ target: PageRef; edits: LiveEdit[] }> {
  const held = [...(history.fallen ?? []), ...history.undoStack];
  const out: Array<{ target: PageRef; edits: LiveEdit[] }> = [];
  for (let i = held.length - 1; i >= 0; i--) {
    const entry = held[i]!;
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
