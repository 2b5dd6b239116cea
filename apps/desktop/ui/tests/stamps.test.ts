import { describe, expect, it } from "vitest";
import type { DocumentInfo } from "../src/engine/types";
import { mergeLoaded } from "../src/signatures/signature_library";
import { finishedStroke } from "../src/signatures/pad_strokes";
import { decodedSize } from "../src/signatures/decode_image";
import { nameForType, sniffPictureType } from "../src/signatures/picture_type";
import { textLines, textMetrics } from "../src/signatures/text_image";
import {
  draggedCorner,
  normalizeAngle,
  padOutputBox,
  pointerAngle,
  resizedWidth,
  snappedTurn,
  stampBox,
  textStampSize,
} from "../src/stamps/stamp_geometry";
import {
  applyWatermark,
  editStampText,
  forgetSignatureStamps,
  placeTextStamp,
  removeWatermark,
  setStampRotation,
  turnStamp,
  unusedHidden,
} from "../src/stamps/stamp_session";
import { coveredByWatermark, currentWatermark, DEFAULT_WATERMARK, settingsFromFields } from "../src/stamps/watermark";
import { planOfDocument } from "../src/session/plan";
import type { TabSignature } from "../src/session/records";
import type { SessionState } from "../src/session/session";
import { saveSourceOf } from "../src/workspace/save_workspace";
import { WorkspaceStore } from "../src/session/workspace_store";
import {
  duplicateSelectedPages,
  finishGesture,
  initialSession,
  openedAppend,
  openedReplace,
  placePendingSignature,
  redo,
  startGesture,
  undo,
} from "../src/session/session";

const A4 = { index: 0, widthPt: 595, heightPt: 842, rotationDeg: 0 };
const LANDSCAPE = { index: 0, widthPt: 842, heightPt: 595, rotationDeg: 0 };
const docs = new Map<number, DocumentInfo>([
  [1, { label: "a.pdf", byteLen: 1, pageCount: 2, pages: [A4, { ...A4, index: 1 }] }],
  [2, { label: "b.pdf", byteLen: 1, pageCount: 1, pages: [LANDSCAPE] }],
]);
const opened = (pages = 2): SessionState => openedReplace(initialSession("annotate"), planOfDocument(1, pages));

function placed(): SessionState {
  return placePendingSignature({ ...opened(), pendingSignature: 7 }, docs, { width: 600, height: 200 }, 0, 0.5, 0.5);
}

describe("placing a signature", () => {
  it("puts a 600 × 200 picture on A4 at 0.3335 × 0.0786, centred on the click", () => {
    const stamp = placed().stamps[0]!;
    expect(stamp.width).toBeCloseTo(0.3335, 4);
    const height = stamp.width * (200 / 600) * (595 / 842);
    expect(height).toBeCloseTo(0.0786, 4);
    expect(stamp.x + stamp.width / 2).toBeCloseTo(0.5);
    expect(stamp.y + height / 2).toBeCloseTo(0.5);
    expect(stamp.rotationDeg).toBe(0);
  });
});

describe("angles", () => {
  it.each([
    [270, -90],
    [540, 180],
    [-180, 180],
    [180, 180],
    [-0, 0],
    [359.96, 0],
    [-90.04, -90],
    [-179.96, 180],
    [12.34, 12.3],
    [NaN, 0],
    [Infinity, 0],
    [-Infinity, 0],
  ])("%s normalises to %s", (input, want) => {
    const got = normalizeAngle(input);
    expect(got).toBe(want);
    expect(Object.is(got, -0)).toBe(false);
  });

  it("reads the pointer about the centre with 0 up and clockwise positive, and snaps with Shift", () => {
    const c = { x: 100, y: 100 };
    expect(pointerAngle(c, { x: 100, y: 50 })).toBeCloseTo(0);
    expect(pointerAngle(c, { x: 150, y: 100 })).toBeCloseTo(90);
    expect(pointerAngle(c, { x: 50, y: 100 })).toBeCloseTo(-90);
    expect(snappedTurn(38, 0, true)).toBe(45);
    expect(snappedTurn(38, 0, false)).toBe(38);
    // the offset taken at the press is kept through the drag
    expect(snappedTurn(100, 10, true)).toBe(90);
    expect(snappedTurn(200, 0, true)).toBe(-165);
  });
});

