export const POPUP_MARGIN = 8;

/** Where a menu of the given size goes so that it stays at least 8 pixels inside the window. */
export function placePopup(
  x: number,
  y: number,
  menu: { width: number; height: number },
  window: { width: number; height: number },
): { left: number; top: number } {
  return {
    left: Math.max(POPUP_MARGIN, Math.min(x, window.width - menu.width - POPUP_MARGIN)),
    top: Math.max(POPUP_MARGIN, Math.min(y, window.height - menu.height - POPUP_MARGIN)),
  };
}

/** The next enabled index from `from` in `step` direction, wrapping around; -1 when none is enabled. */
export function nextEnabled(enabled: readonly boolean[], from: number, step: 1 | -1): number {
  const n = enabled.length;
  for (let i = 1; i <= n; i++) {
    const index = (((from + step * i) % n) + n) % n;
    if (enabled[index]) return index;
  }
  return -1;
}
