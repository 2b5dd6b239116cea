// What the thumbnail column, the contact sheet and the composer's grid share: the scrolled box's visible part, a new render
// when a thumbnail arrives, and the request for the mounted pages, nearest the current one first.

import type { RefObject } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import type { PlannedPage } from "../session/plan";
import type { ThumbnailRenderer } from "../render/thumbnail_renderer";
import { thumbContentKey } from "../render/thumbnail_renderer";

export interface VisibleBox {
  top: number;
  width: number;
  height: number;
}

/**
 * The box's scroll top and visible size, followed as it scrolls and resizes; also as last measured or set,
 * for what moves the box without reading its layout.
 */
export function useVisibleBox<T extends HTMLElement>(): [RefObject<T>, VisibleBox, { current: VisibleBox }] {
  const box = useRef<T>(null);
  const [view, setView] = useState<VisibleBox>({ top: 0, width: 0, height: 0 });
  const known = useRef<VisibleBox>(view);
  useLayoutEffect(() => {
    const element = box.current!;
    const measure = () => {
      known.current = { top: element.scrollTop, width: element.clientWidth, height: element.clientHeight };
      setView(known.current);
    };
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
  return [box, view, known];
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

/** The scroll top that shows the band top..top+height moving the view no more than needed; null if it shows. */
export function scrollToShow(view: { top: number; height: number }, top: number, height: number): number | null {
  if (top < view.top) return top;
  if (view.height > 0 && top + height > view.top + view.height) return top + height - view.height;
  return null;
}

/**
 * Scrolls the box just enough to show the band top..top+height, judged by the view as last measured or set:
 * reading the box's offsets after a page turn changed the page forced a layout on every turn.
 */
export function keepInView(element: HTMLElement | null, known: { current: VisibleBox }, top: number, height: number): void {
  const to = element ? scrollToShow(known.current, top, height) : null;
  if (to === null || !element) return;
  element.scrollTop = to;
  known.current = { ...known.current, top: to };
}
