import { describe, expect, it } from "vitest";
import { translator } from "../src/i18n/translator";
import { noteText } from "../src/workspace/bar_texts";
import type { DocumentInfo } from "../src/engine/types";
import { hiddenAsDeletes, hiddenByPosition, markHidden, revisionOf, revisionsByPosition } from "../src/session/content";
import { HISTORY_LIMIT } from "../src/session/history";
import { removedFileComments, shownRevisions } from "../src/session/hidden_comments";
import type { FileCommentChange } from "../src/session/records";
import { WorkspaceStore } from "../src/session/workspace_store";
import type { DocumentHandle } from "../src/engine/native_engine";
import { pageKey, planOfDocument } from "../src/session/plan";
import type { SessionState } from "../src/session/session";
import {
  afterSent,
  commitSnapshot,
  deleteCurrentPage,
  deleteSelectedPages,
  drawMarkup,
  duplicateSelectedPages,
  finishGesture,
  initialSession,
  moveAnnotation,
  moveMarkup,
  moveSelectedPages,
  moveStamp,
  openedAppend,
  openedReplace,
  placePendingSignature,
  recordLiveEdits,
  redo,
  revertToOpening,
  rotateCurrentPage,
  startGesture,
  switchMode,
  toggleCut,
  undo,
} from "../src/session/session";

const hide = (index: number) => ({ index, op: { kind: "setHidden", hidden: true } });
const show = (index: number) => ({ index, op: { kind: "setHidden", hidden: false } });

function opened(pages = 3): SessionState {
  return openedReplace(initialSession(), planOfDocument(1, pages));
}

function withCover(state: SessionState, page: number): SessionState {
  return drawMarkup(state, "cover", page, { x: 0.1, y: 0.1, width: 0.2, height: 0.2 }, [0, 0, 0]);
}

describe("history", () => {
  it("keeps the 100 newest entries and empties redo on a new entry", () => {
    let state = opened(3);
    for (let i = 0; i < HISTORY_LIMIT + 1; i++) state = toggleCut(state, 1);
    expect(state.history.undoStack).toHaveLength(HISTORY_LIMIT);
    expect(state.cuts).toEqual([1]);
    state = undo(state).state;
    expect(state.cuts).toEqual([]);
    expect(state.history.redoStack).toHaveLength(1);
    expect(noteText(translator("ru"), state.statusNote)).toBe("Отменено: изменение");
    expect(noteText(translator("en"), state.statusNote)).toBe("Undone: change");
    state = redo(state).state;
    expect(state.cuts).toEqual([1]);
    state = undo(state).state;
    state = toggleCut(state, 2);
    expect(state.history.redoStack).toEqual([]);
  });

  it("records one entry for a whole drag, and none for a drag that changed nothing", () => {
    let state = withCover(opened(), 0);
    const before = state.history.undoStack.length;
    state = startGesture(state);
    for (let i = 1; i <= 100; i++) {
      state = startGesture(state);
      state = moveMarkup(state, 0, i / 200, 0.1);
    }
    state = finishGesture(state, "Замазка передвинута");
    expect(state.history.undoStack).toHaveLength(before + 1);
    expect(state.statusNote?.text).toBe("Замазка передвинута");
    state = finishGesture(startGesture(state), "Замазка передвинута");
    expect(state.history.undoStack).toHaveLength(before + 1);
    const back = undo(state).state;
    expect(back.markups[0]!.x).toBeCloseTo(0.1);
  });

  it("records nothing for a drag that ends where it began, whatever record it moved", () => {
    const base = drawMarkup(withCover(opened(), 0), "highlight", 1, { x: 0.3, y: 0.3, width: 0.2, height: 0.05 }, [255, 222, 87]);
    const placed = { ...base, stamps: [{ signature: 1, page: 0, x: 0.5, y: 0.5, width: 0.2, rotationDeg: 0, opacity: 1 }] };
    const cases: Array<[string, (s: SessionState, x: number, y: number) => SessionState, [number, number]]> = [
      ["a cover", (s, x, y) => moveMarkup(s, 0, x, y), [0.1, 0.1]],
      ["a stamp", (s, x, y) => moveStamp(s, 0, x, y), [0.5, 0.5]],
      ["an annotation", (s, x, y) => moveAnnotation(s, 0, x, y), [0.3, 0.3]],
    ];
    for (const [name, move, [x, y]] of cases) {
      const clean = { ...placed, dirty: false };
      let state = startGesture(clean);
      for (let i = 1; i <= 10; i++) state = move(startGesture(state), x + i / 100, y);
      state = finishGesture(move(state, x, y), "Передвинуто");
      expect(state.history.undoStack, name).toEqual(clean.history.undoStack);
      expect(state.dirty, name).toBe(false);
      expect(state.gesture, name).toBeNull();
    }
  });

  it("gives every placed record an id on the way in", () => {
    const state = withCover(opened(), 0);
    expect(state.markups[0]!.id).toMatch(/^[0-9a-z]{10}$/);
  });
});

