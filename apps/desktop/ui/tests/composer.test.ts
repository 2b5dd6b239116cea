import { describe, expect, it } from "vitest";
import type { DocumentInfo } from "../src/engine/types";
import { dropSelection, openForReading, setCrop, setNumbering } from "../src/composer/composer_actions";
import {
  cellPlace,
  dropGap,
  dropMoves,
  edgeScroll,
  gridColumns,
  gridHeight,
  mountedRange,
  pictureSize,
  shownAspect,
} from "../src/composer/grid_layout";
import { clickPick, keyPick } from "../src/composer/grid_selection";
import {
  cropIsEmpty,
  cropLeavesPage,
  cropMarginOf,
  cropRemainder,
  defaultCrop,
  defaultNumbering,
  numberMarginOf,
  numberPlace,
  numberSizeOf,
  numberStartOf,
  numberText,
  pointsToMm,
  rangeOf,
} from "../src/composer/page_tools";
import { englishTexts } from "../src/i18n/dictionary";
import { pageToolsEnglishTexts } from "../src/i18n/page_tools_words";
import { translator } from "../src/i18n/translator";
import { planOfDocument } from "../src/session/plan";
import type { Crop } from "../src/session/records";
import { initialSession } from "../src/session/session";

const portrait: ReadonlyMap<number, DocumentInfo> = new Map([
  [1, { label: "a.pdf", byteLen: 1, pageCount: 2, pages: [{ index: 0, widthPt: 595, heightPt: 842, rotationDeg: 0 }, { index: 1, widthPt: 500, heightPt: 0, rotationDeg: 0 }] } as DocumentInfo],
]);

describe("grid geometry", () => {
  it("fits as many 168 px cells with 14 px gaps as the width holds, never fewer than one", () => {
    const cases: Array<[number, number]> = [
      [714, 4],
      [713, 3],
      [150, 1],
      [0, 1],
      [182 * 10 - 14, 10],
    ];
    for (const [width, columns] of cases) expect(gridColumns(width), `${width} px`).toBe(columns);
    expect(gridHeight(9, 4)).toBe(3 * 246);
    expect(cellPlace(5, 4)).toEqual({ left: 182, top: 246 });
  });

  it("mounts the visible rows and two more on each side, within the plan", () => {
    const cases: Array<[string, number, number, number, number, [number, number]]> = [
      ["top of a long plan", 0, 738, 4, 2415, [0, 28]],
      ["scrolled into the middle", 246 * 100, 738, 4, 2415, [392, 420]],
      ["the end", 246 * 603, 738, 4, 2415, [2404, 2415]],
      ["fewer pages than rows", 0, 738, 4, 5, [0, 5]],
      ["before any size is known", 0, 0, 1, 2415, [0, 4]],
    ];
    for (const [name, top, height, columns, pages, range] of cases) {
      expect(mountedRange(top, height, columns, pages), name).toEqual(range);
    }
  });

  it("shows a page turned by 90° as a landscape picture, and unknown or flat pages in fixed proportions", () => {
    const page = (pageIndex: number, rotationDeg: number) => ({ source: 1, pageIndex, rotationDeg });
    const upright = pictureSize(shownAspect(page(0, 0), portrait));
    const turned = pictureSize(shownAspect(page(0, 90), portrait));
    expect(upright.height).toBe(190);
    expect(upright.width).toBeCloseTo(190 * (595 / 842), 6);
    expect(turned.width).toBe(152);
    expect(turned.height).toBeCloseTo(152 * (595 / 842), 6);
    expect(turned.width).toBeGreaterThan(turned.height);
    expect(shownAspect(page(0, 270), portrait)).toBeCloseTo(842 / 595, 6);
    expect(shownAspect(page(1, 0), portrait)).toBe(0.707);
    expect(shownAspect({ source: 9, pageIndex: 0, rotationDeg: 0 }, portrait)).toBeCloseTo(210 / 297, 6);
  });

  it("finds the drop gap from the pointer: the cell's left half before it, the right half after it", () => {
    const cases: Array<[string, number, number, number]> = [
      ["left half of the first cell", 10, 10, 0],
      ["right half of the first cell", 100, 10, 1],
      ["second row, third column, left half", 2 * 182 + 20, 246 + 5, 6],
      ["right of the last column", 5000, 10, 4],
      ["above the canvas", 10, -40, 0],
      ["below the last page", 10, 246 * 50, 10],
    ];
    for (const [name, x, y, gap] of cases) expect(dropGap(x, y, 4, 10), name).toBe(gap);
  });

  it("knows when a dropped block stays where it was", () => {
    const cases: Array<[string, number[], number, boolean]> = [
      ["a block onto its own start", [3, 4, 5], 3, false],
      ["a block onto its own end", [3, 4, 5], 6, false],
      ["a block into its middle", [3, 4, 5], 5, false],
      ["a block one further", [3, 4, 5], 7, true],
      ["scattered pages gathered", [1, 3], 3, true],
      ["nothing selected", [], 0, false],
    ];
    for (const [name, selection, gap, moves] of cases) expect(dropMoves(10, selection, gap), name).toBe(moves);
  });

  it("scrolls up near the top edge and down near the bottom one", () => {
    expect(edgeScroll(130, 100, 700)).toBe(-18);
    expect(edgeScroll(400, 100, 700)).toBe(0);
    expect(edgeScroll(690, 100, 700)).toBe(18);
  });
});

