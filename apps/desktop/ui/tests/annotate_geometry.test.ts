import { describe, expect, it } from "vitest";
import { ERASER_RADIUS, eraseDrawings, segmentDistance } from "../src/annotate/eraser";
import { calloutArrow, calloutBox, calloutTextHeight, markupRect, movedDrawing, resizedCallout, rewidened, сРосчерком } from "../src/annotate/placed_geometry";
import type { ShapeSpec } from "../src/annotate/shapes";
import { constrainedTo, ellipseSegments, shapeStrokes, shapeTooSmall } from "../src/annotate/shapes";
import { simplifyStroke, smoothStroke, straightLine, strokeTolerance } from "../src/annotate/strokes";
import type { Callout, Drawing, Point } from "../src/session/records";

const A4 = { width: 595, height: 842 };
const paper = { width: 595, height: 842 }; // 1 px per point
const RED: [number, number, number] = [214, 40, 32];
const angleOf = (from: Point, to: Point, sheet = A4) =>
  (Math.atan2((to.y - from.y) * sheet.height, (to.x - from.x) * sheet.width) * 180) / Math.PI;

describe("markup bands", () => {
  it("gives thin bands for underline, squiggly and strike, the whole box otherwise, nothing when tiny", () => {
    const drag = { left: 100, top: 200, width: 150, height: 20 };
    const t = 2.2 / 842;
    const bottom = 1 - (200 + 20) / 842;
    const cases: Array<[string, number, number]> = [
      ["underline", bottom, t],
      ["squiggly", bottom, t],
      ["strike", 1 - (200 + 10) / 842 - t / 2, t],
      ["highlight", bottom, 20 / 842],
      ["cover", bottom, 20 / 842],
    ];
    for (const [tool, y, height] of cases) {
      const r = markupRect(tool, drag, paper, 842)!;
      expect(r.x, tool).toBeCloseTo(100 / 595);
      expect(r.width, tool).toBeCloseTo(150 / 595);
      expect(r.y, tool).toBeCloseTo(y);
      expect(r.height, tool).toBeCloseTo(height);
    }
    expect(markupRect("highlight", { left: 0, top: 0, width: 3, height: 30 }, paper, 842)).not.toBeNull();
    expect(markupRect("highlight", { left: 0, top: 0, width: 3, height: 3 }, paper, 842)).toBeNull();
  });
});

describe("strokes", () => {
  it("smooths inner points, keeps the ends and leaves short strokes alone", () => {
    const zig = [{ x: 0, y: 0 }, { x: 0.1, y: 0.1 }, { x: 0.2, y: 0 }];
    expect(smoothStroke(zig.slice(0, 2), 2)).toEqual(zig.slice(0, 2));
    expect(smoothStroke(zig, 0)).toEqual(zig);
    const once = smoothStroke(zig, 1);
    // three-point average, then corner cutting: 2 ends + 2 per segment
    expect(once).toHaveLength(6);
    expect(once[0]).toEqual(zig[0]);
    expect(once[5]).toEqual(zig[2]);
    expect(Math.max(...once.map((p) => p.y))).toBeLessThan(0.1 / 3 + 1e-9);
  });

  it("simplifies collinear points away and keeps corners", () => {
    const line = Array.from({ length: 11 }, (_, i) => ({ x: i / 10, y: 0.5 }));
    expect(simplifyStroke(line, 0.0008)).toEqual([line[0], line[10]]);
    const corner = [{ x: 0, y: 0 }, { x: 0.25, y: 0.2501 }, { x: 0.5, y: 0.5 }, { x: 0.75, y: 0.25 }, { x: 1, y: 0 }];
    expect(simplifyStroke(corner, 0.0008)).toEqual([corner[0], corner[2], corner[4]]);
    // out along a line and back short of the start: the far end lies on the end points' line, yet is kept
    const back = [{ x: 0.1, y: 0.5 }, { x: 0.5, y: 0.5 }, { x: 0.9, y: 0.5 }, { x: 0.6, y: 0.5 }, { x: 0.3, y: 0.5 }];
    expect(simplifyStroke(back, 0.0008)).toEqual([back[0], back[2], back[4]]);
    const overshoot = [{ x: 0.2, y: 0.2 }, { x: 0.1, y: 0.1 }, { x: 0.5, y: 0.5 }, { x: 0.8, y: 0.8 }];
    expect(simplifyStroke(overshoot, 0.0008)).toEqual([overshoot[0], overshoot[1], overshoot[3]]);
    expect(strokeTolerance({ width: 600, height: 800 })).toBeCloseTo(0.3 / 800);
    expect(strokeTolerance({ width: 100, height: 100 })).toBe(0.0008);
    expect(strokeTolerance({ width: 0, height: 0 })).toBe(0.0008);
  });

  it("snaps a line to 15° on the sheet and keeps its length", () => {
    const from = { x: 0.2, y: 0.2 };
    const at47 = { x: from.x + (100 * Math.cos((47 * Math.PI) / 180)) / 595, y: from.y + (100 * Math.sin((47 * Math.PI) / 180)) / 842 };
    const snapped = straightLine(from, at47, A4);
    expect(angleOf(from, snapped)).toBeCloseTo(45);
    expect(Math.hypot((snapped.x - from.x) * 595, (snapped.y - from.y) * 842)).toBeCloseTo(100);
    expect(straightLine(from, from, A4)).toEqual(from);
    const at8 = { x: 0.5, y: 0.2 + 0.01 };
    expect(angleOf(from, straightLine(from, at8, A4))).toBeCloseTo(0);
  });
});