describe("page operations with records", () => {
  it("move records and cuts with their pages, and undo puts everything back", () => {
    let state = withCover(opened(5), 1);
    state = toggleCut(state, 3);
    state = { ...state, selection: [0, 1] };
    state = moveSelectedPages(state, 4);
    expect(state.plan.map((p) => p.pageIndex)).toEqual([2, 3, 0, 1, 4]);
    expect(state.markups[0]!.page).toBe(3);
    expect(state.cuts).toEqual([1]);
    // the moved block stays selected where it went
    expect(state.selection).toEqual([2, 3]);
    state = undo(state).state;
    expect(state.plan.map((p) => p.pageIndex)).toEqual([0, 1, 2, 3, 4]);
    expect(state.markups[0]!.page).toBe(1);
    expect(state.cuts).toEqual([3]);
  });

  it("never empty a loaded plan", () => {
    const one = opened(1);
    expect(deleteCurrentPage(one)).toBe(one);
    const all = { ...opened(2), selection: [0, 1] };
    expect(deleteSelectedPages(all)).toBe(all);
  });

  it("delete the current page with its records and keep the position in range", () => {
    let state = withCover(opened(3), 2);
    state = { ...state, current: 2 };
    state = deleteCurrentPage(state);
    expect(state.plan).toHaveLength(2);
    expect(state.markups).toEqual([]);
    expect(state.current).toBe(1);
    expect(state.statusNote?.text).toBe("Страница удалена");
  });

  it("a kept selection follows its record when an earlier page goes, and goes with its own page", () => {
    let state = withCover(withCover(withCover(opened(3), 0), 1), 2);
    state = { ...state, selectedMarkup: 2, current: 0 };
    const first = deleteCurrentPage(state);
    expect(first.markups.map((m) => m.page)).toEqual([0, 1]);
    expect(first.selectedMarkup).toBe(1);
    expect(first.markups[first.selectedMarkup!]!.id).toBe(state.markups[2]!.id);
    const own = deleteCurrentPage({ ...first, current: 1 });
    expect(own.selectedMarkup).toBeNull();
  });

  it("rotate the current page by quarter turns", () => {
    let state = rotateCurrentPage(opened(2), -90);
    expect(state.plan[0]!.rotationDeg).toBe(270);
    state = rotateCurrentPage(state, 90);
    expect(state.plan[0]!.rotationDeg).toBe(0);
    expect(state.history.undoStack).toHaveLength(2);
  });

  it("append a document's pages as one undo step", () => {
    let state = opened(2);
    state = openedAppend(state, planOfDocument(2, 2));
    expect(state.plan.map((p) => `${p.source}:${p.pageIndex}`)).toEqual(["1:0", "1:1", "2:0", "2:1"]);
    expect(undo(state).state.plan).toHaveLength(2);
  });
});

