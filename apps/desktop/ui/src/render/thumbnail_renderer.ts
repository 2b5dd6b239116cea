// Page thumbnails of one workspace: one pump renders the queued requests, nearest the current page first.

import { PIXELS_REST_MS, pixelsFirst } from "./pixels_first";
import type { DocumentHandle } from "../engine/native_engine";
import type { Bitmap } from "../engine/types";
import { dropSourceKeys, touch } from "../foundation/lru";

export function thumbKey(source: number, pageIndex: number, width: number): string {
  return `${source}:${pageIndex}:${width}`;
}

/**
 * The cache key of a thumbnail of one content revision: `thumbKey`, with "#" and the revision once the page
 * has been edited, so a thumbnail of earlier content is never shown for later content.
 */
export function thumbContentKey(source: number, pageIndex: number, width: number, revision = 0): string {
  const key = thumbKey(source, pageIndex, width);
  return revision > 0 ? `${key}#${revision}` : key;
}

export interface ThumbRequest {
  source: number;
  pageIndex: number;
  width: number;
  priority: number;
  /** The page's content revision (0 or absent until a live edit). */
  revision?: number;
}

interface Queued extends ThumbRequest {
  key: string;
}

export interface Thumb extends Bitmap {
  close(): void;
}

type Listener = (key: string, bitmap: Thumb) => void;
type Handle = Pick<DocumentHandle, "sourceId" | "renderPage">;

/** Thumbnails held at most, and of those outside the last request (scrolled just out of view) at most. */
const CACHE_LIMIT = 240;
const SPARE_THUMBS = 24;
const SLICE_MS = 8;

export class ThumbnailRenderer {
  readonly #cache = new Map<string, Thumb>();
  /** The keys of the last request: what is mounted now. */
  #wanted = new Set<string>();
  #queue: Queued[] = [];
  readonly #handles = new Map<number, Handle>();
  readonly #listeners = new Set<Listener>();
  #pumping = false;
  readonly #now: () => number;
  readonly #pause: () => Promise<void>;
  readonly #limit: number;
  readonly #spare: number;

  constructor(options: { now?: () => number; pause?: () => Promise<void>; limit?: number; spare?: number } = {}) {
    this.#now = options.now ?? (() => performance.now());
    this.#pause = options.pause ?? (() => new Promise((resolve) => setTimeout(resolve, 0)));
    this.#limit = options.limit ?? CACHE_LIMIT;
    this.#spare = options.spare ?? SPARE_THUMBS;
  }

  addDocument(handle: Handle): void {
    this.#handles.set(handle.sourceId, handle);
  }

