// A drag that listens on the whole window until the button is released: moves report the pointer's offset
// from the press in pixels, the release ends it.

export function windowDrag(
  start: PointerEvent,
  onMove: (dx: number, dy: number, event: PointerEvent) => void,
  onEnd: (event: PointerEvent) => void,
): void {
  const x0 = start.clientX;
  const y0 = start.clientY;
  const move = (event: PointerEvent) => onMove(event.clientX - x0, event.clientY - y0, event);
  const up = (event: PointerEvent) => {
    window.removeEventListener("pointermove", move);
    window.removeEventListener("pointerup", up);
    window.removeEventListener("pointercancel", up);
    onEnd(event);
  };
  window.addEventListener("pointermove", move);
  window.addEventListener("pointerup", up);
  window.addEventListener("pointercancel", up);
}

/** The pointer as a page fraction of the sheet: x from the left, y from the bottom, both clamped. */
export function pointerFraction(event: { clientX: number; clientY: number }, sheet: DOMRect): { x: number; y: number } {
  const clamp = (v: number) => Math.min(1, Math.max(0, v));
  return {
    x: clamp((event.clientX - sheet.left) / Math.max(sheet.width, 1)),
    y: 1 - clamp((event.clientY - sheet.top) / Math.max(sheet.height, 1)),
  };
}