describe("content edits follow their document page", () => {
  const target = { source: 1, pageIndex: 1 };

  function edited(): SessionState {
    return recordLiveEdits(opened(3), target, [hide(7)], { ops: [hide(7)], inverse: [show(7)], label: "Элемент убран" });
  }

  it("undo reaches the edited page after the pages were moved", () => {
    let state = edited();
    state = moveSelectedPages({ ...state, selection: [1] }, 0);
    expect(state.plan[0]!.pageIndex).toBe(1);
    state = undo(state).state; // the move
    const step = undo(state);
    expect(step.send).toEqual([expect.objectContaining({ target, edits: [show(7)] })]);
    const after = afterSent(step.state, step.send[0]!, 1);
    expect(hiddenAsDeletes(after.plan, after.content)).toEqual([]);
  });

  it("a duplicated page deletes its hidden objects on both copies", () => {
    const state = duplicateSelectedPages({ ...edited(), selection: [1] });
    expect(hiddenAsDeletes(state.plan, state.content)).toEqual([
      { page: 1, object: 7, op: { kind: "delete" } },
      { page: 2, object: 7, op: { kind: "delete" } },
    ]);
  });

  it("undoing a page deletion brings its hidden objects back into the save", () => {
    let state = deleteSelectedPages({ ...edited(), selection: [1] });
    expect(hiddenAsDeletes(state.plan, state.content)).toEqual([]);
    state = undo(state).state;
    expect(hiddenAsDeletes(state.plan, state.content)).toEqual([{ page: 1, object: 7, op: { kind: "delete" } }]);
  });

  it("raises the revision on every applied edit, undo included, so revisions only grow", () => {
    const state = edited();
    const first = revisionOf(state.content, target);
    expect(first).toBeGreaterThan(0);
    const step = undo(state);
    const undone = afterSent(step.state, step.send[0]!, 1);
    expect(revisionOf(undone.content, target)).toBeGreaterThan(first);
    const failed = afterSent(undone, { target, edits: [hide(7)] }, 0);
    expect(revisionOf(failed.content, target)).toBe(revisionOf(undone.content, target));
  });

  it("revert sends every inverse newest first and leaves no placed record", () => {
    let state = edited();
    state = withCover(state, 0);
    state = recordLiveEdits(state, { source: 1, pageIndex: 2 }, [hide(3)], { ops: [hide(3)], inverse: [show(3)] });
    const { state: back, send } = revertToOpening(state);
    expect(send).toEqual([
      { target: { source: 1, pageIndex: 2 }, edits: [show(3)], restoring: true },
      { target, edits: [show(7)], restoring: true },
    ]);
    expect(back.markups).toEqual([]);
    expect(back.history.undoStack).toEqual([]);
    expect(back.dirty).toBe(false);
    // The inverses arriving leave it saved; one that fails leaves the document changed, so unsaved.
    const arrived = afterSent(afterSent(back, send[0]!, 1), send[1]!, 1);
    expect(arrived.dirty).toBe(false);
    expect(hiddenAsDeletes(arrived.plan, arrived.content)).toEqual([]);
    const failed = afterSent(afterSent(back, send[0]!, 1), send[1]!, 0);
    expect(failed.dirty).toBe(true);
    expect(hiddenAsDeletes(failed.plan, failed.content)).toEqual([{ page: 1, object: 7, op: { kind: "delete" } }]);
  });

  it("revert takes back the content edits that went beyond the undo limit", () => {
    let state = edited();
    for (let i = 0; i < HISTORY_LIMIT + 20; i++) state = toggleCut(state, 1);
    expect(state.history.undoStack.every((e) => e.kind === "снимок")).toBe(true);
    // undo and redo at the limit keep it too
    state = redo(undo(state).state).state;
    expect(revertToOpening(state).send).toEqual([{ target, edits: [show(7)], restoring: true }]);
  });

  it("a retyped line's new object counts as hidden before the swap, so a failed swap still deletes it", () => {
    // retype_text answered object 42, made hidden by the back end; the swap's second edit (show 42) failed.
    let state = opened(3);
    state = { ...state, content: markHidden(state.content, pageKey(target), [42]) };
    state = afterSent(state, { target, edits: [hide(3), show(42)] }, 1);
    expect(hiddenAsDeletes(state.plan, state.content).map((d) => d.object)).toEqual([42, 3]);
    // Undo of a complete swap hides the new object again and shows the old one.
    state = afterSent(state, { target, edits: [show(42)] }, 1);
    state = afterSent(state, { target, edits: [show(3), hide(42)] }, 2);
    expect(hiddenAsDeletes(state.plan, state.content).map((d) => d.object)).toEqual([42]);
  });

  it("lists hidden objects and revisions by plan position for the page column, both copies of a page alike", () => {
    const state = duplicateSelectedPages({ ...edited(), selection: [1] });
    expect(hiddenByPosition(state.plan, state.content)).toEqual(new Map([[1, new Set([7])], [2, new Set([7])]]));
    const revisions = revisionsByPosition(state.plan, state.content);
    expect(revisions[0]).toBe(0);
    expect(revisions[1]).toBeGreaterThan(0);
    expect(revisions[2]).toBe(revisions[1]);
  });
});

