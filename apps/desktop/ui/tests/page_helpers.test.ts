import { describe, expect, it } from "vitest";
import { rotateMoveDelta, rotatePageRect, totalRotation, unrotatePageRect, unturnScreenRect } from "../src/page/rotation";
import { ZOOM_STEPS, toggleFit, zoomStep } from "../src/page/zoom";
import { afterNextPaint, bandCovers, bandPlan, renderBands } from "../src/page/bands";
import { PixelsFirst, pixelsFirst } from "../src/render/pixels_first";
import { bitmapWidthFor, isRegionMode, overlayRegion, sheetWidthOf } from "../src/render/region";
import { currentByProbe, layoutPages, mountedRange, neighbourRow, visibleRange } from "../src/page/layout";
import { WheelPager, freshWheelMemory } from "../src/page/wheel_pager";
import type { WheelMemory } from "../src/page/wheel_pager";
import { BitmapCache, RegionCache, pageTextAndLinks } from "../src/render/caches";
import { planOfDocument } from "../src/session/plan";
import type { DocumentInfo } from "../src/engine/types";

describe("rotation helpers", () => {
  const rect = { x: 10, y: 20, width: 30, height: 40 };
  it("turn rectangles clockwise by quarter turns", () => {
    const cases: Array<[number, object]> = [
      [0, { x: 10, y: 20, width: 30, height: 40 }],
      [90, { x: 20, y: 100 - 10 - 30, width: 40, height: 30 }],
      [180, { x: 100 - 10 - 30, y: 200 - 20 - 40, width: 30, height: 40 }],
      [270, { x: 200 - 20 - 40, y: 10, width: 40, height: 30 }],
      [-90, { x: 200 - 20 - 40, y: 10, width: 40, height: 30 }],
    ];
    for (const [deg, expected] of cases) expect(rotatePageRect(rect, deg, 100, 200), String(deg)).toEqual(expected);
  });

  it("unturn what they turned", () => {
    for (const deg of [0, 90, 180, 270]) {
      const turned = rotatePageRect(rect, deg, 100, 200);
      const [W, H] = deg % 180 ? [200, 100] : [100, 200];
      expect(unrotatePageRect(turned, deg, W, H), String(deg)).toEqual(rect);
    }
  });

  it("turn movements without negative zeros", () => {
    expect(rotateMoveDelta(3, 0, 90)).toEqual({ dx: 0, dy: 3 });
    expect(Object.is(rotateMoveDelta(3, 0, 90).dx, 0)).toBe(true);
    expect(rotateMoveDelta(3, 4, 180)).toEqual({ dx: -3, dy: -4 });
    expect(rotateMoveDelta(3, 4, 270)).toEqual({ dx: 4, dy: -3 });
    expect(Object.is(rotateMoveDelta(0, 0, 180).dx, 0)).toBe(true);
    expect(totalRotation(270, 180)).toBe(90);
  });

  it("map a visible screen rectangle of a turned sheet onto the unturned sheet", () => {
    // Unturned sheet 100 wide, 200 high; turned by 90 it is 200 wide and 100 high.
    // The turned sheet's top-left corner is the unturned bottom-left corner.
    expect(unturnScreenRect({ x: 0, y: 0, width: 10, height: 20 }, 90, 200, 100)).toEqual({ x: 0, y: 190, width: 20, height: 10 });
    expect(unturnScreenRect({ x: 0, y: 0, width: 10, height: 20 }, 270, 200, 100)).toEqual({ x: 80, y: 0, width: 20, height: 10 });
    expect(unturnScreenRect({ x: 5, y: 5, width: 10, height: 20 }, 180, 100, 200)).toEqual({ x: 85, y: 175, width: 10, height: 20 });
  });
});