describe("the stamp layer's numbers", () => {
  it("boxes a stamp from the bottom-left corner, y up", () => {
    const box = stampBox({ x: 0.25, y: 0.1, width: 0.5 }, { width: 400, height: 100 }, { width: 800, height: 1000 });
    expect(box).toEqual({ left: 200, top: 1000 - 100 - 100, width: 400, height: 100 });
  });

  it.each([
    ["inside", 0.2, 0.2, 80, -100, 0.3, 0.3],
    ["past the right and top edges", 0.9, 0.9, 400, -800, 1, 1],
    ["past the left and bottom edges", 0.1, 0.1, -800, 800, 0, 0],
  ])("drags %s", (_name, x0, y0, dx, dy, x, y) => {
    const to = draggedCorner(x0, y0, dx, dy, { width: 800, height: 1000 });
    expect(to.x).toBeCloseTo(x);
    expect(to.y).toBeCloseTo(y);
  });

  it.each([
    [0.3, 80, 0.4],
    [0.3, -1000, 0.05],
    [0.9, 500, 1],
  ])("resizes %s by %s px to %s", (w0, dx, want) => {
    expect(resizedWidth(w0, dx, 800)).toBeCloseTo(want);
  });
});

describe("turning and rewriting stamps in the session", () => {
  it("records one step per settings-bar change and none for the same normalised angle", () => {
    const state = placed();
    const turned = setStampRotation(state, 0, 270);
    expect(turned.stamps[0]!.rotationDeg).toBe(-90);
    expect(turned.history.undoStack.at(-1)!.label).toBe("Штамп повёрнут");
    expect(setStampRotation(turned, 0, -450)).toBe(turned);
    expect(undo(turned).state.stamps[0]!.rotationDeg).toBe(0);
  });

  it("makes a whole turning drag one undo step", () => {
    let state = startGesture(placed());
    for (const d of [10, 20, 45]) state = turnStamp(state, 0, d);
    state = finishGesture(state, "Штамп повёрнут");
    expect(state.history.undoStack.length).toBe(2);
    const back = undo(state).state;
    expect(back.stamps[0]!.rotationDeg).toBe(0);
    expect(redo(back).state.stamps[0]!.rotationDeg).toBe(45);
  });

  it("places a text at its top-left corner and rewrites it in place, keeping its turn", () => {
    const text = { value: "Проверено", sizePt: 14, color: [0, 0, 0] as [number, number, number] };
    const picture = { width: 595 * 4 * 0.5, height: 100 };
    let state = placeTextStamp(opened(), docs, { page: 1, x: 0.2, y: 0.8 }, 11, picture, text);
    const made = state.stamps[0]!;
    const size = textStampSize(picture, { width: 595, height: 842 });
    expect(made.width).toBeCloseTo(0.5);
    expect(made.y).toBeCloseTo(0.8 - size.height);
    expect(state.history.undoStack.at(-1)!.label).toBe("Текст добавлен");
    state = setStampRotation(state, 0, 30);
    const draft = editStampText(state, 0)!;
    expect(draft).toMatchObject({ page: 1, stamp: 0, value: "Проверено", sizePt: 14 });
    state = placeTextStamp(state, docs, draft, 12, { width: 400, height: 100 }, { ...text, value: "Новый" });
    expect(state.stamps).toHaveLength(1);
    expect(state.stamps[0]).toMatchObject({ signature: 12, x: made.x, y: made.y, rotationDeg: 30, text: { value: "Новый" } });
    expect(state.history.undoStack.at(-1)!.label).toBe("Надпись переписана");
    // the rewritten text's old picture is still reachable by undo, so it is kept
    expect(unusedHidden(state, [11, 12])).toEqual([]);
  });
});

