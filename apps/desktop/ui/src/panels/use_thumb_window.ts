// What the thumbnail column, the contact sheet and the composer's grid share: the scrolled box's visible part, a new render
// when a thumbnail arrives, and the request for the mounted pages, nearest the current one first.

import type { RefObject } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import type { PlannedPage } from "../session/plan";
import type { ThumbnailRenderer } from "../render/thumbnail_renderer";
import { thumbContentKey } from "../render/thumbnail_renderer";

/** The box's scroll top and visible size, followed as it scrolls and resizes. */
export function useVisibleBox<T extends HTMLElement>(): [RefObject<T>, { top: number; width: number; height: number }] {
  const box = useRef<T>(null);
  const [view, setView] = useState({ top: 0, width: 0, height: 0 });
  useLayoutEffect(() => {
    const element = box.current!;
    const measure = () => setView({ top: element.scrollTop, width: element.clientWidth, height: element.clientHeight });
    measure();
    element.addEventListener("scroll", measure, { passive: true });
    const Observer = (globalThis as { ResizeObserver?: typeof ResizeObserver }).ResizeObserver;
    const observer = Observer ? new Observer(measure) : null;
    observer?.observe(element);
    return () => {
      element.removeEventListener("scroll", measure);
      observer?.disconnect();
    };
  }, []);
  return [box, view];
}

/** Asks for the thumbnails of positions first..last and answers the cache key of a position. */
export function useThumbRequests(
  renderer: ThumbnailRenderer,
  plan: readonly PlannedPage[],
  range: [number, number],
  width: number,
  current: number,
  revisions: readonly number[] | undefined,
): (i: number) => string {
  const [, setArrived] = useState(0);
  const [first, last] = range;
  const keyOf = (i: number) => thumbContentKey(plan[i]!.source, plan[i]!.pageIndex, width, revisions?.[i] ?? 0);
  useEffect(() => renderer.subscribe(() => setArrived((n) => n + 1)), [renderer]);
  const wanted: string[] = [];
  for (let i = first; i <= last; i++) wanted.push(keyOf(i));
  useEffect(() => {
    const requests = [];
    for (let i = first; i <= last; i++) {
      const page = plan[i]!;
      requests.push({
        source: page.source,
        pageIndex: page.pageIndex,
        width,
        priority: Math.abs(i - current),
        revision: revisions?.[i] ?? 0,
      });
    }
    renderer.request(requests);
  }, [`${width}|${current}|${wanted.join(",")}`, renderer]);
  return keyOf;
}

/** Scrolls the box just enough to show the band top..top+height. */
export function keepInView(element: HTMLElement | null, top: number, height: number): void {
  if (!element) return;
  const bottom = top + height;
  const visible = element.clientHeight;
  if (top < element.scrollTop) element.scrollTop = top;
  else if (visible > 0 && bottom > element.scrollTop + visible) element.scrollTop = bottom - visible;
}
