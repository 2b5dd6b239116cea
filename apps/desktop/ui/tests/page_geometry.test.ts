import { describe, expect, it } from "vitest";
import { pageBitmapPlan } from "../src/page/bitmap_plan";
import { layoutPages } from "../src/page/layout";
import {
  anchorScroll,
  canvasWidth,
  hitScrollTarget,
  markBox,
  middleAnchor,
  pageScrollTarget,
  scrollLanded,
  sheetFraction,
  sheetLeft,
  unrotatedSize,
  visiblePart,
} from "../src/page/page_geometry";
import { ctrlWheel, pinchStep } from "../src/page/zoom_gestures";
import { planOfDocument } from "../src/session/plan";
import type { DocumentInfo } from "../src/engine/types";

describe("what a page view renders", () => {
  it("renders modest sheets whole at a width step and large ones as a base bitmap under a sharp region", () => {
    const cases: Array<[string, { width: number; height: number }, number, object]> = [
      ["A4 at 100 %", { width: 595, height: 842 }, 0, { regionMode: false, width: 675, height: 955, sheetWidth: 595 }],
      ["A4 at 300 %", { width: 1785, height: 2526 }, 0, { regionMode: false, width: 2000, height: 2830 }],
      ["A4 at 800 %", { width: 4760, height: 6736 }, 0, { regionMode: true, width: 1100, height: 1557, sheetWidth: 4760 }],
      // The turned page's sheet is measured before the turn and takes the region road like any other.
      ["A4 turned 90° at 800 %", { width: 6736, height: 4760 }, 90, { regionMode: true, width: 1100, height: 1557, sheetWidth: 4760, paperWidth: 4760, paperHeight: 6736 }],
      ["A4 turned 270° at 300 %", { width: 2526, height: 1785 }, 270, { regionMode: false, width: 2000, height: 2830, extraDeg: 270 }],
    ];
    for (const [name, item, extra, expected] of cases) expect(pageBitmapPlan(item, extra), name).toMatchObject(expected);
  });

  it("never plans one huge bitmap: a turned page at high zoom stays within the base size, a long strip too", () => {
    for (const extra of [0, 90, 180, 270]) {
      const item = extra % 180 ? { width: 842 * 50, height: 595 * 50 } : { width: 595 * 50, height: 842 * 50 };
      const plan = pageBitmapPlan(item, extra);
      expect(plan.regionMode, String(extra)).toBe(true);
      expect(plan.width * plan.height, String(extra)).toBeLessThanOrEqual(4_000_000);
    }
    // 1000 px wide but 40 times as tall: a whole bitmap would hold 40 million pixels.
    const strip = pageBitmapPlan({ width: 1000, height: 40_000 }, 0);
    expect(strip.regionMode).toBe(true);
    expect(strip.width * strip.height).toBeLessThanOrEqual(4_000_000);
    expect(strip.height / strip.width).toBeCloseTo(40, 0);
  });
});