describe("zoom steps", () => {
  it("step from the number, or from the shown scale in a fit mode, and stay in the list", () => {
    const cases: Array<[Parameters<typeof zoomStep>[0], number, 1 | -1, number]> = [
      [1, 0, 1, 1.25],
      [1, 0, -1, 0.75],
      [0.25, 0, -1, 0.25],
      [50, 0, 1, 50],
      [99, 0, -1, 32],
      ["fit-page", 1.0004, 1, 1.25],
      ["fit-width", 1.1, -1, 1],
      ["fit-width", 0.1, -1, 0.25],
    ];
    for (const [zoom, scale, dir, out] of cases) expect(zoomStep(zoom, scale, dir), `${zoom} ${scale} ${dir}`).toBe(out);
    expect(ZOOM_STEPS).toHaveLength(16);
    expect([toggleFit("fit-page"), toggleFit("fit-width"), toggleFit(3)]).toEqual(["fit-width", "fit-page", "fit-page"]);
  });
});

describe("renderBands", () => {
  it("plans the fewest equal bands within the pixel bound", () => {
    const cases: Array<[number, number, number, Array<[number, number]>]> = [
      // width, height, bound -> [y, height] per band
      [1000, 1414, 16_000_000, [[0, 1414]]],
      [2000, 8000, 16_000_000, [[0, 8000]]],
      [2000, 8001, 16_000_000, [[0, 4001], [4001, 4000]]],
      [100, 10, 300, [[0, 3], [3, 2], [5, 3], [8, 2]]],
      [100, 10, 50, [[0, 1], [1, 1], [2, 1], [3, 1], [4, 1], [5, 1], [6, 1], [7, 1], [8, 1], [9, 1]]],
      [100, 0, 16_000_000, []],
      [0, 3, 16_000_000, [[0, 3]]],
    ];
    for (const [width, height, bound, expected] of cases) {
      const bands = bandPlan(width, height, bound);
      expect(bands.map((b) => [b.y, b.height]), `${width}x${height} within ${bound}`).toEqual(expected);
      for (const band of bands) expect(band.height * Math.max(1, width)).toBeLessThanOrEqual(Math.max(bound, width));
    }
  });

  it("knows when the first band covers the page, so nothing need be drawn under it", () => {
    const cases: Array<[{ width: number; height: number }, number, number, boolean]> = [
      [{ width: 675, height: 874 }, 675, 874, true],
      [{ width: 675, height: 437 }, 675, 874, false],
      // a width the back end clamped is stretched, and may leave rows uncovered
      [{ width: 600, height: 874 }, 675, 874, false],
      [{ width: 675, height: 875 }, 675, 874, true],
    ];
    for (const [band, width, height, covers] of cases) expect(bandCovers(band, width, height), `${band.width}x${band.height}`).toBe(covers);
  });

  it("asks for a page that fits in one request, whatever the page's speed", async () => {
    const asked: Array<[number, number]> = [];
    const got: number[] = [];
    expect(await renderBands(1000, 1414, async (y, h) => (asked.push([y, h]), y), (_, y) => got.push(y))).toBe(true);
    expect(asked).toEqual([[0, 1414]]);
    expect(got).toEqual([0]);
  });

  it("goes band by band above the bound, yielding between, and stops when cancelled", async () => {
    const asked: number[] = [];
    let yields = 0;
    let stop = false;
    const ok = await renderBands(
      10,
      10,
      async (y) => (asked.push(y), y),
      (_, y) => {
        if (y >= 4) stop = true;
      },
      { maxPixels: 20, передышка: async () => void yields++, бросили: () => stop },
    );
    expect(ok).toBe(false);
    expect(asked).toEqual([0, 2, 4]);
    expect(yields).toBe(3);
  });
});

