import { describe, expect, it } from "vitest";
import type { KeyContext, KeyPress } from "../src/workspace/shortcuts";
import { shortcutFor } from "../src/workspace/shortcuts";

const idle: KeyContext = {
  inField: false,
  inDocumentDialog: false,
  busy: false,
  empty: false,
  mode: "reader",
  searchOpen: false,
  textSelected: false,
  hasClipboard: false,
  selectedCallout: false,
  selectedDrawing: false,
  selectedAnnotation: false,
  selectedObject: false,
  selectedStamp: false,
  selectedCover: false,
  snapshotMode: false,
  propertiesOpen: false,
  shortcutsOpen: false,
  textDraft: false,
  signaturePanelOpen: false,
  tool: false,
};

function press(key: string, extra: Partial<KeyPress> = {}): KeyPress {
  const code = /^[a-z]$/.test(key) ? `Key${key.toUpperCase()}` : key;
  return { key, code, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...extra };
}
const ctrl = (key: string, extra: Partial<KeyPress> = {}) => press(key, { ctrlKey: true, ...extra });
const kind = (p: KeyPress, c: Partial<KeyContext> = {}) => {
  const d = shortcutFor(p, { ...idle, ...c });
  return d === null ? "none" : d.action === null ? "held" : d.action.kind;
};

describe("keyboard shortcuts", () => {
  it("map keys to actions in the order they are tested", () => {
    const cases: Array<[string, KeyPress, Partial<KeyContext>, string]> = [
      ["F1", press("F1"), {}, "toggleShortcuts"],
      ["F3 opens search", press("F3"), {}, "openSearch"],
      ["F3 steps through hits", press("F3"), { searchOpen: true }, "stepHit"],
      ["Ctrl+G", ctrl("g"), { searchOpen: true }, "stepHit"],
      ["Ctrl+S", ctrl("s"), {}, "save"],
      ["Meta+S", press("s", { metaKey: true }), {}, "save"],
      ["Ctrl+S on a Russian layout", ctrl("ы", { code: "KeyS" }), {}, "save"],
      ["Ctrl+Shift+Z", ctrl("z", { shiftKey: true }), {}, "redo"],
      ["Ctrl+A in reader", ctrl("a"), {}, "selectPageText"],
      ["Ctrl+A in annotate", ctrl("a"), { mode: "annotate" }, "selectAllPages"],
      ["Ctrl+C with text selected copies the text", ctrl("c"), { textSelected: true, selectedCover: true }, "none"],
      ["Ctrl+C with a cover", ctrl("c"), { selectedCover: true }, "copySelected"],
      ["Ctrl+V without clipboard", ctrl("v"), {}, "none"],
      ["Ctrl+V with clipboard", ctrl("v"), { hasClipboard: true }, "paste"],
      ["Delete with a stamp and a callout", press("Delete"), { selectedStamp: true, selectedCallout: true }, "removeCallout"],
      ["Delete with a drawing and an annotation", press("Delete"), { selectedAnnotation: true, selectedDrawing: true }, "removeDrawing"],
      ["Delete with an object outside edit mode", press("Delete"), { selectedObject: true, selectedCover: true }, "removeCover"],
      ["Delete with an object in edit mode", press("Delete"), { mode: "edit", selectedObject: true }, "hideObject"],
      ["Delete in reader", press("Delete"), {}, "deleteCurrentPage"],
      ["Backspace in composer", press("Backspace"), { mode: "composer" }, "deleteSelectedPages"],
      ["ArrowRight", press("ArrowRight"), {}, "page"],
      ["End", press("End"), {}, "page"],
      ["arrows on an empty tab", press("ArrowRight"), { empty: true }, "none"],
      ["arrows in composer", press("ArrowRight"), { mode: "composer" }, "none"],
      ["+", press("+"), {}, "zoomStep"],
      ["=", press("="), {}, "zoomStep"],
      ["-", press("-"), {}, "zoomStep"],
      ["0", press("0"), {}, "fitPage"],
      ["[ on a Russian layout", press("х", { code: "BracketLeft" }), {}, "rotateCurrent"],
      ["] in composer", press("]", { code: "BracketRight" }), { mode: "composer" }, "rotateSelected"],
      ["a plain letter", press("k"), {}, "none"],
    ];
    for (const [name, p, c, expected] of cases) expect(kind(p, c), name).toBe(expected);
  });

  it("walk Escape down from the snapshot to leaving the mode: a tool goes before the mode", () => {
    const cases: Array<[Partial<KeyContext>, string]> = [
      [{ snapshotMode: true, tool: true }, "snapshotOff"],
      [{ propertiesOpen: true, shortcutsOpen: true }, "closeProperties"],
      [{ shortcutsOpen: true, tool: true }, "closeShortcuts"],
      [{ textDraft: true, tool: true }, "clearTextDraft"],
      [{ signaturePanelOpen: true, tool: true }, "closeSignaturePanel"],
      [{ tool: true, selectedStamp: true, mode: "annotate" }, "clearTool"],
      [{ selectedStamp: true, mode: "annotate" }, "leaveToReader"],
    ];
    for (const [c, expected] of cases) expect(kind(press("Escape"), c), JSON.stringify(c)).toBe(expected);
    // the web view keeps its own Escape, and the brackets
    expect(shortcutFor(press("Escape"), idle)?.prevent).toBe(false);
    expect(shortcutFor(press("[", { code: "BracketLeft" }), idle)?.prevent).toBe(false);
    expect(shortcutFor(ctrl("s"), idle)?.prevent).toBe(true);
  });

  it("in a text field act only on F1, F3, Ctrl+S and, inside a document dialog, on Ctrl+Z", () => {
    const field = { inField: true };
    expect(kind(press("F1"), field)).toBe("toggleShortcuts");
    expect(kind(press("F3"), field)).toBe("openSearch");
    expect(kind(ctrl("s"), field)).toBe("save");
    expect(kind(ctrl("s", { altKey: true }), field)).toBe("none");
    expect(kind(press("Delete"), field)).toBe("none");
    expect(kind(press("ArrowRight"), field)).toBe("none");
    expect(kind(ctrl("z"), field)).toBe("none");
    expect(kind(ctrl("z"), { ...field, inDocumentDialog: true })).toBe("undo");
  });

  it("hold back whatever changes or writes the document while the workspace is busy, still keeping the web view off it", () => {
    const busy = { busy: true, hasClipboard: true };
    for (const p of [ctrl("s"), ctrl("z"), ctrl("z", { shiftKey: true }), ctrl("p"), ctrl("v"), press("Delete"), press("]", { code: "BracketRight" })]) {
      const decision = shortcutFor(p, { ...idle, ...busy });
      expect(decision?.action ?? null, `${p.key} ${p.ctrlKey}`).toBeNull();
    }
    expect(shortcutFor(ctrl("s"), { ...idle, ...busy })?.prevent).toBe(true);
    expect(shortcutFor(ctrl("p"), { ...idle, ...busy })?.prevent).toBe(true);
    // reading goes on
    expect(kind(press("ArrowRight"), busy)).toBe("page");
    expect(kind(press("+"), busy)).toBe("zoomStep");
    expect(kind(ctrl("z"), { ...idle, inField: true, inDocumentDialog: true, busy: true })).toBe("held");
  });
});
