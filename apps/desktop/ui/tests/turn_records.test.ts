import { describe, expect, it } from "vitest";
import { planOfDocument } from "../src/session/plan";
import type { Callout, Cover, Drawing, Stamp } from "../src/session/records";
import type { SessionState } from "../src/session/session";
import { initialSession, openedReplace, rotateCurrentPage, rotateSelectedPages, turnSizesOf, undo } from "../src/session/session";

const docs = new Map([[1, { label: "a.pdf", byteLen: 1, pageCount: 2, pages: [0, 1].map((index) => ({ index, widthPt: 600, heightPt: 800, rotationDeg: 0 })) }]]);
const cover: Cover = { kind: "cover", page: 0, x: 0.1, y: 0.7, width: 0.2, height: 0.1, color: [255, 255, 255], opacity: 1 };
const drawing: Drawing = { page: 0, strokes: [[{ x: 0.1, y: 0.9 }, { x: 0.3, y: 0.8 }]], color: [214, 40, 32], width: 2, shape: { kind: "line", from: { x: 0.1, y: 0.9 }, to: { x: 0.3, y: 0.8 }, sheet: { width: 600, height: 800 } } };
const callout: Callout = { page: 0, x: 0.5, y: 0.1, width: 0.3, height: 0.1, tip: [0.2, 0.3], color: [214, 40, 32], contents: "x" };
// a 300 × 100 pt picture (aspect 1/3) centred at (0.25, 0.75) of the 600 × 800 page
const stamp: Stamp = { signature: 7, page: 0, x: 0, y: 0.75 - (0.5 * (1 / 3) * (600 / 800)) / 2, width: 0.5, rotationDeg: 0, opacity: 1 };

function placed(): SessionState {
  const state = openedReplace(initialSession(), planOfDocument(1, 2));
  const other = { ...cover, page: 1 };
  return { ...state, markups: [cover, other], drawings: [drawing], callouts: [callout], stamps: [stamp] };
}
const sizes = (s: SessionState) => turnSizesOf(s, docs, [{ id: 7, width: 300, height: 100 }]);
const strip = <T extends object>(list: T[]) => list.map((item) => ({ ...item, id: undefined }));

describe("turning a page with its records", () => {
  it("takes every record of the page along a quarter turn clockwise, and leaves the other pages' alone", () => {
    const state = placed();
    const turned = rotateCurrentPage(state, 90, sizes(state));
    expect(turned.plan[0]!.rotationDeg).toBe(90);
    // (x, y) → (y, 1 − x): the cover at the top left goes to the top right
    expect(turned.markups[0]).toMatchObject({ x: 0.7, y: expect.closeTo(0.7), width: 0.1, height: 0.2 });
    expect(strip([turned.markups[1]!])).toEqual(strip([state.markups[1]!]));
    expect(turned.drawings[0]!.strokes[0]).toEqual([{ x: 0.9, y: 0.9 }, { x: 0.8, y: expect.closeTo(0.7) }]);
    expect(turned.drawings[0]!.shape).toMatchObject({ from: { x: 0.9, y: 0.9 }, sheet: { width: 800, height: 600 } });
    expect(turned.callouts[0]).toMatchObject({ x: 0.1, y: expect.closeTo(0.2), width: 0.1, height: 0.3, tip: [0.3, 0.8] });
    // the stamp keeps its 300 pt width on the 800 pt wide turned page, its centre at (0.75, 0.75), turned a quarter
    const s = turned.stamps[0]!;
    expect(s.width * 800).toBeCloseTo(300);
    expect(s.rotationDeg).toBe(90);
    expect(s.x + s.width / 2).toBeCloseTo(0.75);
    expect(s.y + (s.width * (1 / 3) * (800 / 600)) / 2).toBeCloseTo(0.75);
    // one step, undone whole
    expect(strip(undo(turned).state.markups)).toEqual(strip(state.markups));
  });

  it.each([
    ["four quarter turns", [90, 90, 90, 90]],
    ["a half turn and back", [180, -180]],
    ["left then right", [-90, 90]],
  ])("brings every record back by %s", (_, turns) => {
    const state = placed();
    let s = { ...state, selection: [0] };
    for (const degrees of turns) s = rotateSelectedPages({ ...s, selection: [0] }, degrees, sizes(s));
    for (const list of ["markups", "drawings", "callouts"] as const) {
      const back = JSON.parse(JSON.stringify(strip(s[list] as object[])), (_, v) => (typeof v === "number" ? Math.round(v * 1e9) / 1e9 : v));
      expect(back, list).toEqual(JSON.parse(JSON.stringify(strip(state[list] as object[]))));
    }
    expect(s.stamps[0]!.x).toBeCloseTo(stamp.x);
    expect(s.stamps[0]!.y).toBeCloseTo(stamp.y);
    expect(s.stamps[0]!.width).toBeCloseTo(stamp.width);
    expect(s.stamps[0]!.rotationDeg).toBe(0);
  });
});
