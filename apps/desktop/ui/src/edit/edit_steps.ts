// The live edits of each content action with the edit that takes each one back. A step's inverse is its
// undos in reverse order, so the edits of a gesture that failed part way can be taken back exactly.

import type { Color } from "../engine/types";
import type { LiveEdit } from "../session/history";
import type { ObjectGroup, PageObject } from "./objects";

export interface EditPair {
  edit: LiveEdit;
  undo: LiveEdit;
}

export interface EditStep {
  pairs: EditPair[];
  label: string;
  /** The status note once the step is taken, where its label alone would not tell the user enough. */
  status?: string;
}

export const CONTENT_LABEL = "Правка содержимого";
const BLACK: Color = [0, 0, 0];

export const opsOf = (step: EditStep): LiveEdit[] => step.pairs.map((p) => p.edit);
export const inverseOf = (pairs: readonly EditPair[]): LiveEdit[] => [...pairs].reverse().map((p) => p.undo);

const move = (index: number, dx: number, dy: number): LiveEdit => ({ index, op: { kind: "move", dx, dy } });
const resize = (index: number, width: number, height: number): LiveEdit => ({ index, op: { kind: "resize", width, height } });
const hidden = (index: number, value: boolean): LiveEdit => ({ index, op: { kind: "setHidden", hidden: value } });

export function moveStep(group: ObjectGroup, dx: number, dy: number): EditStep {
  return {
    pairs: group.members.map((i) => ({ edit: move(i, dx, dy), undo: move(i, -dx, -dy) })),
    label: CONTENT_LABEL,
  };
}

export function fillStep(group: ObjectGroup, color: Color, alpha: number): EditStep {
  const undo = { kind: "setFill", color: group.fill?.color ?? BLACK, alpha: group.fill?.alpha ?? 255 };
  return {
    pairs: group.members.map((index) => ({ edit: { index, op: { kind: "setFill", color, alpha } }, undo: { index, op: undo } })),
    label: CONTENT_LABEL,
  };
}

export function strokeStep(group: ObjectGroup, color: Color, alpha: number, width: number): EditStep {
  const undo = {
    kind: "setStroke",
    color: group.stroke?.color ?? BLACK,
    alpha: group.stroke?.alpha ?? 255,
    width: group.strokeWidth ?? 1,
  };
  return {
    pairs: group.members.map((index) => ({
      edit: { index, op: { kind: "setStroke", color, alpha, width } },
      undo: { index, op: undo },
    })),
    label: CONTENT_LABEL,
  };
}

// The back end sizes an object about its own lower-left corner, so a member of a larger group is sized
// by the group's scale and then moved to keep its place in the scaled group box.
const positive = (v: number) => Math.max(v, 0.01);

/** Every member scaled about the group box into the box (x, y, width, height). */
export function transformStep(
  group: ObjectGroup,
  members: readonly PageObject[],
  x: number,
  y: number,
  width: number,
  height: number,
): EditStep {
  const sx = width / positive(group.width);
  const sy = height / positive(group.height);
  const resizes: EditPair[] = [];
  const moves: EditPair[] = [];
  for (const index of group.members) {
    const m = members.find((o) => o.index === index) ?? group;
    const single = group.members.length === 1;
    const w = single ? width : positive(m.width * sx);
    const h = single ? height : positive(m.height * sy);
    resizes.push({ edit: resize(index, w, h), undo: resize(index, positive(m.width), positive(m.height)) });
    const dx = x + (m.x - group.x) * sx - m.x;
    const dy = y + (m.y - group.y) * sy - m.y;
    if (Math.abs(dx) >= 1e-6 || Math.abs(dy) >= 1e-6) moves.push({ edit: move(index, dx, dy), undo: move(index, -dx, -dy) });
  }
  return { pairs: [...resizes, ...moves], label: CONTENT_LABEL };
}

export function resizeStep(group: ObjectGroup, members: readonly PageObject[], width: number, height: number): EditStep {
  return transformStep(group, members, group.x, group.y, width, height);
}

/** Members already hidden are left alone: hiding twice would move them off the page twice. */
export function hideStep(group: ObjectGroup, hiddenSet: ReadonlySet<number>): EditStep {
  return {
    pairs: group.members.filter((i) => !hiddenSet.has(i)).map((i) => ({ edit: hidden(i, true), undo: hidden(i, false) })),
    label: "Элемент убран",
    status: "Элемент убран; из файла он будет вырезан при сохранении",
  };
}

export function restoreStep(group: ObjectGroup, hiddenSet: ReadonlySet<number>): EditStep {
  return {
    pairs: group.members.filter((i) => hiddenSet.has(i)).map((i) => ({ edit: hidden(i, false), undo: hidden(i, true) })),
    label: "Элемент возвращён",
  };
}

export function replaceTextStep(group: ObjectGroup, text: string, oldText: string): EditStep {
  const [first, ...others] = group.members;
  return {
    pairs: [
      { edit: { index: first!, op: { kind: "setText", text } }, undo: { index: first!, op: { kind: "setText", text: oldText } } },
      ...others.map((i) => ({ edit: hidden(i, true), undo: hidden(i, false) })),
    ],
    label: CONTENT_LABEL,
    status: "Текст заменён",
  };
}

/** After `retype_text` made `created`: the old members go, the new object shows. */
export function retypeStep(members: readonly number[], created: number): EditStep {
  return {
    pairs: [
      ...members.map((i) => ({ edit: hidden(i, true), undo: hidden(i, false) })),
      { edit: hidden(created, false), undo: hidden(created, true) },
    ],
    label: "Строка набрана заново",
  };
}

export const isMoveOnly = (edits: readonly LiveEdit[]) => edits.length > 0 && edits.every((e) => e.op.kind === "move");