  removeDocument(id: number): void {
    this.#handles.delete(id);
    dropSourceKeys(this.#cache, id, (thumb) => thumb.close());
  }

  /** Counts as a use. */
  get(key: string): Thumb | null {
    return touch(this.#cache, key);
  }

  subscribe(listener: Listener): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  /** Replaces the queue: what scrolled out of view is no longer rendered, and only a few of it stay cached. */
  request(list: readonly ThumbRequest[]): void {
    const keyed = list.map((r) => ({ ...r, key: thumbContentKey(r.source, r.pageIndex, r.width, r.revision) }));
    this.#wanted = new Set(keyed.map((r) => r.key));
    this.#trim();
    this.#queue = keyed.filter((r) => !this.#cache.has(r.key));
    if (this.#queue.length > 0) void this.#pump();
  }

  clear(): void {
    this.#queue = [];
    this.#wanted = new Set();
    for (const thumb of this.#cache.values()) thumb.close();
    this.#cache.clear();
  }

  get queued(): number {
    return this.#queue.length;
  }

  async #pump(): Promise<void> {
    if (this.#pumping) return;
    this.#pumping = true;
    try {
      let paused = this.#now();
      while (this.#queue.length > 0) {
        // The page column's bitmaps go first, and the pages turned by quick keys.
        if (!pixelsFirst.rested(PIXELS_REST_MS)) {
          await pixelsFirst.quiet(PIXELS_REST_MS);
          continue;
        }
        let best = 0;
        for (let i = 1; i < this.#queue.length; i++) if (this.#queue[i]!.priority < this.#queue[best]!.priority) best = i;
        const next = this.#queue.splice(best, 1)[0]!;
        const handle = this.#handles.get(next.source);
        if (!handle || this.#cache.has(next.key)) continue;
        try {
          const bitmap = await handle.renderPage(next.pageIndex, { kind: "width", width: next.width });
          // The document may have gone while the page rendered.
          if (this.#handles.get(next.source) === handle) {
            const thumb: Thumb = { ...bitmap, close: () => undefined };
            this.#store(next.key, thumb);
            for (const listener of [...this.#listeners]) listener(next.key, thumb);
          }
        } catch {
          // dropped; a later request asks again
        }
        if (this.#now() - paused > SLICE_MS) {
          await this.#pause();
          paused = this.#now();
        }
      }
    } finally {
      this.#pumping = false;
    }
  }

  #store(key: string, thumb: Thumb): void {
    this.#cache.get(key)?.close();
    this.#cache.delete(key);
    this.#cache.set(key, thumb);
    this.#trim();
  }

  /** Oldest first, what was not asked for last goes beyond the spare ones, then anything beyond the limit. */
  #trim(): void {
    let loose = 0;
    for (const key of this.#cache.keys()) if (!this.#wanted.has(key)) loose++;
    for (const pass of [false, true])
      for (const [key, thumb] of [...this.#cache]) {
        if (loose <= this.#spare && this.#cache.size <= this.#limit) return;
        if (this.#wanted.has(key) !== pass || (pass && this.#cache.size <= this.#limit)) continue;
        if (!pass) loose--;
        thumb.close();
        this.#cache.delete(key);
      }
  }
}

/** PageSidebar's geometry. */
export function sidebarGeometry(columnWidth: number, firstAspect: number | null) {
  const itemWidth = Math.max(64, columnWidth - 28);
  const renderWidth = Math.min(320, Math.max(120, Math.round((itemWidth * 1.5) / 10) * 10));
  const itemHeight = Math.round(itemWidth * (firstAspect ?? 1.414)) + 22 + 10;
  return { itemWidth, renderWidth, itemHeight };
}

/** The items to mount: a few rows of margin around what is visible. */
export function sidebarWindow(scrollTop: number, visibleHeight: number, itemHeight: number, count: number): [number, number] {
  const first = Math.max(0, Math.floor(scrollTop / itemHeight) - 3);
  const last = Math.min(count - 1, first + Math.ceil(visibleHeight / itemHeight) + 6 - 1);
  return [first, last];
}

/** The contact sheet's grid: as many columns of at least 54 px as fit, two at the least. */
export function contactGeometry(columnWidth: number, firstAspect: number | null) {
  const innerWidth = Math.max(54, columnWidth - 20);
  const columns = Math.max(2, Math.floor((innerWidth + 6) / 60));
  const cellWidth = Math.floor((innerWidth - 6 * (columns - 1)) / columns);
  const cellHeight = Math.round(cellWidth * (firstAspect ?? 1.414)) + 14;
  const pitch = cellHeight + 6;
  const renderWidth = Math.min(240, Math.max(80, Math.round((cellWidth * 1.6) / 10) * 10));
  return { innerWidth, columns, cellWidth, cellHeight, pitch, renderWidth };
}

/** The rows to mount, as plan positions [first, last]: two rows of margin above, four rows more below. */
export function contactWindow(
  scrollTop: number,
  visibleHeight: number,
  pitch: number,
  columns: number,
  count: number,
): [number, number] {
  const firstRow = Math.max(0, Math.floor(scrollTop / pitch) - 2);
  const rows = Math.ceil(visibleHeight / pitch) + 4;
  return [firstRow * columns, Math.min(count - 1, (firstRow + rows) * columns - 1)];
}