describe("afterNextPaint", () => {
  const tick = () => new Promise((resolve) => setTimeout(resolve, 0));
  // Each case: whether the web view gives frames, and what resolves the wait: the task after the frame, or the deadline.
  it.each([
    { what: "a task after the next frame", frames: true },
    { what: "at the deadline where no frame comes", frames: false },
  ])("resolves $what", async ({ frames }) => {
    const queued: Array<() => void> = [];
    const holder = globalThis as { requestAnimationFrame?: (step: () => void) => number };
    const before = holder.requestAnimationFrame;
    holder.requestAnimationFrame = (step) => (frames ? queued.push(step) : 0);
    try {
      let done = false;
      const waiting = afterNextPaint(frames ? 60_000 : 30).then(() => (done = true));
      await tick();
      expect(done).toBe(false);
      if (frames) {
        queued.splice(0).forEach((step) => step());
        await Promise.resolve();
        await Promise.resolve();
        // Not in the frame itself: after it, once it is painted.
        expect(done).toBe(false);
      }
      await waiting;
      expect(done).toBe(true);
    } finally {
      holder.requestAnimationFrame = before;
    }
  });
});

describe("pixels first", () => {
  it("holds text jobs while a bitmap run goes and lets them go when the last run ends", async () => {
    const gate = new PixelsFirst();
    const order: string[] = [];
    const endA = gate.begin();
    const endB = gate.begin();
    const text = gate.after(async () => void order.push("text"));
    await Promise.resolve();
    endA();
    endA(); // a second end of one run does not free the gate
    await Promise.resolve();
    expect(order).toEqual([]);
    expect(gate.busy).toBe(true);
    order.push("pixels");
    endB();
    await text;
    expect(order).toEqual(["pixels", "text"]);
    expect(gate.busy).toBe(false);
    await gate.after(async () => void order.push("at once"));
    expect(order).toEqual(["pixels", "text", "at once"]);
  });
});

describe("pixels first, rested", () => {
  it("waits until no run has gone for the rest, counted again from a run ended meanwhile", async () => {
    let now = 0;
    const gate = new PixelsFirst(() => now);
    const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
    expect(gate.rested(100)).toBe(true);
    const end = gate.begin();
    expect(gate.rested(100)).toBe(false);
    now = 1000;
    end();
    const cases: Array<[number, boolean]> = [[1000, false], [1099, false], [1100, true], [5000, true]];
    for (const [at, rested] of cases) {
      now = at;
      expect(gate.rested(100), String(at)).toBe(rested);
    }
    now = 1000;
    gate.begin()();
    let quiet = false;
    const waiting = gate.quiet(20).then(() => void (quiet = true));
    await sleep(5);
    now = 1010;
    gate.begin()();
    now = 1025;
    await sleep(30);
    expect(quiet).toBe(false);
    now = 1030;
    await waiting;
    expect(quiet).toBe(true);
  });
});

describe("pixels first, freed at the end of a commit", () => {
  it("holds a waiter again when a run begins before it resumes", async () => {
    const gate = new PixelsFirst();
    const leaving = gate.begin();
    let freed = false;
    const waiting = gate.free().then(() => void (freed = true));
    leaving();
    const coming = gate.begin();
    for (let i = 0; i < 5; i++) await Promise.resolve();
    expect(freed).toBe(false);
    coming();
    await waiting;
    expect(freed).toBe(true);
    await gate.free();
  });
});

