import { describe, expect, it } from "vitest";
import type { AheadPage } from "../src/page/read_ahead";
import { ReadAhead, aheadTargets, travel } from "../src/page/read_ahead";
import { BitmapCache } from "../src/render/caches";
import type { DrawnBitmap } from "../src/render/canvas_bitmaps";
import { PixelsFirst } from "../src/render/pixels_first";

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A read-ahead over its own cache and gates; every render is recorded and answered by hand. */
function world() {
  const cache = new BitmapCache<DrawnBitmap>();
  const shown = new PixelsFirst();
  const pixels = new PixelsFirst();
  const ahead = new ReadAhead(cache, shown, pixels);
  const renders: Array<{ key: string; signal: AbortSignal; answer: (ok: boolean) => void }> = [];
  const closed: string[] = [];
  const page = (key: string): AheadPage => ({
    key,
    pixels: 100,
    render: (signal) =>
      new Promise((resolve, reject) => {
        renders.push({
          key,
          signal,
          answer: (ok) => (ok ? resolve({ image: {} as CanvasImageSource, width: 10, height: 10, close: () => closed.push(key) }) : reject(new Error("no"))),
        });
      }),
  });
  return { cache, shown, pixels, ahead, renders, closed, page };
}

describe("reading ahead", () => {
  it("targets the pages past the mounted range in the direction of travel, inside the document", () => {
    const cases: Array<[number, number, 1 | -1, number, number[]]> = [
      [3, 5, 1, 10, [6, 7]],
      [3, 5, -1, 10, [2, 1]],
      [7, 8, 1, 10, [9]],
      [0, 2, -1, 10, []],
      [0, 9, 1, 10, []],
    ];
    for (const [first, last, direction, count, expected] of cases)
      expect(aheadTargets(first, last, direction, 2, count), `${first}-${last} ${direction}`).toEqual(expected);
    expect([travel(4, 5, -1), travel(5, 4, 1), travel(5, 5, -1), travel(5, 5, 1)]).toEqual([1, -1, -1, 1]);
  });

  it("renders behind the pages on screen into the cache, holding text back meanwhile, and once only", async () => {
    const w = world();
    const onScreen = w.shown.begin();
    w.ahead.follow([w.page("a"), w.page("b")]);
    await settle();
    expect(w.renders).toHaveLength(0);
    onScreen();
    await settle();
    expect(w.renders.map((r) => r.key)).toEqual(["a", "b"]);
    expect(w.pixels.busy).toBe(true);
    // Following again while they fly, or once cached, asks nothing more.
    w.ahead.follow([w.page("a"), w.page("b")]);
    w.renders[0]!.answer(true);
    w.renders[1]!.answer(true);
    await settle();
    w.ahead.follow([w.page("a"), w.page("b")]);
    await settle();
    expect(w.renders).toHaveLength(2);
    expect([w.cache.has("a"), w.cache.has("b"), w.pixels.busy, w.ahead.flying]).toEqual([true, true, false, 0]);
  });

  it("withdraws what is no longer ahead, and keeps nothing a withdrawn render brings", async () => {
    const w = world();
    w.ahead.follow([w.page("a"), w.page("b")]);
    await settle();
    w.ahead.follow([w.page("c")]);
    await settle();
    expect(w.renders.map((r) => [r.key, r.signal.aborted])).toEqual([
      ["a", true],
      ["b", true],
      ["c", false],
    ]);
    w.renders[0]!.answer(true);
    await settle();
    expect([w.cache.has("a"), w.closed]).toEqual([false, ["a"]]);
    // Withdrawn before the pages on screen let it go: never asked.
    const onScreen = w.shown.begin();
    w.ahead.follow([w.page("d")]);
    w.ahead.follow([]);
    onScreen();
    await settle();
    expect(w.renders.map((r) => r.key)).toEqual(["a", "b", "c"]);
  });

  it("hands a render to the view that mounts meanwhile: at once, not withdrawn, and one request in all", async () => {
    const w = world();
    const onScreen = w.shown.begin();
    w.ahead.follow([w.page("a")]);
    // The view holds the on-screen gate itself: taking over must not wait for it.
    const taken = w.ahead.take("a")!;
    await settle();
    expect(w.renders.map((r) => r.key)).toEqual(["a"]);
    w.ahead.follow([]);
    expect(w.renders[0]!.signal.aborted).toBe(false);
    w.renders[0]!.answer(true);
    expect((await taken)?.width).toBe(10);
    expect(w.cache.has("a")).toBe(true);
    expect(w.ahead.take("a")).toBeNull();
    onScreen();
    // A failed render answers null: the view renders the page itself.
    w.ahead.follow([w.page("b")]);
    await settle();
    const failed = w.ahead.take("b")!;
    w.renders[1]!.answer(false);
    expect(await failed).toBeNull();
    expect(w.cache.has("b")).toBe(false);
  });
});
