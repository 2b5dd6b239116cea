// Presses outside an element, heard before any handler of the page. The press is not stopped: the control it
// landed on takes it too, so closing a menu or a dialog by pressing elsewhere costs no second press.

import type { RefObject } from "preact";
import { useEffect, useRef } from "preact/hooks";

/** Calls `onOutside` for each press, while `active`, on anything but `inside` and what it holds. */
export function usePressOutside(inside: RefObject<Element>, onOutside: () => void, active = true): void {
  const latest = useRef(onOutside);
  latest.current = onOutside;
  useEffect(() => {
    if (!active) return;
    const press = (event: Event) => {
      if (inside.current && event.target instanceof Node && inside.current.contains(event.target)) return;
      latest.current();
    };
    window.addEventListener("pointerdown", press, true);
    return () => window.removeEventListener("pointerdown", press, true);
  }, [active]);
}
