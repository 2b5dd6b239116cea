import { describe, expect, it } from "vitest";
import { ThumbnailRenderer, sidebarGeometry, sidebarWindow, thumbKey } from "../src/render/thumbnail_renderer";
import { keepInView, scrollToShow } from "../src/panels/use_thumb_window";

function handle(sourceId: number, log: string[], failing = new Set<number>()) {
  return {
    sourceId,
    renderPage: async (index: number, request: { kind: string; width?: number }) => {
      log.push(`${sourceId}:${index}`);
      if (failing.has(index)) throw new Error("render failed");
      return { width: request.width ?? 1, height: 2, rgba: new Uint8Array((request.width ?? 1) * 8) };
    },
  };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("ThumbnailRenderer", () => {
  it("renders nearest first, tells subscribers, and asks again for a failed page", async () => {
    const log: string[] = [];
    const renderer = new ThumbnailRenderer({ now: () => 0 });
    renderer.addDocument(handle(1, log, new Set([2])));
    const seen: string[] = [];
    renderer.subscribe((key) => seen.push(key));
    renderer.request([0, 1, 2].map((i) => ({ source: 1, pageIndex: i, width: 120, priority: Math.abs(i - 2) })));
    for (let i = 0; i < 5; i++) await flush();
    expect(log).toEqual(["1:2", "1:1", "1:0"]);
    expect(seen).toEqual([thumbKey(1, 1, 120), thumbKey(1, 0, 120)]);
    expect(renderer.get("1:0:120")?.width).toBe(120);
    renderer.request([0, 2].map((i) => ({ source: 1, pageIndex: i, width: 120, priority: i })));
    for (let i = 0; i < 5; i++) await flush();
    expect(log.slice(3)).toEqual(["1:2"]);
  });

  it("replaces the queue on each request and drops pages of unknown documents", async () => {
    const log: string[] = [];
    const renderer = new ThumbnailRenderer({ now: () => 0 });
    renderer.addDocument(handle(1, log));
    renderer.request(Array.from({ length: 500 }, (_, i) => ({ source: 1, pageIndex: i, width: 120, priority: i })));
    renderer.request([{ source: 1, pageIndex: 499, width: 120, priority: 0 }, { source: 9, pageIndex: 0, width: 120, priority: 1 }]);
    for (let i = 0; i < 5; i++) await flush();
    // The first request had begun rendering page 0; the rest of its queue is gone.
    expect(log).toEqual(["1:0", "1:499"]);
    renderer.clear();
    expect(renderer.get("1:499:120")).toBeNull();
  });

  const pages = (from: number, to: number) =>
    Array.from({ length: to - from + 1 }, (_, k) => ({ source: 1, pageIndex: from + k, width: 120, priority: k }));
  it.each([
    { name: "keeps the spare ones of what scrolled away, the newest", limit: 240, spare: 2, views: [[0, 3], [10, 13]], held: [2, 3, 10, 11, 12, 13] },
    { name: "keeps none of what scrolled away without spare ones", limit: 240, spare: 0, views: [[0, 3], [10, 13]], held: [10, 11, 12, 13] },
    { name: "keeps at most the limit of what is in view, the newest", limit: 3, spare: 0, views: [[0, 4]], held: [2, 3, 4] },
    { name: "keeps what came back into view", limit: 240, spare: 1, views: [[0, 1], [2, 3], [0, 1]], held: [0, 1, 3] },
  ])("$name", async ({ limit, spare, views, held }) => {
    const log: string[] = [];
    const renderer = new ThumbnailRenderer({ now: () => 0, limit, spare });
    renderer.addDocument(handle(1, log));
    const stored: number[] = [];
    renderer.subscribe((key) => stored.push(Number(key.split(":")[1])));
    for (const [from, to] of views) {
      renderer.request(pages(from!, to!));
      for (let i = 0; i < 10; i++) await flush();
    }
    const cached = Array.from({ length: 20 }, (_, i) => i).filter((i) => renderer.get(thumbKey(1, i, 120)) !== null);
    expect(cached).toEqual(held);
    expect(renderer.queued).toBe(0);
    // Each render was stored once and asked for again only once it had gone.
    expect(stored.length).toBe(log.length);
  });

  it("sizes the column's items", () => {
    expect(sidebarGeometry(100, null)).toMatchObject({ itemWidth: 72, renderWidth: 120 });
    expect(sidebarGeometry(340, 1)).toEqual({ itemWidth: 312, renderWidth: 320, itemHeight: 312 + 32 });
    expect(sidebarWindow(1000, 300, 100, 500)).toEqual([7, 15]);
    expect(sidebarWindow(0, 300, 100, 4)).toEqual([0, 3]);
  });

  it("keeps an item in view moving the column no more than needed, from the view it knows", () => {
    const cases: Array<[string, { top: number; height: number }, number, number, number | null]> = [
      ["in view", { top: 100, height: 300 }, 150, 100, null],
      ["above", { top: 100, height: 300 }, 40, 100, 40],
      ["below", { top: 100, height: 300 }, 380, 100, 180],
      ["taller than the view: its top", { top: 100, height: 50 }, 0, 100, 0],
      ["a view not measured yet", { top: 0, height: 0 }, 500, 100, null],
    ];
    for (const [name, view, top, height, expected] of cases) expect(scrollToShow(view, top, height), name).toBe(expected);
    // The box is written, never read: quick turns judge by the offset they set.
    const writes: number[] = [];
    const box = { set scrollTop(v: number) { writes.push(v); }, get scrollTop(): number { throw new Error("read"); } } as unknown as HTMLElement;
    const known = { current: { top: 0, width: 100, height: 300 } };
    for (const item of [0, 1, 2, 3, 4, 4]) keepInView(box, known, item * 100, 100);
    expect([writes, known.current.top]).toEqual([[100, 200], 200]);
  });
});
