// The composer's actions on a session: dropping the dragged block, opening a page for reading, and the
// numbering and crop settings the dialogs report.

import type { Crop, Numbering } from "../session/records";
import type { SessionState } from "../session/session";
import { moveSelectedPages, note, setCurrent, switchMode } from "../session/session";
import { dropMoves } from "./grid_layout";

/** Moves the selection into `gap`; a drop that leaves the order as it was makes no history entry. */
export function dropSelection(state: SessionState, gap: number): SessionState {
  return dropMoves(state.plan.length, state.selection, gap) ? moveSelectedPages(state, gap) : state;
}

export function openForReading(state: SessionState, position: number): SessionState {
  return switchMode(setCurrent(state, position), "reader");
}

export function setNumbering(state: SessionState, numbering: Numbering | null): SessionState {
  return { ...state, numbering, dirty: true, statusNote: note(numbering ? "Листы пронумерованы" : "Нумерация убрана") };
}

export function setCrop(state: SessionState, crop: Crop | null): SessionState {
  return { ...state, crop, dirty: true, statusNote: note(crop ? "Поля обрезаны" : "Обрезка убрана") };
}