describe("bitmap sizes and the sharp region", () => {
  it("snaps whole bitmaps to width steps and switches to a base bitmap above 2000 px", () => {
    const cases: Array<[number, number, boolean]> = [
      [120, 300, false], [300, 300, false], [301, 450, false], [1999, 2000, false], [2000, 2000, false],
      [2001, 1100, true], [50_000, 1100, true],
    ];
    for (const [sheet, width, region] of cases) {
      expect(bitmapWidthFor(sheet), String(sheet)).toBe(width);
      expect(isRegionMode(sheet), String(sheet)).toBe(region);
    }
  });

  it("measures a turned page's sheet before the turn, so it too goes the region road at high zoom", () => {
    // A4 at zoom 8 turned by 90: the item is 842 × 8 wide on screen, the unturned sheet 595 × 8.
    const item = { width: 842 * 8, height: 595 * 8 };
    expect(sheetWidthOf(item, 90)).toBe(4760);
    expect(isRegionMode(sheetWidthOf(item, 90))).toBe(true);
    expect(sheetWidthOf({ width: 50, height: 10 }, 0)).toBe(120);
    expect(sheetWidthOf({ width: 1e9, height: 10 }, 0)).toBe(120_000);
  });

  it("asks first for what shows at a width, grows the visible part once it moves on, keeps a region that still covers it, and refuses oversized ones", () => {
    const base = { paperWidth: 1000, paperHeight: 2000, sheetWidth: 4000, current: null };
    const first = overlayRegion({ ...base, visible: { x: 100, y: 100, width: 100, height: 100 } });
    expect(first).toEqual({ sheetWidth: 4000, x: 400, y: 400, width: 400, height: 400 });
    // A region of another width is no help: the first at this width is again exactly what shows.
    const elsewhere = { sheetWidth: 2000, x: 0, y: 0, width: 2000, height: 4000 };
    expect(overlayRegion({ ...base, current: elsewhere, visible: { x: 100, y: 100, width: 100, height: 100 } })).toEqual(first);
    const grown = overlayRegion({ ...base, current: first, visible: { x: 100, y: 150, width: 100, height: 100 } });
    expect(grown).toEqual({ sheetWidth: 4000, x: 260, y: 460, width: 680, height: 680 });
    expect(overlayRegion({ ...base, current: grown, visible: { x: 110, y: 160, width: 100, height: 100 } })).toBe(grown);
    expect(overlayRegion({ ...base, current: grown, visible: { x: 0, y: 0, width: 0, height: 10 } })).toBe(grown);
    expect(overlayRegion({ ...base, maxPixels: 1000, visible: { x: 0, y: 0, width: 100, height: 100 } })).toBeNull();
    const exact = overlayRegion({ ...base, current: grown, maxPixels: 200_000, visible: { x: 0, y: 0, width: 100, height: 100 } });
    expect(exact).toEqual({ sheetWidth: 4000, x: 0, y: 0, width: 400, height: 400 });
  });
});

describe("page layout", () => {
  const docs = new Map<number, DocumentInfo>([
    [1, { label: "a.pdf", byteLen: 1, pageCount: 3, pages: [0, 1, 2].map((index) => ({ index, widthPt: 600, heightPt: 800, rotationDeg: 0 })) }],
  ]);
  const plan = planOfDocument(1, 3);

  it("fits pages, stacks them with gaps and keeps a minimum width", () => {
    const fit = layoutPages(plan, docs, "fit-width", { width: 648, height: 500 }, "continuous", 0);
    expect(fit.items[0]!.width).toBe(600);
    expect(fit.items.map((i) => i.top)).toEqual([24, 24 + 800 + 24, 24 + 2 * 824]);
    expect(fit.total).toBe(24 + 3 * 824);
    const narrow = layoutPages(plan, docs, "fit-page", { width: 100, height: 2000 }, "continuous", 0);
    expect(narrow.items[0]!.width).toBeCloseTo(60);
    const turned = layoutPages([{ ...plan[0]!, rotationDeg: 90 }], docs, 1, { width: 10, height: 10 }, "continuous", 0);
    expect([turned.items[0]!.width, turned.items[0]!.height]).toEqual([800, 600]);
  });

  it("pairs pages in the two-page layout, the last odd page alone on the right", () => {
    const two = layoutPages(plan, docs, 1, { width: 2000, height: 1000 }, "two", 0);
    expect(two.items.map((i) => [i.top, i.side])).toEqual([[24, 1], [24, -1], [848, 1]]);
    expect(two.total).toBe(848 + 824);
  });

  it("shows only the current page in the single layout", () => {
    const single = layoutPages(plan, docs, 1, { width: 1000, height: 1000 }, "single", 2);
    expect(single.items[2]!.top).toBe(24);
    expect(single.total).toBe(848);
    expect(mountedRange(single, 0, 1000, "single", 2)).toEqual([2, 2]);
  });

  it("finds the mounted pages meeting the viewport itself", () => {
    // At 100 % the pages are 800 px tall below 24 px gaps: they start at 24, 848, 1672 and 2496.
    const fit = layoutPages(planOfDocument(1, 4), docs, 1, { width: 1000, height: 400 }, "continuous", 0);
    const cases: Array<[string, number, number, number, number, [number, number]]> = [
      ["the first page alone", 0, 400, 0, 3, [0, 0]],
      ["across a gap", 700, 400, 0, 3, [0, 1]],
      ["only inside the mounted range", 700, 400, 1, 3, [1, 1]],
      ["in a gap alone: none", 826, 20, 0, 3, [0, -1]],
      ["a tall view over three", 800, 1900, 0, 3, [0, 3]],
    ];
    for (const [name, top, height, first, last, expected] of cases) expect(visibleRange(fit, top, height, first, last), name).toEqual(expected);
  });

  it("mounts pages near the viewport, follows the probe line and finds neighbouring rows", () => {
    const fit = layoutPages(planOfDocument(1, 3), docs, 1, { width: 1000, height: 400 }, "continuous", 0);
    expect(mountedRange(fit, 0, 400, "continuous", 0)).toEqual([0, 0]);
    expect(mountedRange(fit, 100, 400, "continuous", 0)).toEqual([0, 1]);
    expect(currentByProbe(fit, 0, 400)).toBe(0);
    expect(currentByProbe(fit, 900, 400)).toBe(1);
    expect(currentByProbe(fit, 99_999, 400)).toBe(2);
    const two = layoutPages(plan, docs, 1, { width: 2000, height: 1000 }, "two", 0);
    expect(neighbourRow(two, 0, 1, "two")).toBe(2);
    expect(neighbourRow(two, 2, -1, "two")).toBe(0);
    expect(neighbourRow(two, 1, -1, "two")).toBe(1);
  });
});