describe("grid selection", () => {
  it("answers clicks with Shift, Ctrl and neither", () => {
    const cases: Array<[string, number[], number | null, number, { shift: boolean; toggle: boolean }, number[], number | null]> = [
      ["plain click", [1, 2], 2, 5, { shift: false, toggle: false }, [5], 5],
      ["Shift adds the range from the anchor", [0], 2, 5, { shift: true, toggle: false }, [0, 2, 3, 4, 5], 2],
      ["Shift backwards", [], 6, 4, { shift: true, toggle: false }, [4, 5, 6], 6],
      ["Shift without an anchor is a plain click", [1], null, 3, { shift: true, toggle: false }, [3], 3],
      ["Ctrl adds", [1], 1, 4, { shift: false, toggle: true }, [1, 4], 4],
      ["Ctrl removes", [1, 4], 1, 1, { shift: false, toggle: true }, [4], 1],
    ];
    for (const [name, selection, anchor, index, modifiers, next, nextAnchor] of cases) {
      expect(clickPick({ selection, anchor }, index, modifiers), name).toEqual({ selection: next, anchor: nextAnchor });
    }
  });

  it("moves the anchor by the listbox keys, clamped, adding the range with Shift", () => {
    const cases: Array<[string, number[], number | null, string, boolean, number[], number]> = [
      ["Shift+ArrowRight from 3", [0], 3, "ArrowRight", true, [0, 3, 4], 4],
      ["ArrowRight without an anchor starts at 0", [], null, "ArrowRight", false, [1], 1],
      ["ArrowDown goes a row", [], 2, "ArrowDown", false, [6], 6],
      ["ArrowUp on the first row stays", [], 2, "ArrowUp", false, [0], 0],
      ["ArrowLeft at 0 stays", [5], 0, "ArrowLeft", false, [0], 0],
      ["Shift+End", [], 7, "End", true, [7, 8, 9], 9],
      ["Home", [4], 7, "Home", false, [0], 0],
    ];
    for (const [name, selection, anchor, key, shift, next, nextAnchor] of cases) {
      expect(keyPick({ selection, anchor }, key, shift, 4, 10), name).toEqual({ selection: next, anchor: nextAnchor });
    }
    expect(keyPick({ selection: [], anchor: 1 }, "a", false, 4, 10)).toBeNull();
    expect(keyPick({ selection: [], anchor: null }, "End", false, 4, 0)).toBeNull();
  });
});

describe("numbering", () => {
  it("numbers only the positions in its range, counting from its start", () => {
    const numbering = { ...defaultNumbering(10), format: "{n} / {всего}", start: 7, from: 3, to: 5 };
    const texts = Array.from({ length: 10 }, (_, i) => numberText(numbering, i));
    expect(texts).toEqual([null, null, null, "7 / 9", "8 / 9", "9 / 9", null, null, null, null]);
    expect(numberText({ ...numbering, format: "- {n} - {n}" }, 4)).toBe("- 8 - 8");
  });

  it("places the number by its place, margin and size, y from the bottom", () => {
    const base = { ...defaultNumbering(1), marginPt: 24, sizePt: 10 };
    const cases: Array<[string, { x: number; y: number; align: string }]> = [
      ["bottomRight", { x: 1 - 24 / 595, y: 24 / 842, align: "right" }],
      ["bottomCenter", { x: 0.5, y: 24 / 842, align: "center" }],
      ["topLeft", { x: 24 / 595, y: 1 - 34 / 842, align: "left" }],
    ];
    for (const [place, at] of cases) {
      const got = numberPlace({ ...base, place }, 595, 842);
      expect(got.align, place).toBe(at.align);
      expect(got.x, place).toBeCloseTo(at.x, 9);
      expect(got.y, place).toBeCloseTo(at.y, 9);
    }
  });

  it("starts at the bottom centre over the whole plan", () => {
    expect(defaultNumbering(24)).toEqual({
      place: "bottomCenter",
      format: "{n}",
      start: 1,
      from: 0,
      to: 23,
      sizePt: 10,
      marginPt: 24,
      color: [0, 0, 0],
    });
    expect(defaultNumbering(0).to).toBe(0);
  });

  it("keeps the typed size within 4..48 and the margin within 0..144", () => {
    const sizes: Array<[string, number]> = [["12", 12], ["100", 48], ["2", 4], ["0", 10], ["abc", 10], ["-5", 4], ["7.5", 7.5]];
    for (const [typed, size] of sizes) expect(numberSizeOf(typed, 10), `size ${typed}`).toBe(size);
    const margins: Array<[string, number]> = [["36", 36], ["", 0], ["500", 144], ["-3", 0], ["x", 24]];
    for (const [typed, margin] of margins) expect(numberMarginOf(typed, 24), `margin ${typed}`).toBe(margin);
    const starts: Array<[string, number]> = [["5", 5], ["0", 1], ["", 1], ["-2", 1]];
    for (const [typed, start] of starts) expect(numberStartOf(typed), `start ${typed}`).toBe(start);
  });
});

