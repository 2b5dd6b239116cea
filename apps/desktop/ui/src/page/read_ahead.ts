// Reading ahead in the direction of travel, as PDF.js's viewer does: once the pages on screen are whole, the
// page just past them is rendered at its current width into the whole-page cache, so a page turned to is
// ready when it comes into view. A view that comes into view while its page is still being read takes that
// render over instead of asking again; what is no longer ahead (the direction changed, a jump, a zoom) is
// withdrawn.

import { useEffect, useLayoutEffect, useRef } from "preact/hooks";
import type { PlannedPage } from "../session/plan";
import { bandPlan } from "./bands";
import { pageBitmapPlan } from "./bitmap_plan";
import { BitmapCache, contentKey, pageBitmaps } from "../render/caches";
import type { DrawnBitmap } from "../render/canvas_bitmaps";
import type { Layout } from "./layout";
import type { PixelsFirst } from "../render/pixels_first";
import { pixelsFirst, shownPagesFirst } from "../render/pixels_first";
import { ZOOM_REST_MS } from "../render/region";
import { imageOfPicture, renderPictureOf } from "./render_picture";
import type { PageHandle } from "./use_page_bitmap";

/**
 * Pages read ahead at most (the next one, as PDF.js's viewer does), and the pixels they may take: a small part
 * of the cache, so none pushes out another. Each page ahead is one more render the back end's one queue may be
 * busy with when a key turns to a page not yet read.
 */
export const AHEAD_PAGES = 1;
export const AHEAD_MAX_PIXELS = 2_000_000;

/** The plan positions to read ahead: past the range on screen [first, last] in the direction of travel. */
export function aheadTargets(first: number, last: number, direction: 1 | -1, count: number, pageCount: number): number[] {
  const targets: number[] = [];
  for (let k = 1; k <= count; k++) {
    const at = direction > 0 ? last + k : first - k;
    if (at < 0 || at >= pageCount) break;
    targets.push(at);
  }
  return targets;
}

/** The direction of travel: the way the current page last moved, down until it has. */
export function travel(previous: number, current: number, before: 1 | -1): 1 | -1 {
  return current > previous ? 1 : current < previous ? -1 : before;
}

export interface AheadPage {
  key: string;
  pixels: number;
  render: (signal: AbortSignal) => Promise<DrawnBitmap | null>;
}

interface Flight {
  done: Promise<DrawnBitmap | null>;
  abort: AbortController;
  adopted: boolean;
  hurry: () => void;
}

export class ReadAhead {
  readonly #flying = new Map<string, Flight>();

  constructor(
    readonly cache: Pick<BitmapCache<DrawnBitmap>, "has" | "put">,
    readonly shownFirst: PixelsFirst = shownPagesFirst,
    readonly pixels: PixelsFirst = pixelsFirst,
  ) {}

