// The area drag of snapshot mode: a rectangle from the press point follows the pointer over the whole window,
// clamped to the sheet; a release with both sides of at least 8 px hands the area over.

import { useEffect, useRef, useState } from "preact/hooks";
import type { Box } from "./page_geometry";

/** An area of the sheet as shown, in fractions from its top-left corner. */
export interface SheetArea {
  x: number;
  y: number;
  width: number;
  height: number;
}

const MIN_DRAG = 8;

export function useSnapshotDrag(
  sheetRef: { current: HTMLElement | null },
  on: boolean,
  onDone: (area: SheetArea) => void,
) {
  const [box, setBox] = useState<Box | null>(null);
  const stop = useRef<(() => void) | null>(null);
  const done = useRef(onDone);
  done.current = onDone;

  useEffect(() => () => stop.current?.(), []);
  useEffect(() => {
    if (!on) {
      stop.current?.();
      setBox(null);
    }
  }, [on]);

  const onPointerDown = (event: PointerEvent) => {
    const sheet = sheetRef.current;
    if (!on || event.button !== 0 || !sheet) return;
    event.preventDefault();
    const rect = sheet.getBoundingClientRect();
    const clampX = (x: number) => Math.min(rect.width, Math.max(0, x - rect.left));
    const clampY = (y: number) => Math.min(rect.height, Math.max(0, y - rect.top));
    const x0 = clampX(event.clientX);
    const y0 = clampY(event.clientY);
    const boxTo = (e: PointerEvent): Box => {
      const x1 = clampX(e.clientX);
      const y1 = clampY(e.clientY);
      return { left: Math.min(x0, x1), top: Math.min(y0, y1), width: Math.abs(x1 - x0), height: Math.abs(y1 - y0) };
    };
    const move = (e: PointerEvent) => setBox(boxTo(e));
    const up = (e: PointerEvent) => {
      const last = boxTo(e);
      end();
      if (e.type === "pointerup" && last.width >= MIN_DRAG && last.height >= MIN_DRAG && rect.width > 0 && rect.height > 0) {
        done.current({
          x: last.left / rect.width,
          y: last.top / rect.height,
          width: last.width / rect.width,
          height: last.height / rect.height,
        });
      }
    };
    const end = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", up);
      stop.current = null;
      setBox(null);
    };
    stop.current?.();
    stop.current = end;
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", up);
    setBox({ left: x0, top: y0, width: 0, height: 0 });
  };

  return { box, onPointerDown };
}
