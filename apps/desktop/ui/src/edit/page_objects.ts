// The object lists edit mode has looked at, keyed by document page (`pageKey`) so a page that stands twice
// in the plan shows one list on both places. Each list remembers the content revision it shows: a page
// whose revision moved on (an undo, an insert) is listed again, while a move shifts the boxes in place.
// One listing runs per page at a time; a request that comes meanwhile waits and runs after it, so the
// newest revision is always listed. A listing that overlapped live edits of its page may show some of them
// under an older revision (a later shift would move them twice): it is not kept, and the page is listed
// again once the edits are done. The selected group's full records come with a listing, so the panel goes
// from the old record to the new one without a moment in between where it has none.

import type { Box, ObjectGroup, PageObject } from "./objects";
import { groupTextRuns, mergeContours } from "./grouping";

export interface ObjectList {
  objects: PageObject[];
  revision: number;
  /** Counts the page's fresh listings: full records asked of one listing are not filled into another. */
  listing: number;
}

/** How a page is read: its brief list, and the full records of some of its objects. */
export interface PageReader {
  list: () => Promise<PageObject[]>;
  details: (indices: number[]) => Promise<readonly PageObject[]>;
}

interface Wanted {
  revision: number;
  hidden: ReadonlySet<number>;
  read: PageReader;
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

/** Full records put in place of brief entries; the brief list's box is kept. */
function withDetails(objects: PageObject[], details: readonly PageObject[]): PageObject[] {
  if (details.length === 0) return objects;
  return objects.map((o) => {
    const full = details.find((d) => d.index === o.index);
    return full ? { ...full, x: o.x, y: o.y, width: o.width, height: o.height } : o;
  });
}

export class PageObjects {
  #lists = new Map<string, ObjectList>();
  #groups = new Map<string, { list: ObjectList; contours: boolean; W: number; H: number; groups: ObjectGroup[] }>();
  #wanted = new Map<string, Wanted>();
  #running = new Map<string, Promise<void>>();
  #editing = new Map<string, number>();
  #epochs = new Map<string, number>();
  #listings = 0;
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

  /**
   * Lists the page when it has no list yet or its list shows another revision. Resolves when the listing
   * that answers it is done; at once while edits of the page are under way (their end lists it).
   */
  request(
    key: string,
    revision: number,
    hidden: ReadonlySet<number>,
    read: PageReader,
  ): Promise<void> {
    this.#wanted.set(key, { revision, hidden, read });
    return this.#pump(key);
  }

  /** Marks live edits of the page as under way; the answer ends them. Listings wait for the end. */
  beginEdits(key: string): () => void {
    this.#editing.set(key, (this.#editing.get(key) ?? 0) + 1);
    this.#bumpEpoch(key);
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      const left = (this.#editing.get(key) ?? 1) - 1;
      if (left > 0) this.#editing.set(key, left);
      else this.#editing.delete(key);
      this.#bumpEpoch(key);
      void this.#pump(key);
    };
  }

  #bumpEpoch(key: string): void {
    this.#epochs.set(key, (this.#epochs.get(key) ?? 0) + 1);
  }

  /** Whether a listing should start now; a request the shown list already answers is dropped. */
  #due(key: string): boolean {
    const wanted = this.#wanted.get(key);
    if (!wanted) return false;
    if (this.#lists.get(key)?.revision === wanted.revision) {
      this.#wanted.delete(key);
      return false;
    }
    return !this.#editing.has(key);
  }

  #pump(key: string): Promise<void> {
    const running = this.#running.get(key);
    if (running) return running;
    if (!this.#due(key)) return Promise.resolve();
    // The first round always reaches its await, so the entry is set before the loop can clear it.
    const run = this.#drain(key);
    this.#running.set(key, run);
    return run;
  }

  async #drain(key: string): Promise<void> {
    while (this.#due(key)) {
      const wanted = this.#wanted.get(key)!;
      this.#wanted.delete(key);
      const epoch = this.#epochs.get(key);
      let objects: PageObject[];
      try {
        objects = await this.#withSelected(key, await wanted.read.list(), wanted.read);
      } catch (failure) {
        this.errorText = failure instanceof Error ? failure.message : String(failure);
        this.#running.delete(key);
        this.#changed();
        return;
      }
      if (this.#epochs.get(key) !== epoch) {
        // Edits ran meanwhile: list again after them, unless a newer request came.
        if (!this.#wanted.has(key)) this.#wanted.set(key, wanted);
        continue;
      }
      const known = this.#lists.get(key);
      if (!known || known.revision <= wanted.revision) this.store(key, wanted.revision, objects, wanted.hidden);
    }
    this.#running.delete(key);
  }

  /** The brief list with the full records of the selected group's text members, when a group is selected here. */
  async #withSelected(key: string, objects: PageObject[], read: PageReader): Promise<PageObject[]> {
    const selected = this.selected;
    if (selected?.key !== key) return objects;
    const members = this.#groups.get(key)?.groups.find((g) => g.members.includes(selected.index))?.members ?? [selected.index];
    const wanted = objects.filter((o) => members.includes(o.index) && o.kind === "text" && o.text === undefined).map((o) => o.index);
    if (wanted.length === 0) return objects;
    // Without them the list is still good: the panel asks for them itself.
    const details = await read.details(wanted).catch(() => []);
    return withDetails(objects, details);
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
    this.#lists.set(key, { objects: placed, revision, listing: ++this.#listings });
    this.#changed();
  }

  /**
   * Moved objects: their boxes shift and the list shows `to`. Only a list of revision `from`, the one the
   * moves were made on, can be shifted; false when the page must be listed again.
   */
  shift(key: string, from: number, to: number, moves: ReadonlyArray<{ index: number; dx: number; dy: number }>): boolean {
    const known = this.#lists.get(key);
    if (!known || known.revision !== from) return false;
    const objects = known.objects.map((o) => {
      let { x, y } = o;
      for (const m of moves) {
        if (m.index !== o.index) continue;
        x += m.dx;
        y += m.dy;
      }
      return x === o.x && y === o.y ? o : { ...o, x, y };
    });
    this.#lists.set(key, { ...known, objects, revision: to });
    this.#changed();
    return true;
  }

  /** The text members of a selected group still without their text, each asked once. */
  #detailsWanted(key: string, group: ObjectGroup): number[] {
    const objects = this.#lists.get(key)?.objects ?? [];
    const wanted = group.members.filter((i) => {
      const o = objects.find((x) => x.index === i);
      return o !== undefined && o.kind === "text" && o.text === undefined && !this.#details.has(`${key}#${i}`);
    });
    for (const i of wanted) this.#details.add(`${key}#${i}`);
    return wanted;
  }

  /**
   * Asks the full records of the group's text members that the shown listing lacks, each once. Call it again
   * whenever the page is listed afresh: a new listing comes brief and drops the records asked of the last.
   */
  loadDetails(key: string, group: ObjectGroup, ask: (indices: number[]) => Promise<readonly PageObject[]>): void {
    const listing = this.#lists.get(key)?.listing;
    const wanted = this.#detailsWanted(key, group);
    if (listing === undefined || wanted.length === 0) return;
    ask(wanted).then(
      (details) => {
        const known = this.#lists.get(key);
        if (known?.listing !== listing) return;
        this.#lists.set(key, { ...known, objects: withDetails(known.objects, details) });
        this.#changed();
      },
      () => {
        // Asked again on the next selection, unless a fresh listing has come meanwhile.
        if (this.#lists.get(key)?.listing === listing) for (const i of wanted) this.#details.delete(`${key}#${i}`);
      },
    );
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