  /** Reads these pages ahead (in order) and withdraws every other page read ahead that no view took over. */
  follow(pages: readonly AheadPage[]): void {
    const wanted = new Set(pages.map((p) => p.key));
    for (const [key, flight] of this.#flying) {
      if (wanted.has(key) || flight.adopted) continue;
      flight.abort.abort();
      this.#flying.delete(key);
    }
    for (const page of pages) if (!this.#flying.has(page.key) && !this.cache.has(page.key)) this.#start(page);
  }

  /** The render of a page being read ahead, taken over by its view: it goes on at once, and is not withdrawn. */
  take(key: string): Promise<DrawnBitmap | null> | null {
    const flight = this.#flying.get(key);
    if (!flight) return null;
    flight.adopted = true;
    flight.hurry();
    return flight.done;
  }

  get flying(): number {
    return this.#flying.size;
  }

  #start(page: AheadPage): void {
    const abort = new AbortController();
    let hurry = () => undefined as void;
    const hurried = new Promise<void>((resolve) => (hurry = resolve));
    const flight: Flight = { done: Promise.resolve(null), abort, adopted: false, hurry };
    flight.done = (async () => {
      // Behind the pages on screen, unless their own view waits for it.
      await Promise.race([this.shownFirst.free(), hurried]);
      if (abort.signal.aborted) return null;
      // Text and thumbnails wait for it as for any page's pixels.
      const end = this.pixels.begin();
      try {
        const drawn = await page.render(abort.signal);
        if (!drawn) return null;
        if (abort.signal.aborted && !flight.adopted) {
          drawn.close();
          return null;
        }
        this.cache.put(page.key, drawn);
        return drawn;
      } catch {
        return null;
      } finally {
        end();
        if (this.#flying.get(page.key) === flight) this.#flying.delete(page.key);
      }
    })();
    this.#flying.set(page.key, flight);
  }
}

/** A page rendered in one request straight into a bitmap for the cache; null where bitmaps cannot be made so. */
function renderWhole(handle: PageHandle, pageIndex: number, width: number, height: number) {
  return async (signal: AbortSignal): Promise<DrawnBitmap | null> => {
    const picture = await renderPictureOf(handle, pageIndex, { kind: "region", fullWidth: width, x: 0, y: 0, width, height }, signal);
    const image = await imageOfPicture(picture);
    return image ? { image, width: image.width, height: image.height, close: () => image.close() } : null;
  };
}

/** The column's reading ahead, shared with the page views. */
export const readAhead = new ReadAhead(pageBitmaps);

/** The pages of `targets` that can be read ahead whole: in one request each, within the pixel budget. */
export function aheadPages(
  targets: readonly number[],
  plan: readonly PlannedPage[],
  layout: Layout,
  handles: ReadonlyMap<number, PageHandle>,
  revisions: readonly number[],
): AheadPage[] {
  const pages: AheadPage[] = [];
  let pixels = 0;
  for (const at of targets) {
    const page = plan[at];
    const item = layout.items[at];
    const handle = page ? handles.get(page.source) : undefined;
    if (!page || !item || !handle) break;
    const bitmap = pageBitmapPlan(item, page.rotationDeg);
    const size = bitmap.width * bitmap.height;
    if (bitmap.regionMode || bandPlan(bitmap.width, bitmap.height).length !== 1 || pixels + size > AHEAD_MAX_PIXELS) break;
    pixels += size;
    const key = BitmapCache.key(contentKey(page.source, page.pageIndex, revisions[at] ?? 0), bitmap.width);
    pages.push({ key, pixels: size, render: renderWhole(handle, page.pageIndex, bitmap.width, bitmap.height) });
  }
  return pages;
}

/**
 * Reads ahead of the pages on screen [shownFirst, shownLast] as the current page moves, and keeps the
 * bitmaps of the mounted range [first, last] cached. A page ahead that is mounted is drawn by its own view
 * (as the viewer draws the next page into its canvas), so only one not mounted is rendered here, into the
 * cache. After a change of the zoom or the view (`signature`) it waits for the steps to rest, as the page views
 * do. Answers the plan positions ahead.
 */
export function useReadAhead(
  plan: readonly PlannedPage[],
  layout: Layout,
  handles: ReadonlyMap<number, PageHandle>,
  revisions: readonly number[],
  current: number,
  first: number,
  last: number,
  shownFirst: number,
  shownLast: number,
  signature: string,
): readonly number[] {
  const memory = useRef({ current, direction: 1 as 1 | -1, signature });
  const owner = useRef({}).current;
  // The direction is known in the render that moves the current page: its views learn there what is ahead.
  const m = memory.current;
  m.direction = travel(m.current, current, m.direction);
  m.current = current;
  const targets = aheadTargets(shownFirst, shownLast, m.direction, AHEAD_PAGES, plan.length);
  const key = targets.join(",");
  // In the commit that moves the page, as the views' own runs start: what is no longer ahead is withdrawn
  // before the page now in view asks for its pixels, and cannot hold up the back end's queue in front of it.
  useLayoutEffect(() => {
    // The cache keeps the mounted pages and the ones read ahead; of the others only the few just left.
    const kept = [...targets];
    for (let at = first; at <= last; at++) kept.push(at);
    pageBitmaps.keep(
      owner,
      kept.flatMap((at) => (plan[at] ? [contentKey(plan[at].source, plan[at].pageIndex, revisions[at] ?? 0)] : [])),
    );
    const resting = m.signature === signature;
    m.signature = signature;
    const unmounted = targets.filter((at) => at < first || at > last);
    const usable = typeof OffscreenCanvas !== "undefined" && last >= first;
    const pages = () => (usable ? aheadPages(unmounted, plan, layout, handles, revisions) : []);
    if (resting) {
      readAhead.follow(pages());
      return;
    }
    readAhead.follow([]);
    const timer = setTimeout(() => readAhead.follow(pages()), ZOOM_REST_MS);
    return () => clearTimeout(timer);
  }, [key, first, last, layout, plan, handles, revisions, signature]);
  // Nothing is read ahead or kept for a column that is gone.
  useEffect(
    () => () => {
      readAhead.follow([]);
      pageBitmaps.keep(owner, null);
    },
    [],
  );
  return targets;
}