describe("shapes", () => {
  const spec = (kind: ShapeSpec["kind"], to: Point, from: Point = { x: 0.5, y: 0.5 }): ShapeSpec => ({ kind, from, to, sheet: A4 });

  it("constrains with Shift: ellipse to a circle, a 47° line to 45°", () => {
    const circle = constrainedTo(spec("ellipse", { x: 0.6, y: 0.45 }));
    expect(Math.abs(circle.x - 0.5) * 595).toBeCloseTo(Math.abs(circle.y - 0.5) * 842);
    expect(circle.x).toBeGreaterThan(0.5);
    expect(circle.y).toBeLessThan(0.5);
    const to47 = { x: 0.5 + (80 * Math.cos((47 * Math.PI) / 180)) / 595, y: 0.5 + (80 * Math.sin((47 * Math.PI) / 180)) / 842 };
    expect(angleOf({ x: 0.5, y: 0.5 }, constrainedTo(spec("line", to47)))).toBeCloseTo(45);
    // a zero extent counts as positive
    const flat = constrainedTo(spec("rect", { x: 0.6, y: 0.5 }));
    expect(flat.y).toBeGreaterThan(0.5);
  });

  it("draws arrow heads of max(9, 3 × width) points at ±0.45 rad and none for a tiny shaft", () => {
    const cases: Array<[number, number]> = [
      [1.5, 9],
      [5, 15],
    ];
    for (const [width, head] of cases) {
      const { strokes, closed } = shapeStrokes(spec("arrow", { x: 0.8, y: 0.5 }), width);
      expect(closed).toBe(false);
      const [left, tip, right] = strokes[1]!;
      for (const barb of [left!, right!]) {
        expect(Math.hypot((tip!.x - barb.x) * 595, (tip!.y - barb.y) * 842), String(width)).toBeCloseTo(head);
        expect(Math.abs(Math.atan2((tip!.y - barb.y) * 842, (tip!.x - barb.x) * 595))).toBeCloseTo(0.45);
      }
    }
    expect(shapeStrokes(spec("arrow", { x: 0.5 + 0.5 / 595, y: 0.5 }), 2).strokes).toHaveLength(1);
  });

  it("gives rectangles four closed corners and ellipses enough segments", () => {
    const rect = shapeStrokes(spec("rect", { x: 0.7, y: 0.6 }), 2);
    expect(rect).toEqual({
      strokes: [[{ x: 0.5, y: 0.5 }, { x: 0.7, y: 0.5 }, { x: 0.7, y: 0.6 }, { x: 0.5, y: 0.6 }]],
      closed: true,
    });
    const cases: Array<[number, number]> = [
      [0.1, 24],
      [10, 24],
      [100, 48],
      [100000, 256],
    ];
    for (const [r, n] of cases) expect(ellipseSegments(r), String(r)).toBe(n);
    expect(ellipseSegments(100) % 4).toBe(0);
    expect(shapeStrokes(spec("ellipse", { x: 0.7, y: 0.6 }), 2).strokes[0]!.length % 4).toBe(0);
    expect(shapeTooSmall(spec("line", { x: 0.5 + 3 / 595, y: 0.5 }), paper)).toBe(true);
    expect(shapeTooSmall(spec("rect", { x: 0.7, y: 0.5 + 3 / 842 }), paper)).toBe(true);
    expect(shapeTooSmall(spec("rect", { x: 0.7, y: 0.6 }), paper)).toBe(false);
  });

  it("widens a shape by drawing it again (the arrow head follows)", () => {
    const shape = spec("arrow", { x: 0.8, y: 0.5 });
    const drawing: Drawing = { page: 0, color: RED, width: 1.5, ...shapeStrokes(shape, 1.5), shape: { ...shape } };
    const wide = rewidened(drawing, 5);
    const [barb, tip] = wide.strokes[1]!;
    expect(Math.hypot((tip!.x - barb!.x) * 595, (tip!.y - barb!.y) * 842)).toBeCloseTo(15);
    expect(wide.width).toBe(5);
  });
});