describe("the file's comments a save removes", () => {
  const removed = (pageIndex: number, index: number, source = 1): FileCommentChange => ({ source, pageIndex, index, kind: "note", removed: true });
  const rewritten: FileCommentChange = { source: 1, pageIndex: 0, index: 5, kind: "note", contents: "новый текст" };

  it("are left out by document and page, and only the removed ones", () => {
    expect(removedFileComments([removed(0, 4), rewritten, removed(2, 1), removed(0, 0), removed(0, 3, 2)])).toEqual(
      new Map([
        [1, new Map([[0, [0, 4]], [2, [1]]])],
        [2, new Map([[0, [3]]])],
      ]),
    );
  });

  it("give a page's drawings a revision of their own per set left out, met again when the set comes back", () => {
    const state = duplicateSelectedPages({ ...opened(3), selection: [0] });
    const plain = shownRevisions(state.plan, state.content, [rewritten]);
    expect(plain).toEqual(revisionsByPosition(state.plan, state.content));
    const one = shownRevisions(state.plan, state.content, [removed(0, 4)]);
    const two = shownRevisions(state.plan, state.content, [removed(0, 4), removed(0, 7)]);
    const cases: Array<[string, number[], (r: number[]) => void]> = [
      ["both copies of the page alike", one, (r) => expect(r[1]).toBe(r[0])],
      ["the other pages as they were", one, (r) => expect(r.slice(2)).toEqual(plain.slice(2))],
      ["another set, another revision", two, (r) => expect(r[0]).not.toBe(one[0])],
      ["the first set again, its revision again", shownRevisions(state.plan, state.content, [removed(0, 4), rewritten]), (r) => expect(r).toEqual(one)],
    ];
    for (const [what, revisions, check] of cases) {
      expect(revisions[0], what).not.toBe(plain[0]);
      check(revisions);
    }
  });

  it("reach every open document's drawings as soon as the session holds them", () => {
    const store = new WorkspaceStore("reader", { addDocument() {}, removeDocument() {}, clear() {} } as never);
    const given = new Map<number, Array<ReadonlyMap<number, readonly number[]>>>();
    const handle = (sourceId: number) => ({ sourceId, info: { pageCount: 3 }, leaveOut: (m: ReadonlyMap<number, readonly number[]>) => given.set(sourceId, [...(given.get(sourceId) ?? []), m]) }) as unknown as DocumentHandle;
    store.addDocument(handle(1));
    store.addDocument(handle(2));
    store.updateSession((s) => ({ ...s, fileComments: [removed(1, 2, 2)] }));
    expect(given.get(1)?.at(-1)).toEqual(new Map());
    expect(given.get(2)?.at(-1)).toEqual(new Map([[1, [2]]]));
    store.updateSession((s) => ({ ...s, fileComments: [] }));
    expect(given.get(2)?.at(-1)).toEqual(new Map());
  });
});

describe("placing a signature", () => {
  const docs = new Map<number, DocumentInfo>([
    [1, { label: "a.pdf", byteLen: 1, pageCount: 1, pages: [{ index: 0, widthPt: 595, heightPt: 842, rotationDeg: 0 }] }],
  ]);

  it("centres it on the click, 70 mm wide, and keeps it on the sheet near a corner", () => {
    let state: SessionState = { ...opened(1), pendingSignature: 4 };
    state = placePendingSignature(state, docs, { width: 200, height: 100 }, 0, 0.99, 0.99);
    const stamp = state.stamps[0]!;
    const w = (70 * 72) / 25.4 / 595;
    expect(stamp.width).toBeCloseTo(w);
    expect(stamp.x + stamp.width).toBeLessThanOrEqual(1);
    const h = w * 0.5 * (595 / 842);
    expect(stamp.y + h).toBeLessThanOrEqual(1 + 1e-9);
    expect(state.pendingSignature).toBeNull();
    expect(state.selectedStamp).toBe(0);
    expect(state.statusNote?.text).toBe("Подпись поставлена");
    const middle = placePendingSignature({ ...opened(1), pendingSignature: 4 }, docs, { width: 200, height: 100 }, 0, 0.5, 0.5);
    expect(middle.stamps[0]!.x).toBeCloseTo(0.5 - w / 2);
  });

  it.each([
    ["composer", 4],
    ["annotate", 4],
    ["reader", null],
    ["edit", null],
  ] as const)("is still waiting after a switch to %s: %s", (mode, waiting) => {
    const state = switchMode({ ...opened(1), mode: "annotate", pendingSignature: 4, tool: "draw" }, mode);
    expect(state.pendingSignature).toBe(waiting);
    expect(state.tool).toBeNull();
  });
});

describe("commitSnapshot", () => {
  it("clamps the current page into the new plan and keeps lists the change does not carry", () => {
    let state = { ...withCover(opened(3), 0), current: 2 };
    state = commitSnapshot(state, { pages: state.plan.slice(0, 1), stamps: [], markups: state.markups, cuts: [] });
    expect(state.current).toBe(0);
    expect(state.markups).toHaveLength(1);
    expect(state.dirty).toBe(true);
  });
});
