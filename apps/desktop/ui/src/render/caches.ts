// The page column's caches, shared by every page view. Keys carry the document, the page index and the
// content revision, so a live edit (or its undo) always misses: revisions only grow.

import type { DocumentHandle } from "../engine/native_engine";
import { dropSourceKeys, touch } from "../foundation/lru";
import type { PageLink, TextRun } from "../engine/types";
import type { DrawnBitmap } from "./canvas_bitmaps";
import type { Region } from "./region";
import { regionContains } from "./region";
import { pixelsFirst } from "./pixels_first";

export interface Closable {
  width: number;
  height: number;
  close(): void;
}

export function contentKey(source: number, pageIndex: number, revision: number): string {
  return `${source}:${pageIndex}:${revision}`;
}

const pixels = (b: { width: number; height: number }) => b.width * b.height;

/** The content part of a whole-page bitmap's key. */
function contentOf(key: string): string {
  return key.slice(0, key.lastIndexOf("@"));
}

/**
 * Whole-page bitmaps by content key and width, newest use last. Its owners (the page columns) name the contents
 * they keep, the pages they have mounted and read ahead; of any other content it holds at most `sparePixels`,
 * the pages just left, and in all at most `maxPixels`.
 */
export class BitmapCache<B extends Closable = Closable> {
  readonly #entries = new Map<string, B>();
  readonly #kept = new Map<object, ReadonlySet<string>>();
  constructor(
    readonly maxPixels = 8_000_000,
    readonly sparePixels = 2_000_000,
  ) {}

  static key(content: string, width: number): string {
    return `${content}@${width}`;
  }

