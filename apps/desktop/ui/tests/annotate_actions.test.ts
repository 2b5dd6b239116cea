import { describe, expect, it } from "vitest";
import type { ShapeSpec } from "../src/annotate/shapes";
import * as A from "../src/workspace/annotate_actions";
import type { PlannedPage } from "../src/session/plan";
import type { SessionState } from "../src/session/session";
import { drawMarkup, finishGesture, initialSession, redo, startGesture, undo } from "../src/session/session";
import { stripsOf } from "../src/workspace/selection_strips";
import { pageContextMenu } from "../src/workspace/context_menu";
import type { PopupItem } from "../src/foundation/PopupMenu";
import { translator } from "../src/i18n/translator";

const pages: PlannedPage[] = [0, 1].map((pageIndex) => ({ source: 1, pageIndex, rotationDeg: 0 }));
const documents = new Map([[1, { label: "a.pdf", byteLength: 1, pageCount: 2, pages: [0, 1].map(() => ({ widthPt: 595, heightPt: 842, rotationDeg: 0 })) }]]) as any;
const fresh = (): SessionState => ({ ...initialSession("annotate"), plan: pages });
const stroke = [{ x: 0.1, y: 0.1 }, { x: 0.2, y: 0.25 }, { x: 0.3, y: 0.2 }];
const rectShape: ShapeSpec = { kind: "rect", from: { x: 0.1, y: 0.1 }, to: { x: 0.3, y: 0.2 }, sheet: { width: 595, height: 842 } };
const undone = (s: SessionState) => undo(s).state;

