// Taking a selected callout or drawing off its page, each one undo step.

import type { SessionState } from "./session";
import { note, recordBeforeChange } from "./session";

export function removeCallout(state: SessionState, index: number): SessionState {
  if (!state.callouts[index]) return state;
  const before = recordBeforeChange(state, "Выноска снята");
  return {
    ...before,
    callouts: before.callouts.filter((_, i) => i !== index),
    selectedCallout: null,
    statusNote: note("Выноска снята"),
  };
}

export function removeDrawing(state: SessionState, index: number): SessionState {
  const drawing = state.drawings[index];
  if (!drawing) return state;
  const label = drawing.shape ? "Фигура снята" : "Рисунок снят";
  const before = recordBeforeChange(state, label);
  return {
    ...before,
    drawings: before.drawings.filter((_, i) => i !== index),
    selectedDrawing: null,
    statusNote: note(label),
  };
}
