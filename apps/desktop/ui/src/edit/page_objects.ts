// The object lists edit mode has looked at, keyed by document page (`pageKey`) so a page that stands twice
// in the plan shows one list on both places. Each list remembers the content revision it shows: a page
// whose revision moved on (an undo, an insert) is listed again, while a move shifts the boxes in place.

import type { Box, ObjectGroup, PageObject } from "./objects";
import { groupTextRuns, mergeContours } from "./grouping";

export interface ObjectList {
  objects: PageObject[];
  revision: number;
}

export interface Selection {
  key: string;
  index: number;
}

// A hidden object sits 100000 pt off its page; the layer shows it at the place it was hidden from.
const HIDE_SHIFT = 100000;

function visiblePlace(box: Box): Box {
  let y = box.y;
  while (y > HIDE_SHIFT / 2) y -= HIDE_SHIFT;
  return { ...box, y };
}

export class PageObjects {
  #lists = new Map<string, ObjectList>();
  #groups = new Map<string, { list: ObjectList; contours: boolean; W: number; H: number; groups: ObjectGroup[] }>();
  #loading = new Set<string>();
  #details = new Set<string>();
  #listeners = new Set<() => void>();
  contours = true;
  selected: Selection | null = null;
  errorText: string | null = null;

  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  #changed(): void {
    for (const listener of [...this.#listeners]) listener();
  }

  list(key: string): ObjectList | undefined {
    return this.#lists.get(key);
  }

  /** Lists the page when it has no list yet or its list shows an older revision. */
  async request(
    key: string,
    revision: number,
    hidden: ReadonlySet<number>,
    list: () => Promise<PageObject[]>,
  ): Promise<void> {
    const known = this.#lists.get(key);
    if ((known && known.revision === revision) || this.#loading.has(key)) return;
    this.#loading.add(key);
    try {
      const objects = await list();
      this.store(key, revision, objects, hidden);
    } catch (failure) {
      this.errorText = failure instanceof Error ? failure.message : String(failure);
      this.#changed();
    } finally {
      this.#loading.delete(key);
    }
  }

  /** A fresh list; hidden objects keep the place they had before, else their place before hiding. */
  store(key: string, revision: number, objects: PageObject[], hidden: ReadonlySet<number>): void {
    const before = this.#lists.get(key)?.objects;
    const placed = objects.map((o) => {
      if (!hidden.has(o.index)) return o;
      const old = before?.find((b) => b.index === o.index);
      const place = old ? { x: old.x, y: old.y, width: old.width, height: old.height } : visiblePlace(o);
      return { ...o, ...place };
    });
    for (const mark of [...this.#details]) if (mark.startsWith(`${key}#`)) this.#details.delete(mark);
    this.#lists.set(key, { objects: placed, revision });
    this.#changed();
  }

  /** Moved objects: their boxes shift, the list now shows `revision`. */
  shift(key: string, revision: number, moves: ReadonlyArray<{ index: number; dx: number; dy: number }>): void {
    const known = this.#lists.get(key);
    if (!known) return;
    const objects = known.objects.map((o) => {
      let { x, y } = o;
      for (const m of moves) if (m.index === o.index) (x += m.dx), (y += m.dy);
      return x === o.x && y === o.y ? o : { ...o, x, y };
    });
    this.#lists.set(key, { objects, revision });
    this.#changed();
  }

  /** The text members of a selected group still without their text, each asked once. */
  detailsWanted(key: string, group: ObjectGroup): number[] {
    const objects = this.#lists.get(key)?.objects ?? [];
    const wanted = group.members.filter((i) => {
      const o = objects.find((x) => x.index === i);
      return o !== undefined && o.kind === "text" && o.text === undefined && !this.#details.has(`${key}#${i}`);
    });
    for (const i of wanted) this.#details.add(`${key}#${i}`);
    return wanted;
  }

  /** Full records of some objects; the brief list's box is kept. */
  fillDetails(key: string, details: readonly PageObject[]): void {
    const known = this.#lists.get(key);
    if (!known) return;
    const objects = known.objects.map((o) => {
      const full = details.find((d) => d.index === o.index);
      return full ? { ...full, x: o.x, y: o.y, width: o.width, height: o.height } : o;
    });
    this.#lists.set(key, { ...known, objects });
    this.#changed();
  }

  forgetDetails(key: string, indices: readonly number[]): void {
    for (const i of indices) this.#details.delete(`${key}#${i}`);
  }

  /** Groups of a page, cached while its list, the contour switch and the page size stay. */
  groups(key: string, W: number, H: number): ObjectGroup[] {
    const list = this.#lists.get(key);
    if (!list) return [];
    const cached = this.#groups.get(key);
    if (cached && cached.list === list && cached.contours === this.contours && cached.W === W && cached.H === H) {
      return cached.groups;
    }
    const runs = groupTextRuns(list.objects);
    const groups = this.contours ? mergeContours(runs, W, H) : runs;
    this.#groups.set(key, { list, contours: this.contours, W, H, groups });
    return groups;
  }

  select(selection: Selection | null): void {
    this.selected = selection;
    this.#changed();
  }

  setContours(on: boolean): void {
    this.contours = on;
    this.selected = null;
    this.#changed();
  }
}