describe("WheelPager", () => {
  const wheel = (deltaY: number, extra: Partial<{ deltaX: number; deltaMode: number; shiftKey: boolean }> = {}) => ({
    deltaX: 0, deltaMode: 0, shiftKey: false, deltaY, ...extra,
  });

  it("pages forward on the fourth small event, and at once on a big one after quiet", () => {
    let memory: WheelMemory = freshWheelMemory();
    const kinds: string[] = [];
    for (let i = 0; i < 4; i++) {
      const d = WheelPager(wheel(10), 500, 800, 1000 + i * 10, memory);
      kinds.push(d.вид);
      memory = d.память;
    }
    expect(kinds).toEqual(["ждём", "ждём", "ждём", "шаг"]);
    const swallowed = WheelPager(wheel(30), 500, 800, 1100, memory);
    expect(swallowed.вид).toBe("ждём");
    expect(swallowed.память.накоплено).toBe(0);
    const big = WheelPager(wheel(-45), 500, 800, 1300, swallowed.память);
    expect([big.вид, big.вниз]).toEqual(["шаг", false]);
  });

  it("lets Shift, horizontal wheels and tall pages scroll", () => {
    const m = freshWheelMemory();
    expect(WheelPager(wheel(100, { shiftKey: true }), 500, 800, 0, m).вид).toBe("мимо");
    expect(WheelPager(wheel(10, { deltaX: 20 }), 500, 800, 0, m).вид).toBe("мимо");
    expect(WheelPager(wheel(100), 900, 800, 0, m).вид).toBe("мимо");
    expect(WheelPager(wheel(3, { deltaMode: 1 }), 500, 800, 0, m).вид).toBe("шаг");
  });
});

