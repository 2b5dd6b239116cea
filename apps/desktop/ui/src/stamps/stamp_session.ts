// Session actions of stamps beyond placing, moving and removing: turning, text stamps, the watermark, a
// signature leaving the library, and which hidden library pictures nothing can bring back any more.

import type { Color } from "../engine/types";
import type { HistoryEntry } from "../session/history";
import { clamp01 } from "../session/plan";
import type { Stamp } from "../session/records";
import type { Documents, SessionState, TextDraft } from "../session/session";
import { commitSnapshot, note, shownSize } from "../session/session";
import type { Picture } from "./stamp_geometry";
import { normalizeAngle, textStampSize } from "./stamp_geometry";
import type { WatermarkSettings } from "./watermark";
import { currentWatermark, isWatermark, laidWatermark } from "./watermark";

export const TURNED = "Штамп повёрнут";

const withStamps = (state: SessionState, stamps: Stamp[], label: string) =>
  commitSnapshot(state, { pages: state.plan, stamps, markups: state.markups, cuts: state.cuts }, label);

/** The rotation during a turning drag; the drag's gesture makes the undo step. */
export function turnStamp(state: SessionState, index: number, degrees: number): SessionState {
  const stamp = state.stamps[index];
  const r = normalizeAngle(degrees);
  if (!stamp || stamp.rotationDeg === r) return state;
  const stamps = state.stamps.slice();
  stamps[index] = { ...stamp, rotationDeg: r };
  return { ...state, stamps };
}

/** A rotation from the settings bar: one undo step, none when the normalised angle is the current one. */
export function setStampRotation(state: SessionState, index: number, degrees: number): SessionState {
  const turned = turnStamp(state, index, degrees);
  if (turned === state) return state;
  return withStamps(state, turned.stamps, TURNED);
}

export function choosePendingSignature(state: SessionState, id: number | null): SessionState {
  return id === null ? { ...state, pendingSignature: null } : { ...state, pendingSignature: id, tool: null };
}

/** The draft that rewrites a text stamp, or null for a stamp without text. */
export function editStampText(state: SessionState, index: number): TextDraft | null {
  const stamp = state.stamps[index];
  if (!stamp?.text) return null;
  return { page: stamp.page, x: stamp.x, y: stamp.y, stamp: index, value: stamp.text.value, sizePt: stamp.text.sizePt };
}

/** A typed text drawn as library picture `signature`: a new stamp at the draft's point, or the rewritten one. */
export function placeTextStamp(
  state: SessionState,
  documents: Documents,
  draft: TextDraft,
  signature: number,
  picture: Picture,
  text: { value: string; sizePt: number; color: Color },
): SessionState {
  const page = state.plan[draft.page];
  const size = shownSize(page, documents);
  if (!page || !size.known) return state;
  const { width, height } = textStampSize(picture, size);
  const old = draft.stamp !== undefined ? state.stamps[draft.stamp] : undefined;
  let stamps: Stamp[];
  let selected: number;
  let label: string;
  if (old && draft.stamp !== undefined) {
    const stamp: Stamp = { ...old, signature, x: clamp01(old.x), y: clamp01(old.y), width, text };
    stamps = state.stamps.slice();
    stamps[draft.stamp] = stamp;
    selected = draft.stamp;
    label = "Надпись переписана";
  } else {
    const stamp: Stamp = {
      signature,
      page: draft.page,
      x: clamp01(draft.x),
      y: clamp01(draft.y - height),
      width,
      rotationDeg: 0,
      opacity: 1,
      text,
    };
    stamps = [...state.stamps, stamp];
    selected = stamps.length - 1;
    label = "Текст добавлен";
  }
  return { ...withStamps(state, stamps, label), selectedStamp: selected, selectedMarkup: null, tool: null };
}

/** Lays the watermark drawn as picture `signature` on every page, replacing the one set before. */
export function applyWatermark(
  state: SessionState,
  documents: Documents,
  signature: number,
  picture: Picture,
  settings: WatermarkSettings,
): SessionState {
  const stamps = laidWatermark(state.stamps, state.plan, documents, picture, signature, settings);
  return { ...withStamps(state, stamps, "Водяной знак поставлен"), selectedStamp: null };
}

export function removeWatermark(state: SessionState): SessionState {
  if (!currentWatermark(state.stamps)) return state;
  const stamps = state.stamps.filter((s) => !isWatermark(s));
  return { ...withStamps(state, stamps, "Водяной знак убран"), selectedStamp: null };
}

/**
 * A signature gone from the library: its stamps go without an undo step, and it stops waiting. They leave
 * the history and the opening state too: no undo or revert can bring back a stamp whose picture is gone.
 */
export function forgetSignatureStamps(state: SessionState, id: number): SessionState {
  const keep = (stamps: Stamp[]) => {
    const kept = stamps.filter((s) => s.signature !== id);
    return kept.length === stamps.length ? stamps : kept;
  };
  const stamps = keep(state.stamps);
  const gone = stamps !== state.stamps;
  const clip = state.clipboardItem?.kind === "stamp" && state.clipboardItem.item.signature === id;
  const entry = (e: HistoryEntry): HistoryEntry => {
    if (e.kind !== "снимок") return e;
    const kept = keep(e.snapshot.stamps);
    return kept === e.snapshot.stamps ? e : { ...e, snapshot: { ...e.snapshot, stamps: kept } };
  };
  const opening = state.openingState;
  return {
    ...state,
    stamps,
    selectedStamp: gone ? null : state.selectedStamp,
    pendingSignature: state.pendingSignature === id ? null : state.pendingSignature,
    clipboardItem: clip ? null : state.clipboardItem,
    history: { ...state.history, undoStack: state.history.undoStack.map(entry), redoStack: state.history.redoStack.map(entry) },
    gesture: state.gesture ? { snapshot: { ...state.gesture.snapshot, stamps: keep(state.gesture.snapshot.stamps) } } : null,
    openingState: opening ? { ...opening, stamps: keep(opening.stamps) } : null,
    statusNote: gone ? note("Подпись убрана") : state.statusNote,
  };
}

function entryStamps(entry: HistoryEntry): readonly Stamp[] {
  return entry.kind === "снимок" ? entry.snapshot.stamps : [];
}

/**
 * The hidden pictures (text stamps, watermarks) that no stamp uses and nothing can bring back: not the
 * stamps, the open drag, the clipboard, nor a step of the undo or redo history.
 */
export function unusedHidden(state: SessionState, hidden: Iterable<number>): number[] {
  const used = new Set<number>();
  const mark = (stamps: readonly Stamp[]) => stamps.forEach((s) => used.add(s.signature));
  mark(state.stamps);
  if (state.gesture) mark(state.gesture.snapshot.stamps);
  if (state.clipboardItem?.kind === "stamp") used.add(state.clipboardItem.item.signature);
  for (const entry of [...state.history.undoStack, ...state.history.redoStack]) mark(entryStamps(entry));
  return [...hidden].filter((id) => !used.has(id));
}
