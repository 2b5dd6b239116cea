// Where the colour picker stands beside the button that opened it.

export const PICKER_WIDTH = 248;
export const PICKER_GUESSED_HEIGHT = 380;

export interface Anchor {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Left of the anchor; right of it when that would leave the window; kept inside the window's height. */
export function placePicker(anchor: Anchor, window: { width: number; height: number }, height = PICKER_GUESSED_HEIGHT) {
  let left = anchor.left - PICKER_WIDTH - 10;
  if (left < 8) left = Math.min(window.width - PICKER_WIDTH - 8, anchor.right + 10);
  const top = Math.max(8, Math.min(anchor.bottom + 6, window.height - height - 8));
  return { left, top };
}