describe("caches", () => {
  const bmp = (width: number, height: number, closed: string[], name: string) => ({ width, height, close: () => closed.push(name) });

  it("bounds whole bitmaps by pixels, closing what goes, and finds the nearest width", () => {
    const closed: string[] = [];
    const cache = new BitmapCache(100);
    cache.put("1:0:0@10", bmp(10, 5, closed, "a"));
    cache.put("1:0:0@20", bmp(10, 5, closed, "b"));
    cache.get("1:0:0@10");
    cache.put("1:0:0@30", bmp(10, 5, closed, "c"));
    expect(closed).toEqual(["b"]);
    expect(cache.nearest("1:0:0", 25)).toBe(cache.get("1:0:0@30"));
    expect(cache.nearest("1:0:0", 40)).toBe(cache.get("1:0:0@30"));
    expect(cache.nearest("1:0:1", 40)).toBeNull();
    cache.put("1:0:0@30", bmp(1, 1, closed, "d"));
    expect(closed).toEqual(["b", "c"]);
    cache.dropSource(1);
    expect(cache.size).toBe(0);
  });

  type CacheStep = ["put", string, number] | ["keep", "a" | "b", string[] | null];
  it.each<{ name: string; max: number; spare: number; steps: CacheStep[]; left: string[] }>([
    {
      name: "with nothing kept, holds only the spare pixels, oldest going first",
      max: 100,
      spare: 20,
      steps: [["put", "1:0:0@10", 10], ["put", "1:1:0@10", 10], ["put", "1:2:0@10", 10]],
      left: ["1:1:0@10", "1:2:0@10"],
    },
    {
      name: "holds the kept pages beyond the spare pixels, the others not",
      max: 100,
      spare: 15,
      steps: [["keep", "a", ["1:0:0"]], ["put", "1:0:0@10", 10], ["put", "1:1:0@10", 10], ["put", "1:2:0@10", 10], ["put", "1:3:0@10", 10]],
      left: ["1:0:0@10", "1:3:0@10"],
    },
    {
      name: "holds every width of a kept page",
      max: 100,
      spare: 0,
      steps: [["keep", "a", ["1:0:0"]], ["put", "1:0:0@10", 10], ["put", "1:0:0@20", 10], ["put", "1:0:0@30", 10]],
      left: ["1:0:0@10", "1:0:0@20", "1:0:0@30"],
    },
    {
      name: "lets a kept page go beyond the limit, the pages not kept first",
      max: 25,
      spare: 100,
      steps: [["keep", "a", ["1:0:0", "1:1:0"]], ["put", "1:2:0@10", 10], ["put", "1:0:0@10", 10], ["put", "1:1:0@10", 10], ["put", "1:3:0@10", 10]],
      left: ["1:1:0@10", "1:3:0@10"],
    },
    {
      name: "holds the newest bitmap even alone beyond every bound",
      max: 5,
      spare: 0,
      steps: [["put", "1:0:0@10", 10]],
      left: ["1:0:0@10"],
    },
    {
      name: "lets go of a page once no longer kept",
      max: 100,
      spare: 0,
      steps: [["keep", "a", ["1:0:0", "1:1:0"]], ["put", "1:0:0@10", 10], ["put", "1:1:0@10", 10], ["keep", "a", ["1:1:0"]]],
      left: ["1:1:0@10"],
    },
    {
      name: "keeps what any owner keeps, and an owner gone keeps nothing",
      max: 100,
      spare: 0,
      steps: [["keep", "a", ["1:0:0"]], ["keep", "b", ["1:1:0"]], ["put", "1:1:0@10", 10], ["put", "1:0:0@10", 10], ["put", "1:1:0@20", 10], ["keep", "b", null]],
      left: ["1:0:0@10", "1:1:0@20"],
    },
    {
      name: "drops a replaced bitmap of the same key",
      max: 100,
      spare: 100,
      steps: [["put", "1:0:0@10", 10], ["put", "1:0:0@10", 20]],
      left: ["1:0:0@10"],
    },
  ])("a whole-page cache $name", ({ max, spare, steps, left }) => {
    const closed: string[] = [];
    const cache = new BitmapCache(max, spare);
    const owners = { a: {}, b: {} };
    const made: Array<{ key: string; name: string }> = [];
    for (const step of steps) {
      if (step[0] === "keep") cache.keep(owners[step[1]], step[2]);
      else {
        const name = `${step[1]}#${made.length}`;
        made.push({ key: step[1], name });
        cache.put(step[1], bmp(step[2], 1, closed, name));
      }
    }
    const held = made.filter((m) => !closed.includes(m.name));
    // What is held is closed by nothing, what went was closed once, and the cache answers what it holds.
    expect(held.map((m) => m.key)).toEqual(left);
    expect(new Set(closed).size).toBe(closed.length);
    expect(cache.size).toBe(left.length);
    for (const key of left) expect(cache.has(key), key).toBe(true);
  });

  it("serves a region from an entry that contains it and drops the oldest beyond the limit", () => {
    const closed: string[] = [];
    const regions = new RegionCache(150);
    regions.положить({ sheetWidth: 4000, x: 0, y: 0, width: 100, height: 100, bitmap: bmp(10, 10, closed, "a") });
    regions.положить({ sheetWidth: 4000, x: 200, y: 0, width: 100, height: 100, bitmap: bmp(10, 10, closed, "b") });
    expect(closed).toEqual(["a"]);
    expect(regions.взять({ sheetWidth: 4000, x: 210, y: 10, width: 10, height: 10 })?.x).toBe(200);
    expect(regions.взять({ sheetWidth: 3000, x: 210, y: 10, width: 10, height: 10 })).toBeNull();
    expect(regions.пикселей()).toBe(100);
  });

  it("keys text by revision, shares requests in flight and does not cache failures", async () => {
    let calls = 0;
    let fail = true;
    const handle = {
      pageText: async () => {
        calls++;
        if (fail) throw new Error("nope");
        return [{ x: 0, y: 0, width: 1, height: 1, text: "One" }];
      },
      pageLinks: async () => [],
    };
    expect(await pageTextAndLinks(handle, 77, 0, 0)).toEqual({ runs: [], links: [] });
    fail = false;
    const [a, b] = await Promise.all([pageTextAndLinks(handle, 77, 0, 0), pageTextAndLinks(handle, 77, 0, 0)]);
    expect(a).toBe(b);
    expect(calls).toBe(2);
    await pageTextAndLinks(handle, 77, 0, 0);
    expect(calls).toBe(2);
    await pageTextAndLinks(handle, 77, 0, 5);
    expect(calls).toBe(3);
  });

  it("withdraws text that no view wants any more: unsent while the pixels go first, aborted once asked", async () => {
    const asked: Array<{ page: number; signal?: AbortSignal }> = [];
    const handle = {
      pageText: async (page: number, signal?: AbortSignal) => {
        asked.push({ page, signal });
        return [{ x: 0, y: 0, width: 1, height: 1, text: `p${page}` }];
      },
      pageLinks: async () => [],
    };
    // Two views wait for page 1 behind a bitmap run; both leave: nothing is sent, nothing cached.
    const run = pixelsFirst.begin();
    const [a, b] = [new AbortController(), new AbortController()];
    const left = [pageTextAndLinks(handle, 78, 1, 0, a.signal), pageTextAndLinks(handle, 78, 1, 0, b.signal)];
    // Page 2: one view leaves, the other stays; the request goes and is kept.
    const [c, d] = [new AbortController(), new AbortController()];
    const kept = [pageTextAndLinks(handle, 78, 2, 0, c.signal), pageTextAndLinks(handle, 78, 2, 0, d.signal)];
    a.abort();
    b.abort();
    c.abort();
    run();
    expect(await Promise.all(left)).toEqual([{ runs: [], links: [] }, { runs: [], links: [] }]);
    expect((await kept[1])!.runs.map((r) => r.text)).toEqual(["p2"]);
    expect(asked.map((q) => q.page)).toEqual([2]);
    // A view that comes back after all left asks again.
    expect((await pageTextAndLinks(handle, 78, 1, 0)).runs.map((r) => r.text)).toEqual(["p1"]);
    // Once sent, the last view leaving aborts the request itself.
    const e = new AbortController();
    void pageTextAndLinks(handle, 78, 3, 0, e.signal);
    await new Promise((resolve) => setTimeout(resolve, 0));
    const sent = asked.find((q) => q.page === 3)!;
    expect(sent.signal?.aborted).toBe(false);
    e.abort();
    expect(sent.signal?.aborted).toBe(true);
  });
});