describe("position maps of the column", () => {
  const docs = new Map<number, DocumentInfo>([
    [1, { label: "a.pdf", byteLen: 1, pageCount: 3, pages: [0, 1, 2].map((index) => ({ index, widthPt: 600, heightPt: 800, rotationDeg: 0 })) }],
  ]);

  it("places sheets centred, shifted sideways in the two-page layout, in a canvas wide enough for them", () => {
    const one = layoutPages(planOfDocument(1, 3), docs, 2, { width: 800, height: 600 }, "continuous", 0);
    expect(canvasWidth(one, 800)).toBe(1248);
    expect(sheetLeft(1248, one.items[0]!)).toBe(24);
    const two = layoutPages(planOfDocument(1, 3), docs, 1, { width: 2000, height: 600 }, "two", 0);
    expect(canvasWidth(two, 2000)).toBe(2000);
    // first of the pair right of the centre line, second left of it
    expect(sheetLeft(2000, two.items[0]!)).toBe(1012);
    expect(sheetLeft(2000, two.items[1]!)).toBe(388);
    expect(sheetLeft(2000, two.items[2]!)).toBe(1012);
  });

  it("turns pointer positions into page fractions from the bottom, clamped", () => {
    const sheet = { left: 100, top: 50, width: 200, height: 400 };
    expect(sheetFraction(150, 150, sheet)).toEqual({ x: 0.25, y: 0.75 });
    expect(sheetFraction(0, 1000, sheet)).toEqual({ x: 0, y: 0 });
    expect(sheetFraction(500, 0, sheet)).toEqual({ x: 1, y: 1 });
  });

  it("finds the visible part of a sheet in the column", () => {
    const column = { left: 0, top: 0, width: 800, height: 600 };
    expect(visiblePart({ left: -100, top: -500, width: 1000, height: 2000 }, column)).toEqual({ x: 100, y: 500, width: 800, height: 600 });
    expect(visiblePart({ left: 100, top: 700, width: 100, height: 100 }, column)).toMatchObject({ width: 100, height: 0 });
  });

  it("places search hits on turned pages where the page shows them", () => {
    // A 100 × 200 pt page shown at 2 px per point; a hit at the unturned page's top-left corner.
    const hit = { x: 0, y: 190, width: 20, height: 10 };
    const upright = { unturnedWidthPt: 100, unturnedHeightPt: 200, shownWidthPt: 100, shownHeightPt: 200, width: 200, height: 400 };
    expect(markBox(hit, { ...upright, rotationDeg: 0 })).toEqual({ left: 0, top: 0, width: 40, height: 20 });
    const turned = { ...upright, shownWidthPt: 200, shownHeightPt: 100, width: 400, height: 200 };
    // turned clockwise, the top-left corner goes to the top-right
    expect(markBox(hit, { ...turned, rotationDeg: 90 })).toEqual({ left: 380, top: 0, width: 20, height: 40 });
    expect(markBox(hit, { ...upright, rotationDeg: 180 })).toEqual({ left: 160, top: 380, width: 40, height: 20 });
    expect(markBox(hit, { ...turned, rotationDeg: 270 })).toEqual({ left: 0, top: 160, width: 20, height: 40 });
  });

  it("scrolls to a page 24 px above it, to a hit only when it is not well inside the viewport", () => {
    expect(pageScrollTarget({ top: 10 })).toBe(0);
    expect(pageScrollTarget({ top: 1000 })).toBe(976);
    expect(scrollLanded(975, 976, 5000)).toBe(true);
    expect(scrollLanded(900, 976, 5000)).toBe(false);
    expect(scrollLanded(900, 976, 901)).toBe(true);
    expect(hitScrollTarget(500, 0, 600)).toBeNull();
    expect(hitScrollTarget(595, 0, 600)).toBe(395);
    expect(hitScrollTarget(5, 0, 600)).toBe(0);
  });

  it("brings the point under the pointer back after a zoom", () => {
    const layout = layoutPages(planOfDocument(1, 3), docs, 2, { width: 800, height: 600 }, "continuous", 0);
    const item = layout.items[1]!;
    const anchor = { index: 1, source: 1, pageIndex: 1, fx: 0.5, fy: 0.25, px: 400, py: 300, zoom: 1, time: 0 };
    const width = canvasWidth(layout, 800);
    const to = anchorScroll(anchor, item, width);
    expect(to.top).toBe(item.top + 400 - 300);
    expect(to.left).toBe(sheetLeft(width, item) + 600 - 400);
  });

  it("keeps the point at the view's middle through a zoom by keys, also between pages and at the column's end", () => {
    const plan = planOfDocument(1, 3);
    const view = { width: 800, height: 600 };
    const cases: Array<[string, { top: number; left: number }, number, number]> = [
      ["inside page 2", { top: 1200, left: 0 }, 1, 2],
      ["zooming out", { top: 1200, left: 0 }, 1, 0.5],
      ["wide page, scrolled sideways", { top: 300, left: 200 }, 2, 3],
    ];
    for (const [name, scroll, from, to] of cases) {
      const before = layoutPages(plan, docs, from, view, "continuous", 0);
      const after = layoutPages(plan, docs, to, view, "continuous", 0);
      const anchor = middleAnchor(before, canvasWidth(before, 800), scroll, view, plan, from, 0)!;
      const item = after.items[anchor.index]!;
      const next = anchorScroll(anchor, item, canvasWidth(after, 800));
      // The same point of the same sheet lies at the middle again (unless the column's start stops it).
      const y = next.top + 300 - item.top;
      expect(y / item.height, name).toBeCloseTo(anchor.fy, 5);
      if (next.left > 0) expect((next.left + 400 - sheetLeft(canvasWidth(after, 800), item)) / item.width, name).toBeCloseTo(anchor.fx, 5);
    }
    expect(middleAnchor({ items: [], total: 0 }, 800, { top: 0, left: 0 }, view, [], 1, 0)).toBeNull();
  });

  it("knows the unrotated size of a page its own rotation turns", () => {
    expect(unrotatedSize({ index: 0, widthPt: 842, heightPt: 595, rotationDeg: 90 })).toEqual({ width: 595, height: 842 });
    expect(unrotatedSize(undefined)).toEqual({ width: 595, height: 842 });
  });
});

describe("zoom gestures", () => {
  it("steps on every second Ctrl+wheel event of 20, larger for an upward wheel", () => {
    let sum = 0;
    const steps: number[] = [];
    for (const delta of [-20, -20, -20, -20, 20, 20, 5]) {
      const r = ctrlWheel(sum, delta);
      sum = r.sum;
      steps.push(r.step);
    }
    expect(steps).toEqual([0, 1, 0, 1, 0, -1, 0]);
    expect(ctrlWheel(0, Number.NaN)).toEqual({ sum: 0, step: 0 });
  });

  it("steps a pinch beyond 1.2 or below 0.83 of its base, which then moves", () => {
    expect(pinchStep(100, 119)).toEqual({ base: 100, step: 0 });
    expect(pinchStep(100, 121)).toEqual({ base: 121, step: 1 });
    expect(pinchStep(100, 82)).toEqual({ base: 82, step: -1 });
    expect(pinchStep(0, 50)).toEqual({ base: 50, step: 0 });
  });
});