describe("crop", () => {
  const crop = (change: Partial<Crop>): Crop => ({ ...defaultCrop(5), ...change });

  it("is empty only without margins and without crop by content", () => {
    expect(cropIsEmpty(null)).toBe(true);
    expect(cropIsEmpty(crop({}))).toBe(true);
    expect(cropIsEmpty(crop({ left: -0.1 }))).toBe(true);
    expect(cropIsEmpty(crop({ bottom: 0.01 }))).toBe(false);
    expect(cropIsEmpty(crop({ byContent: true }))).toBe(false);
  });

  it("leaves a page only when more than 2 % of each side remains", () => {
    expect(cropRemainder(crop({ left: 0.6, right: 0.6, top: 0.1 }))).toEqual({ width: 0, height: 0.9 });
    expect(cropLeavesPage(crop({ left: 0.495, right: 0.495 }))).toBe(false);
    expect(cropLeavesPage(crop({ left: 0.45, right: 0.45, top: 0.45, bottom: 0.45 }))).toBe(true);
  });

  it("reads typed margins in percent within 0..45", () => {
    const cases: Array<[string, number]> = [["10", 0.1], ["12.5", 0.125], ["90", 0.45], ["-4", 0], ["", 0], ["abc", 0]];
    for (const [typed, fraction] of cases) expect(cropMarginOf(typed), typed).toBeCloseTo(fraction, 9);
    expect(pointsToMm(72)).toBeCloseTo(25.4, 9);
  });

  it("moves the other end of the sheet range along and keeps both in the plan", () => {
    const cases: Array<[string, "from" | "to", string, { from: number; to: number }]> = [
      ["from past to pushes to", "from", "8", { from: 7, to: 7 }],
      ["to before from pulls from", "to", "2", { from: 1, to: 1 }],
      ["to beyond the plan", "to", "99", { from: 3, to: 9 }],
      ["from not a number", "from", "", { from: 0, to: 5 }],
    ];
    for (const [name, end, typed, range] of cases) expect(rangeOf({ from: 3, to: 5 }, end, typed, 10), name).toEqual(range);
  });
});

describe("composer actions", () => {
  const session = () => ({ ...initialSession("composer"), plan: planOfDocument(1, 6) });

  it("makes no history entry for a block dropped on its own place, one for a real move", () => {
    const state = { ...session(), selection: [2, 3] };
    expect(dropSelection(state, 3)).toBe(state);
    const moved = dropSelection(state, 6);
    expect(moved.plan.map((p) => p.pageIndex)).toEqual([0, 1, 4, 5, 2, 3]);
    expect(moved.history.undoStack).toHaveLength(1);
  });

  it("opens a page for reading", () => {
    const opened = openForReading({ ...session(), selection: [1] }, 4);
    expect(opened.mode).toBe("reader");
    expect(opened.current).toBe(4);
    expect(opened.selection).toEqual([]);
  });

  it("sets and removes numbering and crop with their notes, leaving unsaved work", () => {
    const numbered = setNumbering(session(), defaultNumbering(6));
    expect([numbered.dirty, numbered.statusNote?.text]).toEqual([true, "Листы пронумерованы"]);
    expect(setNumbering(numbered, null).statusNote?.text).toBe("Нумерация убрана");
    const cropped = setCrop(session(), crop());
    expect([cropped.dirty, cropped.statusNote?.text, cropped.crop?.left]).toEqual([true, "Поля обрезаны", 0.1]);
    expect(setCrop(cropped, null).statusNote?.text).toBe("Обрезка убрана");
  });

  function crop(): Crop {
    return { ...defaultCrop(6), left: 0.1 };
  }
});

describe("the crop fields' English", () => {
  it("adds keys the main dictionary lacks, in English, and the translator finds them", () => {
    const main = new Set(englishTexts().map(([ru]) => ru));
    for (const [ru, en] of pageToolsEnglishTexts()) {
      expect(main.has(ru), ru).toBe(false);
      expect(/[\u0400-\u04ff]/.test(en) || en.trim() === "", `${ru} → ${en}`).toBe(false);
    }
    expect(["Слева", "Справа", "Сверху", "Снизу"].map(translator("en"))).toEqual(["Left", "Right", "Top", "Bottom"]);
  });
});