  get(key: string): B | null {
    return touch(this.#entries, key);
  }

  /** Whether the key is held, without counting as a use. */
  has(key: string): boolean {
    return this.#entries.has(key);
  }

  /** The best other width of the same content: the smallest at or above `width`, else the largest below. */
  nearest(content: string, width: number): B | null {
    let above: [number, B] | null = null;
    let below: [number, B] | null = null;
    for (const [key, bitmap] of this.#entries) {
      if (contentOf(key) !== content) continue;
      const w = Number(key.slice(key.lastIndexOf("@") + 1));
      if (w === width) continue;
      if (w >= width && (!above || w < above[0])) above = [w, bitmap];
      if (w < width && (!below || w > below[0])) below = [w, bitmap];
    }
    return above?.[1] ?? below?.[1] ?? null;
  }

  put(key: string, bitmap: B): void {
    const old = this.#entries.get(key);
    if (old && old !== bitmap) old.close();
    this.#entries.delete(key);
    this.#entries.set(key, bitmap);
    this.#trim();
  }

  /** The contents `owner` keeps from now on, every width of them; null lets go of them all. */
  keep(owner: object, contents: Iterable<string> | null): void {
    if (contents) this.#kept.set(owner, new Set(contents));
    else this.#kept.delete(owner);
    this.#trim();
  }

  #isKept(key: string): boolean {
    const content = contentOf(key);
    for (const contents of this.#kept.values()) if (contents.has(content)) return true;
    return false;
  }

  /**
   * Oldest first, what is not kept goes while beyond the spare pixels or the limit, then what is kept while
   * beyond the limit; the newest stays.
   */
  #trim(): void {
    let total = 0;
    let loose = 0;
    const kept = new Map<string, boolean>();
    for (const [key, b] of this.#entries) {
      kept.set(key, this.#isKept(key));
      total += pixels(b);
      if (!kept.get(key)) loose += pixels(b);
    }
    const newest = [...this.#entries.keys()].pop();
    for (const pass of [false, true])
      for (const [key, b] of [...this.#entries]) {
        if (key === newest || (loose <= this.sparePixels && total <= this.maxPixels)) break;
        if (kept.get(key) !== pass || (pass && total <= this.maxPixels)) continue;
        this.#entries.delete(key);
        total -= pixels(b);
        if (!pass) loose -= pixels(b);
        b.close();
      }
  }

  /** Drops every bitmap of a document (its id may be handed out again once it is closed). */
  dropSource(source: number): void {
    dropSourceKeys(this.#entries, source, (b) => b.close());
  }

  get size(): number {
    return this.#entries.size;
  }

  clear(): void {
    for (const b of this.#entries.values()) b.close();
    this.#entries.clear();
  }
}

export interface RegionEntry<B extends Closable = Closable> extends Region {
  bitmap: B;
}

/** The sharp regions of one page content, newest use last. */
export class RegionCache<B extends Closable = Closable> {
  entries: RegionEntry<B>[] = [];
  constructor(readonly maxPixels = 20_000_000) {}

  взять(region: Region): RegionEntry<B> | null {
    for (let i = this.entries.length - 1; i >= 0; i--) {
      const entry = this.entries[i]!;
      if (regionContains(entry, region)) {
        this.entries.splice(i, 1);
        this.entries.push(entry);
        return entry;
      }
    }
    return null;
  }

  положить(entry: RegionEntry<B>): void {
    this.entries.push(entry);
    while (this.пикселей() > this.maxPixels && this.entries.length > 1) this.entries.shift()!.bitmap.close();
  }

  пикселей(): number {
    return this.entries.reduce((sum, e) => sum + pixels(e.bitmap), 0);
  }

  очистить(): void {
    for (const entry of this.entries) entry.bitmap.close();
    this.entries = [];
  }
}

/** Region caches by content key, newest use last, bounded by a pixel total over all of them. */
export class RegionCaches<B extends Closable = Closable> {
  readonly #caches = new Map<string, RegionCache<B>>();
  constructor(readonly maxPixels = 32_000_000) {}

  of(content: string): RegionCache<B> {
    let cache = this.#caches.get(content);
    if (cache) this.#caches.delete(content);
    else cache = new RegionCache<B>();
    this.#caches.set(content, cache);
    return cache;
  }

  /** After an insertion: whole caches go, oldest first, while all hold too many pixels. */
  trim(): void {
    let total = 0;
    for (const cache of this.#caches.values()) total += cache.пикселей();
    for (const [key, cache] of this.#caches) {
      if (total <= this.maxPixels || this.#caches.size <= 1) break;
      total -= cache.пикселей();
      cache.очистить();
      this.#caches.delete(key);
    }
  }

  dropSource(source: number): void {
    dropSourceKeys(this.#caches, source, (cache) => cache.очистить());
  }

  clear(): void {
    for (const cache of this.#caches.values()) cache.очистить();
    this.#caches.clear();
  }
}

export interface TextAndLinks {
  runs: TextRun[];
  links: PageLink[];
}

const TEXT_LIMIT = 24;
const textCache = new Map<string, TextAndLinks>();

/** A text request shared by the views that want it; withdrawn once none of them does. */
interface TextFlight {
  request: Promise<TextAndLinks>;
  wanted: number;
  abort: AbortController;
}
const textInFlight = new Map<string, TextFlight>();

/**
 * Cached text runs and links of a page; never fails (a failure answers empty lists, not cached). A caller's
 * `signal` says it no longer wants them: once every caller has said so, the request is withdrawn, and never
 * sent when it was still waiting for the pixels (a page scrolled past asks the back end nothing).
 */
export function pageTextAndLinks(
  handle: Pick<DocumentHandle, "pageText" | "pageLinks">,
  source: number,
  pageIndex: number,
  revision: number,
  signal?: AbortSignal,
): Promise<TextAndLinks> {
  const key = contentKey(source, pageIndex, revision);
  const hit = textCache.get(key);
  if (hit) return Promise.resolve(hit);
  let flight = textInFlight.get(key);
  if (!flight) {
    const abort = new AbortController();
    const request = pixelsFirst
      .after(() => {
        if (abort.signal.aborted) throw abort.signal.reason;
        return Promise.all([handle.pageText(pageIndex, abort.signal), handle.pageLinks(pageIndex, abort.signal)]);
      })
      .then(([runs, links]) => {
        const value = { runs, links };
        textCache.set(key, value);
        while (textCache.size > TEXT_LIMIT) textCache.delete(textCache.keys().next().value!);
        return value;
      })
      .catch(() => ({ runs: [], links: [] }))
      .finally(() => {
        if (textInFlight.get(key) === started) textInFlight.delete(key);
      });
    const started: TextFlight = { request, wanted: 0, abort };
    flight = started;
    textInFlight.set(key, started);
  }
  const shared = flight;
  shared.wanted++;
  signal?.addEventListener(
    "abort",
    () => {
      if (--shared.wanted > 0) return;
      shared.abort.abort();
      if (textInFlight.get(key) === shared) textInFlight.delete(key);
    },
    { once: true },
  );
  return shared.request;
}

export function dropTextOfSource(source: number): void {
  dropSourceKeys(textCache, source);
}

/** The column's shared caches. */
export const pageBitmaps = new BitmapCache<DrawnBitmap>();
export const pageRegions = new RegionCaches<DrawnBitmap>();

/** A closed document leaves nothing behind that a later document with the same id could meet. */
export function forgetSource(source: number): void {
  pageBitmaps.dropSource(source);
  pageRegions.dropSource(source);
  dropTextOfSource(source);
}