describe("the watermark", () => {
  const picture = { width: 1000, height: 200 };
  const mixed = () => openedAppend(opened(1), planOfDocument(2, 1));

  it("reads the dialog's fields with their defaults and limits", () => {
    expect(settingsFromFields({ text: "Копия", width: "", angle: "", density: "0" })).toMatchObject({
      width: 0.7,
      angle: 0,
      opacity: 0.18,
    });
    expect(settingsFromFields({ text: "x", width: "5", angle: "120", density: "200" })).toMatchObject({
      width: 0.1,
      angle: 90,
      opacity: 1,
    });
  });

  it("centres one stamp on every page as shown, and applied twice leaves one set", () => {
    let state = applyWatermark(mixed(), docs, 20, picture, DEFAULT_WATERMARK);
    state = applyWatermark(state, docs, 21, picture, { ...DEFAULT_WATERMARK, text: "Образец" });
    expect(state.stamps.map((s) => [s.page, s.signature])).toEqual([
      [0, 21],
      [1, 21],
    ]);
    const [portrait, landscape] = state.stamps;
    expect(portrait!.x).toBeCloseTo(0.15);
    expect(portrait!.y).toBeCloseTo((1 - 0.7 * 0.2 * (595 / 842)) / 2);
    expect(landscape!.y).toBeCloseTo((1 - 0.7 * 0.2 * (842 / 595)) / 2);
    expect(portrait).toMatchObject({ rotationDeg: 30, opacity: 0.18 });
    expect(currentWatermark(state.stamps)?.settings.text).toBe("Образец");
    expect(unusedHidden(state, [20, 21])).toEqual([]);
    const removed = removeWatermark(state);
    expect(removed.stamps).toEqual([]);
    expect(removed.history.undoStack.at(-1)!.label).toBe("Водяной знак убран");
    expect(currentWatermark(undo(removed).state.stamps)?.signature).toBe(21);
  });

  it("covers pages appended or duplicated after it was laid", () => {
    const library = (id: number) => (id === 20 ? picture : undefined);
    let state = applyWatermark(opened(1), docs, 20, picture, DEFAULT_WATERMARK);
    expect(coveredByWatermark(state.stamps, state.plan, docs, library)).toBe(state.stamps);
    state = openedAppend(state, planOfDocument(2, 1));
    state = duplicateSelectedPages({ ...state, selection: [1] });
    const covered = coveredByWatermark(state.stamps, state.plan, docs, library);
    expect(covered.map((s) => s.page).sort()).toEqual([0, 1, 2]);
    expect(covered.every((s) => s.signature === 20)).toBe(true);
  });

  it("is saved on pages appended just before the save, before the tab has laid it there", () => {
    const store = new WorkspaceStore();
    const entry: TabSignature = { id: 20, ...picture, rgba: new Uint8Array(4), inkCoverage: 1 };
    const laid = applyWatermark(opened(1), docs, 20, picture, DEFAULT_WATERMARK);
    store.update((state) => ({ ...state, documents: docs, signatures: [entry], session: openedAppend(laid, planOfDocument(2, 1)) }));
    expect(store.session.stamps.map((s) => s.page)).toEqual([0]);
    expect(saveSourceOf(store).stamps.map((s) => s.page)).toEqual([0, 1]);
  });
});

