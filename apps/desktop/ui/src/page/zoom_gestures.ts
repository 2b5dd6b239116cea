// Zooming by Ctrl+wheel and by a two-finger pinch: when a gesture has gone far enough for one zoom step.

export const CTRL_WHEEL_STEP = 40;
export const PINCH_OUT = 1.2;
export const PINCH_IN = 0.83;

/** Ctrl+wheel: the vertical deltas add up; at 40 px one step, larger for an upward wheel, and the sum restarts. */
export function ctrlWheel(sum: number, deltaY: number): { sum: number; step: 0 | 1 | -1 } {
  const next = sum + (Number.isFinite(deltaY) ? deltaY : 0);
  if (Math.abs(next) < CTRL_WHEEL_STEP) return { sum: next, step: 0 };
  return { sum: 0, step: next < 0 ? 1 : -1 };
}

/** A pinch: a step when the fingers' distance passes 1.2 or 0.83 times the base, which then moves to it. */
export function pinchStep(base: number, distance: number): { base: number; step: 0 | 1 | -1 } {
  if (!(base > 0)) return { base: distance, step: 0 };
  if (distance > PINCH_OUT * base) return { base: distance, step: 1 };
  if (distance < PINCH_IN * base) return { base: distance, step: -1 };
  return { base, step: 0 };
}

export function distanceOf(a: { x: number; y: number }, b: { x: number; y: number }): number {
  return Math.hypot(a.x - b.x, a.y - b.y);
}