describe("annotate actions", () => {
  it("chooses and drops tools, and keeps a colour per tool", () => {
    let s = A.chooseTool({ ...fresh(), pendingSignature: 3, textDraft: { page: 0, x: 0, y: 0 } }, "draw");
    expect(s).toMatchObject({ tool: "draw", pendingSignature: null, textDraft: null });
    expect(A.currentToolColor(s)).toEqual([214, 40, 32]);
    s = A.setToolColor(s, [1, 2, 3]);
    expect(A.currentToolColor(s)).toEqual([1, 2, 3]);
    expect(A.currentToolColor(A.chooseTool(s, "text"))).toEqual([24, 24, 26]);
    expect(A.chooseTool(s, "draw").tool).toBeNull();
    expect(A.currentToolColor(A.chooseTool(s, "draw"))).toEqual([255, 222, 87]);
    s = A.setBrush(s, "marker");
    expect([s.brush, s.penWidth]).toEqual(["marker", 14]);
    expect(A.setToolWidth(s, 30).penWidth).toBe(24);
    expect(A.setToolWidth(A.chooseTool(s, "shape"), 3).shapeWidth).toBe(3);
  });

  it("merges strokes into one drawing, one undo step each, and a brush change starts another", () => {
    let s = A.chooseTool(fresh(), "draw");
    s = A.finishStroke(A.previewStroke(s, 0, stroke), 0, stroke);
    s = A.finishStroke(s, 0, stroke);
    expect(s.drawings).toHaveLength(1);
    expect(s.drawings[0]!.strokes).toHaveLength(2);
    expect(s.inkDraft).toBeNull();
    s = A.finishStroke(A.setBrush(s, "marker"), 0, stroke);
    expect(s.drawings.map((d) => d.opacity)).toEqual([1, 0.35]);
    expect(s.history.undoStack.map((e) => e.label)).toEqual(["Рисунок", "Рисунок", "Рисунок"]);
    expect(undone(undone(s)).drawings[0]!.strokes).toHaveLength(1);
    // a stroke after a shape starts a new drawing
    s = A.finishStroke(A.addShape(s, 0, rectShape), 0, stroke);
    expect(s.drawings).toHaveLength(4);
    expect(s.drawings[2]).toMatchObject({ closed: true, width: 1.8, shape: { kind: "rect" } });
  });

  it("erases in one undo step, and a miss records none", () => {
    let s = A.finishStroke(fresh(), 0, [{ x: 0.1, y: 0.5 }, { x: 0.9, y: 0.5 }]);
    const sheet = { width: 600, height: 800 };
    const before = s.history.undoStack.length;
    s = A.eraseStart(s);
    s = A.eraseStep(s, 0, { x: 0.5, y: 0.45 }, { x: 0.5, y: 0.5 }, 8, sheet);
    s = A.eraseStep(s, 0, { x: 0.5, y: 0.5 }, { x: 0.5, y: 0.55 }, 8, sheet);
    s = A.eraseEnd(s);
    expect(s.drawings[0]!.strokes).toHaveLength(2);
    expect(s.history.undoStack).toHaveLength(before + 1);
    expect(s.history.undoStack.at(-1)!.label).toBe("Стёрто");
    const miss = A.eraseEnd(A.eraseStep(A.eraseStart(s), 0, { x: 0.5, y: 0.9 }, { x: 0.6, y: 0.9 }, 8, sheet));
    expect(miss.history.undoStack).toHaveLength(before + 1);
    expect(undone(s).drawings[0]!.strokes).toHaveLength(1);
  });

  it("recolours and re-widens the selected item, and moves a drawing in one step", () => {
    let s = A.addShape({ ...fresh(), tool: "shape" }, 0, { ...rectShape, kind: "arrow" });
    s = { ...s, selectedDrawing: 0 };
    expect(A.placedStyle(s)).toEqual({ kind: "shape", color: [214, 40, 32], width: 1.8 });
    s = A.recolourSelected(s, [0, 0, 255]);
    expect(s.drawings[0]!.color).toEqual([0, 0, 255]);
    expect(s.history.undoStack.at(-1)!.label).toBe("Цвет изменён");
    // a picker's drag: previews recolour without a step, the release makes one from the colour before it
    const dragSteps = s.history.undoStack.length;
    let dragged = s;
    for (let g = 0; g < 20; g++) dragged = A.previewRecolour(dragged, [g, 0, 0]);
    expect(dragged.history.undoStack).toHaveLength(dragSteps);
    dragged = A.recolourSelected(dragged, [9, 9, 9]);
    expect(dragged.history.undoStack).toHaveLength(dragSteps + 1);
    expect(undone(dragged).drawings[0]!.color).toEqual([0, 0, 255]);
    const head = A.setSelectedWidth(s, 5).drawings[0]!.strokes[1]!;
    expect(head).toHaveLength(3);
    const steps = s.history.undoStack.length;
    let moved = startGesture(s);
    for (let i = 0; i < 10; i++) moved = A.moveDrawing(moved, 0, 0.01, 0);
    moved = finishGesture(moved, "Рисунок передвинут");
    expect(moved.history.undoStack).toHaveLength(steps + 1);
    expect((moved.drawings[0]!.shape as any).from.x).toBeCloseTo(0.2);
    expect(redo(undone(moved)).state.drawings[0]).toEqual(moved.drawings[0]);
    // annotations report strike for strikeout; nothing selected, nothing recoloured
    const marked = drawMarkup(fresh(), "strike", 0, { x: 0.1, y: 0.1, width: 0.2, height: 0.01 }, [1, 1, 1]);
    expect(A.placedStyle({ ...marked, selectedAnnotation: 0 })).toMatchObject({ kind: "strike" });
    expect(A.recolourSelected(marked, [0, 0, 0])).toBe(marked);
  });

  it("places notes and callouts from the draft and switches the tool off", () => {
    let s = A.beginTextDraft(A.chooseTool(fresh(), "callout"), 1, 0.9, 0.5);
    expect(A.submitNoteOrCallout(s, documents, "  ").callouts).toHaveLength(0);
    s = A.submitNoteOrCallout(s, documents, "Проверить размер");
    expect(s.callouts[0]).toMatchObject({ page: 1, x: expect.closeTo(0.58), tip: [0.9, 0.5], contents: "Проверить размер" });
    expect(s).toMatchObject({ tool: null, selectedCallout: 0, textDraft: null });
    s = A.changeCallout(s, 0, { contents: "Иначе" });
    expect(s.history.undoStack.at(-1)!.label).toBe("Выноска переписана");
    s = A.submitNoteOrCallout(A.beginTextDraft(A.chooseTool(s, "note"), 0, 0.2, 0.3), documents, "");
    expect(s.annotations[0]).toMatchObject({ kind: "note", x: 0.2, y: 0.3, color: [255, 222, 87], contents: "" });
    expect(s).toMatchObject({ tool: null, selectedAnnotation: 0, selectedCallout: null });
  });

  it("turns a stamp to a normalised angle only when it changes", () => {
    const stamp = { signature: 1, page: 0, x: 0.1, y: 0.1, width: 0.2, rotationDeg: 0, opacity: 1 };
    const s = { ...fresh(), stamps: [stamp] };
    const cases: Array<[number, number]> = [
      [90, 90],
      [-90, -90],
      [270, -90],
      [180, 180],
      [-180, 180],
      [540, 180],
      [12.34, 12.3],
      [-450, -90],
    ];
    for (const [given, stored] of cases) expect(A.setStampRotation(s, 0, given).stamps[0]!.rotationDeg, String(given)).toBe(stored);
    expect(A.setStampRotation(s, 0, 360)).toBe(s);
    expect(A.setStampRotation(s, 0, 90).history.undoStack.at(-1)!.label).toBe("Штамп повёрнут");
  });

  it("marks selected text strip by strip on the sheet holding each centre", () => {
    const sheets = [
      { page: 0, box: { left: 100, top: 0, width: 600, height: 800 } },
      { page: 1, box: { left: 100, top: 820, width: 600, height: 800 } },
    ];
    const strips = stripsOf(
      [
        { left: 160, top: 80, width: 120, height: 16 },
        { left: 160, top: 900, width: 60, height: 16 },
        { left: 160, top: 100, width: 0.4, height: 16 },
        { left: 10, top: 100, width: 50, height: 16 },
        { left: 160, top: 810, width: 50, height: 8 },
      ],
      sheets,
    );
    expect(strips.map((s) => s.page)).toEqual([0, 1]);
    expect(strips[0]!.rect).toEqual({ x: 0.1, y: 1 - 0.1 - 0.02, width: 0.2, height: 0.02 });
    const marked = A.markSelection(fresh(), "strike", strips, new Map());
    expect(marked.annotations.map((a) => [a.kind, a.page])).toEqual([["strikeout", 0], ["strikeout", 1]]);
    expect(marked.history.undoStack).toHaveLength(2);
    // a strike or an underline is the tool's thin band through or under the words, a highlight covers them
    const band = 2.2 / 842;
    const [struck, under, lit] = ["strike", "underline", "highlight"].map((tool) => A.markSelection(fresh(), tool, strips.slice(0, 1), new Map()).annotations[0]!);
    expect(struck!.height).toBeCloseTo(band, 9);
    expect(struck!.y + band / 2).toBeCloseTo(0.88 + 0.01, 9);
    expect([under!.y, under!.height, under!.width]).toEqual([0.88, band, 0.2]);
    expect([lit!.y, lit!.height]).toEqual([0.88, 0.02]);
    expect(A.markSelection(fresh(), "highlight", [], new Map()).statusNote?.text).toBe("Сначала выделите текст на странице");

    const picked: string[] = [];
    const menu = (text: string, annotate: boolean) =>
      pageContextMenu({
        t: translator("ru"),
        mod: "Ctrl",
        capture: { text, strips },
        busy: false,
        pages: { at: 0, count: 2, cuts: [] },
        actions: {
          copyText: () => undefined,
          selectPageText: () => undefined,
          findText: () => undefined,
          print: () => undefined,
          snapshot: () => undefined,
          properties: () => undefined,
          cutAfter: () => undefined,
          markSelection: annotate ? (tool) => picked.push(tool) : undefined,
        },
        has: { snapshot: true, properties: false, search: false },
      }).filter((e): e is PopupItem => e !== "sep");
    const items = menu("слово", true).filter((e) => ["Подсветить", "Подчеркнуть", "Зачеркнуть"].includes(e.label));
    expect(items.map((e) => e.disabled)).toEqual([false, false, false]);
    for (const item of items) item.onPick();
    expect(picked).toEqual(["highlight", "underline", "strike"]);
    expect(menu(" ", true).find((e) => e.label === "Подсветить")!.disabled).toBe(true);
    expect(menu("слово", false).some((e) => e.label === "Подсветить")).toBe(false);
  });
});
