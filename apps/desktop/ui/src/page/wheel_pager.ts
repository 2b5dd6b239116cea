// Paging by the mouse wheel while a page fits the viewport: a deliberate turn steps one page.

export interface WheelMemory {
  накоплено: number;
  прошлое: number;
  шагнули: number;
}

export const freshWheelMemory = (): WheelMemory => ({ накоплено: 0, прошлое: -Infinity, шагнули: -Infinity });

export interface WheelDecision {
  вид: "мимо" | "ждём" | "шаг";
  вниз: boolean;
  память: WheelMemory;
}

export interface WheelLike {
  deltaX: number;
  deltaY: number;
  deltaMode: number;
  shiftKey: boolean;
}

const STEP_PX = 40;
const QUIET_MS = 40;
const AFTER_STEP_MS = 150;

export function WheelPager(
  event: WheelLike,
  pageHeightWithGap: number,
  viewportHeight: number,
  now: number,
  memory: WheelMemory,
): WheelDecision {
  const pass = (): WheelDecision => ({ вид: "мимо", вниз: false, память: memory });
  if (event.shiftKey || Math.abs(event.deltaX) > Math.abs(event.deltaY)) return pass();
  if (!(viewportHeight > 0) || pageHeightWithGap > viewportHeight) return pass();
  const unit = event.deltaMode === 1 ? 16 : event.deltaMode === 2 ? viewportHeight : 1;
  const delta = event.deltaY * unit;
  if (delta === 0) return { вид: "ждём", вниз: false, память: { ...memory, прошлое: now } };
  const step = (down: boolean): WheelDecision => ({
    вид: "шаг",
    вниз: down,
    память: { накоплено: 0, прошлое: now, шагнули: now },
  });
  if (now - memory.прошлое >= QUIET_MS && Math.abs(delta) >= STEP_PX) return step(delta > 0);
  if (now - memory.шагнули < AFTER_STEP_MS) {
    return { вид: "ждём", вниз: false, память: { ...memory, накоплено: 0, прошлое: now } };
  }
  const sum = memory.накоплено + delta;
  if (Math.abs(sum) < STEP_PX) return { вид: "ждём", вниз: false, память: { ...memory, накоплено: sum, прошлое: now } };
  return step(sum > 0);
}
