// The grid's selection: clicks with Shift or Ctrl and the listbox keys, each answering the next selection and
// keyboard anchor.

export interface GridPick {
  selection: number[];
  anchor: number | null;
}

function withRange(selection: readonly number[], a: number, b: number): number[] {
  const out = new Set(selection);
  for (let i = Math.min(a, b); i <= Math.max(a, b); i++) out.add(i);
  return [...out].sort((x, y) => x - y);
}

export function clickPick(
  current: GridPick,
  index: number,
  modifiers: { shift: boolean; toggle: boolean },
): GridPick {
  if (modifiers.shift && current.anchor !== null) {
    return { selection: withRange(current.selection, current.anchor, index), anchor: current.anchor };
  }
  if (modifiers.toggle) {
    const selection = current.selection.includes(index)
      ? current.selection.filter((i) => i !== index)
      : [...current.selection, index].sort((a, b) => a - b);
    return { selection, anchor: index };
  }
  return { selection: [index], anchor: index };
}

/** The anchor a listbox key moves to, or null for a key the grid does not take. */
export function keyTarget(key: string, anchor: number | null, columns: number, pages: number): number | null {
  if (pages <= 0) return null;
  const from = anchor ?? 0;
  let to: number;
  switch (key) {
    case "ArrowRight":
      to = from + 1;
      break;
    case "ArrowLeft":
      to = from - 1;
      break;
    case "ArrowDown":
      to = from + columns;
      break;
    case "ArrowUp":
      to = from - columns;
      break;
    case "Home":
      to = 0;
      break;
    case "End":
      to = pages - 1;
      break;
    default:
      return null;
  }
  return Math.min(pages - 1, Math.max(0, to));
}

export function keyPick(current: GridPick, key: string, shift: boolean, columns: number, pages: number): GridPick | null {
  const to = keyTarget(key, current.anchor, columns, pages);
  if (to === null) return null;
  const from = current.anchor ?? 0;
  return { selection: shift ? withRange(current.selection, from, to) : [to], anchor: to };
}