describe("drawings", () => {
  const style = { id: "n", page: 0, color: RED, width: 1.8, opacity: 1 };
  const stroke = [{ x: 0.1, y: 0.1 }, { x: 0.2, y: 0.2 }];

  it("merges a stroke into the last drawing only when everything matches", () => {
    const one = сРосчерком([], stroke, style);
    expect(one).toHaveLength(1);
    expect(сРосчерком(one, stroke, { ...style, id: "m" })).toMatchObject([{ id: "n", strokes: [stroke, stroke] }]);
    // a missing opacity counts as 1
    expect(сРосчерком([{ ...one[0]!, opacity: undefined }], stroke, style)).toHaveLength(1);
    const apart: Array<[string, Partial<typeof style>, Partial<Drawing>]> = [
      ["opacity", { opacity: 0.35 }, {}],
      ["width", { width: 4 }, {}],
      ["colour", { color: [0, 0, 0] }, {}],
      ["page", { page: 1 }, {}],
      ["after a shape", {}, { shape: { kind: "rect" } }],
      ["after a closed drawing", {}, { closed: true }],
    ];
    for (const [what, change, last] of apart) {
      expect(сРосчерком([{ ...one[0]!, ...last }], stroke, { ...style, ...change }), what).toHaveLength(2);
    }
  });

  it("moves a drawing against the edge as a whole", () => {
    const d: Drawing = { page: 0, color: RED, width: 1, strokes: [[{ x: 0.8, y: 0.5 }, { x: 0.9, y: 0.6 }]] };
    const moved = movedDrawing(d, 0.5, -0.1);
    expect(moved.strokes[0]![0]!.x).toBeCloseTo(0.9);
    expect(moved.strokes[0]![1]!.x).toBeCloseTo(1);
    expect(moved.strokes[0]![0]!.y).toBeCloseTo(0.4);
    expect(movedDrawing(d, 0, 0)).toBe(d);
    const shape: ShapeSpec = { kind: "rect", from: { x: 0.1, y: 0.1 }, to: { x: 0.3, y: 0.2 }, sheet: A4 };
    const box: Drawing = { page: 0, color: RED, width: 1, ...shapeStrokes(shape, 1), shape: { ...shape } };
    const left = movedDrawing(box, -0.5, 0);
    const at = left.shape as unknown as ShapeSpec;
    expect([at.from.x, at.from.y, at.to.x, at.to.y].map((v) => v.toFixed(6))).toEqual(["0.000000", "0.100000", "0.200000", "0.200000"]);
    expect(left.strokes[0]![1]!.x).toBeCloseTo(0.2);
  });
});

