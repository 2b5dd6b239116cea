import { describe, expect, it } from "vitest";
import {
  duplicatePages,
  insertPages,
  keepPages,
  movePages,
  normalizeRotation,
  planOfDocument,
  positionMap,
  remapByPage,
  remapCuts,
  removePages,
  rotatePages,
  validPositions,
} from "../src/session/plan";

const letters = (list: string[]) => list.join("");

describe("page-list operations", () => {
  it("give the expected list and the map of old to new positions", () => {
    const abcde = ["a", "b", "c", "d", "e"];
    const cases: Array<[string, <T>(l: readonly T[]) => T[], string, Array<[number, number | undefined]>]> = [
      ["remove 1 and 3", (l) => removePages(l, [3, 1, 1, 9, -1]), "ace", [[0, 0], [1, undefined], [2, 1], [3, undefined], [4, 2]]],
      ["keep 4 and 0", (l) => keepPages(l, [4, 0]), "ae", [[0, 0], [4, 1], [2, undefined]]],
      ["insert nothing at 2", (l) => insertPages(l, 2, []), "abcde", [[4, 4]]],
      ["duplicate 1 and 3", (l) => duplicatePages(l, [3, 1]), "abcdbde", [[1, 1], [3, 3], [4, 6]]],
      ["duplicate nothing", (l) => duplicatePages(l, []), "abcde", [[2, 2]]],
      ["move {0, 1} to gap 4", (l) => movePages(l, [0, 1], 4), "cdabe", [[0, 2], [1, 3], [2, 0], [4, 4]]],
      ["move {3} to gap 0", (l) => movePages(l, [3], 0), "dabce", [[3, 0], [0, 1]]],
      ["move {0} beyond the end", (l) => movePages(l, [0], 99), "bcdea", [[0, 4]]],
      ["move {4} to its own gap", (l) => movePages(l, [4], 5), "abcde", [[4, 4]]],
    ];
    for (const [name, op, expected, pairs] of cases) {
      expect(letters(op(abcde)), name).toBe(expected);
      const map = positionMap(abcde.length, op);
      for (const [from, to] of pairs) expect(map.get(from), `${name}: ${from}`).toBe(to);
    }
  });

  it("inserts at a clamped place", () => {
    expect(letters(insertPages(["a", "b"], -3, ["x"]))).toBe("xab");
    expect(letters(insertPages(["a", "b"], 7, ["x"]))).toBe("abx");
  });

  it("normalises rotations to quarter turns", () => {
    const cases: Array<[number, number]> = [[-90, 270], [45, 90], [44, 0], [135, 180], [360, 0], [-450, 270], [Number.NaN, 0]];
    for (const [input, out] of cases) expect(normalizeRotation(input), String(input)).toBe(out);
    const plan = rotatePages(planOfDocument(1, 3), [0, 2], 90);
    expect(rotatePages(rotatePages(plan, [0], 180), [0], 90).map((p) => p.rotationDeg)).toEqual([0, 0, 90]);
    expect(rotatePages([{ source: 1, pageIndex: 0, rotationDeg: 270 }], [0], 90)[0]!.rotationDeg).toBe(0);
  });

  it("reduces positions to distinct valid integers in order", () => {
    expect(validPositions([3, 1.5, 1, 3, -1, 7, 0], 4)).toEqual([0, 1, 3]);
  });

  it("duplicating page 2 of three keeps its records on the first copy and moves a later cut", () => {
    const op = <T>(l: readonly T[]) => duplicatePages(l, [1]);
    const map = positionMap(3, op);
    const records = [{ page: 0, id: "a" }, { page: 1, id: "b" }, { page: 2, id: "c" }];
    expect(remapByPage(records, map)).toEqual([{ page: 0, id: "a" }, { page: 1, id: "b" }, { page: 3, id: "c" }]);
    expect(remapCuts([2], map)).toEqual([3]);
  });

  it("removing a page drops its records and its cut; a cut landing at 0 goes", () => {
    const map = positionMap(4, (l) => removePages(l, [0, 2]));
    expect(remapByPage([{ page: 0 }, { page: 1 }, { page: 2 }, { page: 3 }], map)).toEqual([{ page: 0 }, { page: 1 }]);
    expect(remapCuts([1, 2, 3], map)).toEqual([1]);
  });
});