describe("the library", () => {
  const entry = (id: number, storeKey?: string): TabSignature => ({
    id,
    width: 1,
    height: 1,
    rgba: new Uint8Array(4),
    inkCoverage: 1,
    ...(storeKey ? { storeKey } : {}),
  });

  it("puts loaded signatures first and replaces an entry of the same saved file", () => {
    const merged = mergeLoaded([entry(1, "a"), entry(2), entry(3, "b")], [entry(10, "b"), entry(11, "c")]);
    expect(merged.map((s) => s.id)).toEqual([10, 11, 1, 2]);
  });

  it("takes a forgotten signature's stamps off every page without an undo step", () => {
    let state = placed();
    state = placePendingSignature({ ...state, pendingSignature: 7 }, docs, { width: 600, height: 200 }, 1, 0.5, 0.5);
    const steps = state.history.undoStack.length;
    const gone = forgetSignatureStamps({ ...state, pendingSignature: 7 }, 7);
    expect(gone.stamps).toEqual([]);
    expect(gone.pendingSignature).toBeNull();
    expect(gone.history.undoStack.length).toBe(steps);
  });

  it("brings back no stamp of a forgotten signature by undo, redo or a save after them", () => {
    // placed, then another signature placed and undone (a redo step), then the first forgotten
    let state = placed();
    state = placePendingSignature({ ...state, pendingSignature: 8 }, docs, { width: 600, height: 200 }, 1, 0.5, 0.5);
    state = undo(state).state;
    state = forgetSignatureStamps(state, 7);
    state = forgetSignatureStamps(state, 8);
    for (const move of [undo, redo, redo]) {
      state = move(state).state;
      expect(state.stamps).toEqual([]);
    }
    const store = new WorkspaceStore();
    const dangling = { ...state, stamps: [placed().stamps[0]!] };
    store.update((s) => ({ ...s, documents: docs, signatures: [entry(8)], session: dangling }));
    expect(saveSourceOf(store).stamps).toEqual([]);
  });

  it("releases a hidden picture only when neither the stamps, the clipboard nor the history use it", () => {
    const state = { ...placed(), history: { undoStack: [], redoStack: [] } };
    expect(unusedHidden(state, [7, 8])).toEqual([8]);
    expect(unusedHidden({ ...state, stamps: [] }, [7])).toEqual([7]);
    expect(unusedHidden({ ...state, stamps: [], clipboardItem: { kind: "stamp", item: state.stamps[0]! } }, [7])).toEqual([]);
  });
});

describe("pictures", () => {
  it.each([
    [[600, 200], [600, 200]],
    [[4000, 1000], [2000, 500]],
    [[3, 9000], [1, 2000]],
  ])("decodes %s at %s", ([w, h], [ew, eh]) => {
    expect(decodedSize(w!, h!)).toEqual({ width: ew, height: eh });
  });

  const png = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0]);
  const jpeg = Uint8Array.from([0xff, 0xd8, 0xff, 0xe0, 0]);
  it.each([
    ["photo.jpg", jpeg, "photo.jpg"],
    ["photo.JPEG", jpeg, "photo.JPEG"],
    ["photo.png", jpeg, "photo.jpg"],
    ["scan", png, "scan.png"],
    ["odd.dat", Uint8Array.from([1, 2, 3]), "odd.dat"],
  ])("names %s by its bytes as %s", (name, bytes, want) => {
    expect(nameForType(name, bytes)).toBe(want);
  });

  it("reads the type from the first bytes", () => {
    expect(sniffPictureType(jpeg)?.mime).toBe("image/jpeg");
    expect(sniffPictureType(png)?.mime).toBe("image/png");
    expect(sniffPictureType(new Uint8Array())).toBeNull();
  });

  it("lays text out at 4 px a point with its lines split at any line end", () => {
    expect(textLines("а\r\nб\rв\nг")).toEqual(["а", "б", "в", "г"]);
    expect(textMetrics(10)).toEqual({ font: 40, lineHeight: 52, padding: 6, baseline: 32 });
  });
});

describe("the signature pad", () => {
  it.each([
    ["a wide stroke", [[{ x: 10, y: 10 }, { x: 310, y: 60 }]], 1200, Math.round((54.8 * 1200) / 304.8)],
    ["a tall stroke", [[{ x: 5, y: 0 }, { x: 5, y: 40 }]], Math.round((4.8 * 1200) / 44.8), 1200],
  ])("scales %s to 1200 px on its longer side", (_name, strokes, width, height) => {
    const box = padOutputBox(strokes)!;
    expect(box.width).toBe(width);
    expect(box.height).toBe(height);
  });

  it("keeps a single click as a short dash and finds nothing in no strokes", () => {
    const dash = finishedStroke([{ x: 3, y: 4 }]);
    expect(dash).toEqual([{ x: 3, y: 4 }, { x: 3.5, y: 4 }]);
    const box = padOutputBox([dash])!;
    expect(Math.max(box.width, box.height)).toBe(1200);
    expect(padOutputBox([])).toBeNull();
    expect(padOutputBox([[{ x: 1, y: 1 }]])).toBeNull();
  });
});