describe("eraser", () => {
  const sheet = { width: 600, height: 800 };
  const line: Drawing = { id: "a", page: 0, color: RED, width: 2, strokes: [[{ x: 0.1, y: 0.5 }, { x: 0.9, y: 0.5 }]] };
  const shape: ShapeSpec = { kind: "rect", from: { x: 0.2, y: 0.2 }, to: { x: 0.4, y: 0.3 }, sheet: A4 };
  const rect: Drawing = { id: "b", page: 0, color: RED, width: 2, ...shapeStrokes(shape, 2), shape: { ...shape } };

  it("cuts a stroke in two, removes a shape whole and misses with the same list back", () => {
    const across = eraseDrawings([line], 0, { x: 0.5, y: 0.45 }, { x: 0.5, y: 0.55 }, ERASER_RADIUS, sheet);
    expect(across).toHaveLength(1);
    const [left, right] = across[0]!.strokes;
    expect(across[0]!.strokes).toHaveLength(2);
    expect(left![0]).toEqual({ x: 0.1, y: 0.5 });
    expect(right![right!.length - 1]).toEqual({ x: 0.9, y: 0.5 });
    expect(Math.max(...left!.map((p) => p.x)) * 600).toBeLessThan(300 - ERASER_RADIUS + 1e-9);
    expect(Math.min(...right!.map((p) => p.x)) * 600).toBeGreaterThan(300 + ERASER_RADIUS - 1e-9);

    const list = [line, rect];
    expect(eraseDrawings(list, 0, { x: 0.2, y: 0.25 }, { x: 0.21, y: 0.25 }, ERASER_RADIUS, sheet)).toEqual([line]);
    // beside the line, farther than 8 px; on another page; nothing at all
    const beside = { x: 0.5, y: 0.5 + 9 / 800 };
    expect(eraseDrawings(list, 0, beside, { x: 0.6, y: beside.y }, ERASER_RADIUS, sheet)).toBe(list);
    expect(eraseDrawings(list, 1, { x: 0.5, y: 0.5 }, { x: 0.5, y: 0.5 }, ERASER_RADIUS, sheet)).toBe(list);
    // a rectangle is hit on its closing edge too
    expect(eraseDrawings([rect], 0, { x: 0.2, y: 0.25 }, { x: 0.2, y: 0.25 }, ERASER_RADIUS, sheet)).toEqual([]);
  });

  it("drops a stroke wholly inside the ring and measures segment distances", () => {
    const dot: Drawing = { ...line, strokes: [[{ x: 0.5, y: 0.5 }, { x: 0.501, y: 0.5 }]] };
    expect(eraseDrawings([dot], 0, { x: 0.5, y: 0.5 }, { x: 0.5, y: 0.5 }, ERASER_RADIUS, sheet)).toEqual([]);
    expect(segmentDistance({ x: 0, y: 0 }, { x: 10, y: 10 }, { x: 0, y: 10 }, { x: 10, y: 0 })).toBe(0);
    expect(segmentDistance({ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 5, y: 3 }, { x: 5, y: 9 })).toBe(3);
  });
});

describe("callouts", () => {
  it("estimates the text height from the characters per line", () => {
    // width 178.5 pt: floor(173.5 / 6.05) = 28 characters a line
    expect(calloutTextHeight("a", 178.5)).toBeCloseTo(11 * 1.25 + 5);
    expect(calloutTextHeight("a".repeat(29), 178.5)).toBeCloseTo(2 * 11 * 1.25 + 5);
    expect(calloutTextHeight("a\n\nb", 178.5)).toBeCloseTo(3 * 11 * 1.25 + 5);
  });

  it("opens left of a click at the right, lowers a box at the top and stays on the page", () => {
    const cases: Array<[string, number, number, Partial<ReturnType<typeof calloutBox>>]> = [
      ["middle", 0.3, 0.5, { x: 0.32, y: 0.54 }],
      ["right", 0.9, 0.5, { x: 0.58 }],
      ["left edge", 0.46, 0.5, { x: 0.14 }],
      ["near the right edge", 0.44, 0.5, { x: 0.46 }],
      ["far left right-side", 0.95, 0.5, { x: 0.63 }],
    ];
    for (const [what, x, y, want] of cases) {
      const box = calloutBox(x, y, "Замечание", A4);
      for (const [k, v] of Object.entries(want)) expect((box as any)[k], what).toBeCloseTo(v as number);
    }
    const corner = calloutBox(0.98, 0.98, "Угол страницы", A4);
    expect(corner.x + corner.width).toBeLessThanOrEqual(1);
    expect(corner.y + corner.height).toBeCloseTo(1);
    expect(corner.tip).toEqual([0.98, 0.98]);
    const low = calloutBox(0.1, 0.98, "x".repeat(2000), A4);
    expect(low.height).toBe(0.4);
    expect(low.y).toBeCloseTo(0.6);
  });

  it("resizes from the corner handle keeping the top edge, within limits", () => {
    const c: Callout = { page: 0, x: 0.5, y: 0.5, width: 0.3, height: 0.1, tip: [0.4, 0.4], color: RED, contents: "" };
    expect(resizedCallout(c, 0.1, -0.05)).toEqual({ width: 0.4, height: expect.closeTo(0.15) as any, y: 0.45 });
    expect(resizedCallout(c, 0.5, 0).width).toBe(0.5);
    const squashed = resizedCallout(c, -1, 0.5);
    expect(squashed.width).toBe(0.06);
    expect(squashed.height).toBe(0.025);
    expect(squashed.y + squashed.height).toBeCloseTo(0.6);
  });

  it("starts the arrow at the box point nearest the tip", () => {
    const arrow = calloutArrow({ left: 100, top: 100, width: 50, height: 20 }, { x: 60, y: 200 }, 1);
    expect(arrow.from).toEqual({ x: 100, y: 120 });
    for (const barb of arrow.barbs) expect(Math.hypot(barb.x - 60, barb.y - 200)).toBeCloseTo(9);
  });
});
