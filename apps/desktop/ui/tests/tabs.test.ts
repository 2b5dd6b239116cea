import { describe, expect, it } from "vitest";
import type { CloseAnswer, CloseFlow, TabsState } from "../src/shell/tabs_model";
import {
  addEmptyTab,
  guardAll,
  initialTabs,
  labelFromTitle,
  mayClose,
  placeNewTabs,
  removeTab,
  selectTab,
  setTabTitle,
  tabsForPaths,
  workspaceTitle,
} from "../src/shell/tabs_model";

const ids = (state: TabsState) => state.entries.map((entry) => entry.id);

describe("labelFromTitle", () => {
  it("takes the document label out of a workspace title", () => {
    const cases: Array<[string, string | null]> = [
      ["report.pdf — QuorvanPDF", "report.pdf"],
      ["• report.pdf — QuorvanPDF", "report.pdf"],
      ["• Акт и ещё 2 — QuorvanPDF", "Акт и ещё 2"],
      ["Глава — часть 1.pdf — QuorvanPDF", "Глава — часть 1.pdf"],
      ["QuorvanPDF", null],
      ["", null],
      ["a — b—c", null],
      ["•  — QuorvanPDF", null],
    ];
    for (const [title, label] of cases) expect(labelFromTitle(title), title).toBe(label);
    expect(labelFromTitle(workspaceTitle("x.pdf", true))).toBe("x.pdf");
    expect(workspaceTitle(null, true)).toBe("QuorvanPDF");
  });
});

describe("placing new tabs", () => {
  it("replaces the empty start tab and makes the first new tab current", () => {
    const state = placeNewTabs(initialTabs(), tabsForPaths(["/a.pdf", "/b.pdf"], false));
    expect(ids(state)).toEqual([2, 3]);
    expect(state.currentId).toBe(2);
    expect(state.entries.map((e) => e.paths)).toEqual([["/a.pdf"], ["/b.pdf"]]);
  });

  it("makes one merging tab of files that go together", () => {
    const state = placeNewTabs(initialTabs(), tabsForPaths(["/a.pdf", "/b.pdf"], true));
    expect(state.entries).toEqual([{ id: 2, paths: ["/a.pdf", "/b.pdf"], title: "", склейка: true, blank: false }]);
  });

  it("keeps a start tab in which a document was opened, and blank tabs", () => {
    let state = setTabTitle(initialTabs(), 1, "opened.pdf — QuorvanPDF");
    state = placeNewTabs(state, [{ paths: null, склейка: false, blank: true }]);
    state = placeNewTabs(state, tabsForPaths(["/c.pdf"], false));
    expect(ids(state)).toEqual([1, 2, 3]);
    expect(state.currentId).toBe(3);
    // an empty start tab added later by "+" gives way, the others stay
    state = addEmptyTab(state);
    state = placeNewTabs(state, tabsForPaths(["/d.pdf"], false));
    expect(ids(state)).toEqual([1, 2, 3, 5]);
  });

  it("does nothing for no paths", () => {
    const state = initialTabs();
    expect(placeNewTabs(state, tabsForPaths([], true))).toBe(state);
  });
});

describe("removing tabs", () => {
  const three = (): TabsState => ({
    entries: [1, 2, 3].map((id) => ({ id, paths: [`/${id}.pdf`], title: "", склейка: false, blank: false })),
    currentId: 2,
    counter: 3,
  });

  it("hands over to the tab now at the closed one's place, or the last one", () => {
    expect(removeTab(three(), 2).currentId).toBe(3);
    expect(removeTab(selectTab(three(), 3), 3).currentId).toBe(2);
    const other = removeTab(three(), 1);
    expect([ids(other), other.currentId]).toEqual([[2, 3], 2]);
  });

  it("leaves one new empty tab after the last one closes", () => {
    const state = removeTab(initialTabs(), 1);
    expect(state.entries).toEqual([{ id: 2, paths: null, title: "", склейка: false, blank: false }]);
    expect(state.currentId).toBe(2);
  });
});

function flowOf(dirty: Set<number>, answers: CloseAnswer[], saves: Record<number, boolean | "throws"> = {}) {
  const asked: number[] = [];
  const saved: number[] = [];
  const flow: CloseFlow = {
    isDirty: (id) => dirty.has(id),
    ask: async (id) => {
      asked.push(id);
      return answers.shift() ?? "cancel";
    },
    saver: (id) =>
      id in saves
        ? async () => {
            saved.push(id);
            if (saves[id] === "throws") throw new Error("disk full");
            if (saves[id]) dirty.delete(id);
            return saves[id] === true;
          }
        : null,
  };
  return { flow, asked, saved };
}

describe("close questions", () => {
  it("closes a tab without unsaved work without asking", async () => {
    const { flow, asked } = flowOf(new Set(), []);
    expect(await mayClose(1, flow)).toBe(true);
    expect(asked).toEqual([]);
  });

  it("follows the answer: discard goes, cancel stays, save goes only when the save succeeds", async () => {
    const cases: Array<[string, CloseAnswer, Record<number, boolean | "throws">, boolean]> = [
      ["discard", "discard", {}, true],
      ["cancel", "cancel", { 1: true }, false],
      ["save succeeds", "save", { 1: true }, true],
      ["save fails", "save", { 1: false }, false],
      ["save throws", "save", { 1: "throws" }, false],
      ["no save function", "save", {}, false],
    ];
    for (const [name, answer, saves, result] of cases) {
      const { flow } = flowOf(new Set([1]), [answer], saves);
      expect(await mayClose(1, flow), name).toBe(result);
    }
  });

  it("asks for each unsaved tab in order; a cancel at the second keeps the first decision", async () => {
    const dirty = new Set([4, 2]);
    const { flow, asked, saved } = flowOf(dirty, ["save", "cancel"], { 4: true });
    expect(await guardAll([4, 2], flow)).toBe(false);
    expect(asked).toEqual([4, 2]);
    expect(saved).toEqual([4]);
    expect([...dirty]).toEqual([2]);
  });

  it("skips tabs saved meanwhile and answers true after the last", async () => {
    const dirty = new Set([1, 3]);
    const { flow, asked } = flowOf(dirty, ["discard"]);
    dirty.delete(1);
    expect(await guardAll([1, 3], flow)).toBe(true);
    expect(asked).toEqual([3]);
  });
});
