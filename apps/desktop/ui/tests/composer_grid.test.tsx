// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { NativeEngine } from "../src/engine/native_engine";
import { SignatureFileStore } from "../src/engine/signature_store";
import { Workspace } from "../src/workspace/Workspace";
import type { WorkspaceProps } from "../src/workspace/workspace_props";
import { defaultCrop, defaultNumbering } from "../src/composer/page_tools";
import { PagePreviews, PreviewContext } from "../src/page/PagePreviews";
import { PageGrid } from "../src/composer/PageGrid";
import { ThumbnailRenderer } from "../src/render/thumbnail_renderer";
import { planOfDocument } from "../src/session/plan";
import { documentCommands, fakeInvoke } from "./helpers";
import { button, freshRoot, freshStorage, settle } from "./shell_fakes";

let root: HTMLElement;
freshStorage();
freshRoot((el) => (root = el));

// happy-dom lays nothing out: the grid gets the size of a window that holds four columns and three rows.
const restores: Array<() => void> = [];
afterEach(() => restores.splice(0).forEach((restore) => restore()));
function gridSize(width: number, height: number) {
  for (const [name, value] of [["clientWidth", width], ["clientHeight", height]] as const) {
    const own = Object.getOwnPropertyDescriptor(HTMLElement.prototype, name);
    Object.defineProperty(HTMLElement.prototype, name, {
      configurable: true,
      get(this: HTMLElement) {
        return this.classList.contains("page-grid") ? value : 0;
      },
    });
    restores.push(() => (own ? Object.defineProperty(HTMLElement.prototype, name, own) : undefined));
  }
}

async function composer(pageCount: number) {
  gridSize(714, 738);
  let id = 0;
  const back = fakeInvoke(documentCommands(() => ++id, pageCount));
  const props = {
    engine: new NativeEngine(back.invoke),
    signatureStore: new SignatureFileStore(back.invoke),
    pickFiles: async () => [],
    pickSavePath: async () => null,
    pickSaveDir: async () => null,
    превратить: async (paths: string[]) => paths,
    startPending: false,
    version: "0.1.56",
    autoUpdate: true,
    onAutoUpdate: () => undefined,
    onCheckUpdates: () => undefined,
    updateStatus: "",
    subtitle: () => "",
    active: true,
    tabsSlot: null,
    droppedPaths: ["/docs/report.pdf"],
    startMode: "composer",
    startBlank: false,
    onTitleChange: () => undefined,
    onDirtyChange: () => undefined,
    onSaveChange: () => undefined,
    onOpenInNewTab: () => undefined,
    onNewBlankTab: () => undefined,
  } as WorkspaceProps;
  await act(() => render(<Workspace {...props} />, root));
  await settle();
  return back;
}

const grid = () => root.querySelector<HTMLElement>(".page-grid")!;
const cell = (position: number) => root.querySelector<HTMLElement>(`.cell[data-position="${position}"]`)!;
const selected = () => Array.from(root.querySelectorAll(".cell.selected")).map((c) => Number((c as HTMLElement).dataset.position));
const order = () => Array.from(root.querySelectorAll(".cell .cell-number")).map((n) => n.textContent);
const click = (element: HTMLElement, init: MouseEventInit = {}) =>
  act(() => void element.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, ...init })));
const key = (target: EventTarget, k: string, init: KeyboardEventInit = {}) =>
  act(() => void target.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true, ...init })));
const type = (input: HTMLInputElement, value: string) =>
  act(() => {
    input.value = value;
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
const field = (label: string) =>
  Array.from(root.querySelectorAll<HTMLLabelElement>(".settings label")).find((l) => l.querySelector("span")?.textContent === label)!;

// A whole workspace renders in each test: a loaded machine gets minutes, not the default seconds.
describe("the page grid", { timeout: 120_000 }, () => {
  it("mounts only the rows near the view and asks for their thumbnails at width 260", async () => {
    const back = await composer(100);
    expect(grid().getAttribute("role")).toBe("listbox");
    expect(grid().getAttribute("aria-multiselectable")).toBe("true");
    // three visible rows and two below, four columns
    expect(root.querySelectorAll(".cell")).toHaveLength(28);
    await settle();
    const renders = back.calls.filter((c) => c.command === "render_page").map((c) => c.args as { width: number; index: number });
    expect(new Set(renders.map((r) => r.width))).toEqual(new Set([260]));
    expect(Math.max(...renders.map((r) => r.index))).toBeLessThan(28);
    expect(root.querySelectorAll(".cell canvas").length).toBeGreaterThan(0);
  });

  it("selects by click, Ctrl, Shift and the keys, and opens the anchor with Enter", async () => {
    await composer(10);
    await click(cell(1));
    await click(cell(3), { ctrlKey: true });
    expect(selected()).toEqual([1, 3]);
    await click(cell(5), { shiftKey: true });
    expect(selected()).toEqual([1, 3, 4, 5]);
    await key(grid(), "ArrowRight", { shiftKey: true });
    expect(selected()).toEqual([1, 3, 4, 5]);
    await key(grid(), "ArrowDown");
    expect(selected()).toEqual([8]);
    await key(grid(), "End", { shiftKey: true });
    expect(selected()).toEqual([8, 9]);
    expect(root.querySelector(".counts")?.textContent).toContain("выделено 2");
    await key(grid(), "Enter");
    expect(root.querySelector(".page-grid")).toBeNull();
    expect(root.querySelector<HTMLInputElement>(".page-input")!.value).toBe("10");
  });

  it("duplicates, rotates and deletes the selection, each one undo step, and sets cuts with the handles", async () => {
    await composer(4);
    await click(cell(1));
    await act(() => button(root, "Дублировать").click());
    expect(order()).toEqual(["1", "2", "3", "4", "5"]);
    await click(cell(0));
    await key(window, "]");
    expect(cell(0).querySelector(".cell-badge")?.textContent).toBe("90°");
    await click(cell(3));
    await act(() => button(root, "Удалить").click());
    expect(root.querySelectorAll(".cell")).toHaveLength(4);
    const handle = cell(2).querySelector<HTMLButtonElement>(".cut-handle")!;
    expect(cell(0).querySelector(".cut-handle")).toBeNull();
    expect(handle.title).toBe("Разрезать здесь");
    await click(handle);
    expect(cell(2).classList.contains("cut")).toBe(true);
    expect(cell(2).querySelector(".cut-handle")!.getAttribute("aria-pressed")).toBe("true");
    expect(root.querySelector(".counts")?.textContent).toContain("2 файла");
    // cut, delete, rotate, duplicate: four steps back to the opened plan
    for (let i = 0; i < 4; i++) await key(window, "z", { ctrlKey: true, code: "KeyZ" });
    expect(order()).toEqual(["1", "2", "3", "4"]);
    expect(root.querySelector(".cell-badge")).toBeNull();
    expect(root.querySelector(".cell.cut")).toBeNull();
  });
});

describe("the numbering and crop dialogs", { timeout: 120_000 }, () => {
  it("keeps the number size within 4..48 and the margin within 0..144 and previews the numbers", async () => {
    await composer(3);
    await act(() => button(root, "Нумерация").click());
    expect(root.querySelector(".settings-overlay")?.getAttribute("aria-label")).toBe("Нумерация листов");
    const size = field("Кегль").querySelector("input")!;
    const margin = field("Отступ").querySelector("input")!;
    await type(size, "100");
    await type(margin, "500");
    await act(() => void size.dispatchEvent(new FocusEvent("blur")));
    await act(() => void margin.dispatchEvent(new FocusEvent("blur")));
    expect([size.value, margin.value]).toEqual(["48", "144"]);
    await type(size, "2");
    await act(() => void size.dispatchEvent(new FocusEvent("blur")));
    expect(size.value).toBe("4");
    await act(() => root.querySelector<HTMLButtonElement>('.number-places [title="Снизу справа"]')!.click());
    await act(() => button(root, "1 / 24").click());
    expect(root.querySelector(".statusbar .status-note")?.textContent).toBe("Листы пронумерованы");
    expect(button(root, "Готово")).toBeTruthy();
    // a press on the overlay outside the dialog closes it
    await act(() => void root.querySelector(".settings-overlay")!.dispatchEvent(new Event("pointerdown", { bubbles: true })));
    expect(root.querySelector(".settings-overlay")).toBeNull();
  });

  it.each(["Нумерация", "Обрезка"])("closes %s on a press beside it, which still reaches the mode button it landed on", async (tool) => {
    await composer(3);
    await act(() => button(root, tool).click());
    expect(root.querySelector(".settings-overlay")).not.toBeNull();
    const reader = button(root, "Просмотр");
    await act(() => void reader.dispatchEvent(new Event("pointerdown", { bubbles: true })));
    expect(root.querySelector(".settings-overlay")).toBeNull();
    await act(() => reader.click());
    expect(reader.getAttribute("aria-selected")).toBe("true");
    expect(root.querySelector(".page-grid")).toBeNull();
  });

  it("previews the numbers and the crop on the page column's sheets", async () => {
    const numbering = { ...defaultNumbering(3), place: "bottomRight", format: "{n} / {всего}" };
    const crop = { ...defaultCrop(3), left: 0.1, top: 0.2, from: 1 };
    const sheet = (index: number) =>
      act(() =>
        render(
          <PreviewContext.Provider value={{ numbering, crop }}>
            <PagePreviews index={index} sheet={{ width: 595, height: 842 }} shownPt={{ width: 595, height: 842 }} />
          </PreviewContext.Provider>,
          root,
        ),
      );
    await sheet(0);
    const number = root.querySelector<HTMLElement>(".page-number")!;
    expect(number.textContent).toBe("1 / 3");
    expect([number.style.fontSize, number.style.transform]).toEqual(["10px", "translateX(-100%)"]);
    expect(parseFloat(number.style.left)).toBeCloseTo((1 - 24 / 595) * 100, 6);
    expect(parseFloat(number.style.bottom)).toBeCloseTo((24 / 842) * 100, 6);
    // the crop starts at the second sheet
    expect(root.querySelector(".crop-frame")).toBeNull();
    await sheet(1);
    const frame = root.querySelector<HTMLElement>(".crop-frame")!;
    expect([frame.style.left, frame.style.top, frame.style.width, frame.style.height]).toEqual(["10%", "20%", "90%", "80%"]);
    expect(root.querySelectorAll(".crop-shade")).toHaveLength(4);
  });

  it("measures the crop's millimetres on the page as shown, turned by 90°", async () => {
    await composer(2);
    await click(cell(0));
    await key(window, "]");
    await act(() => button(root, "Обрезка").click());
    const left = field("Слева");
    const top = field("Сверху");
    await type(left.querySelector("input")!, "10");
    await type(top.querySelector("input")!, "90");
    await act(() => void top.querySelector("input")!.dispatchEvent(new FocusEvent("blur")));
    // the page is 595 × 842 pt upright: turned, 10 % of its shown width is 29.7 mm
    expect(left.querySelector(".settings-after")?.textContent).toBe("30 мм");
    expect(top.querySelector("input")!.value).toBe("45");
    expect(top.querySelector(".settings-after")?.textContent).toBe("94 мм");
    expect(Array.from(root.querySelectorAll(".settings.crop .settings-note")).map((n) => n.textContent)).toContain("Останется 267 × 115 мм");
    expect(root.querySelector(".statusbar .status-note")?.textContent).toBe("Поля обрезаны");
    await act(() => button(root, "Убрать обрезку").click());
    expect(root.querySelector(".statusbar .status-note")?.textContent).toBe("Обрезка убрана");
  });
});

describe("stamps in the cells", { timeout: 120_000 }, () => {
  const pages = Array.from({ length: 4 }, (_, index) => ({ index, widthPt: 595, heightPt: 842, rotationDeg: 0 }));
  const documents = new Map([[1, { label: "a.pdf", byteLen: 1, pageCount: 4, pages }]]);
  const signature = { id: 7, width: 600, height: 200, rgba: new Uint8Array(600 * 200 * 4), inkCoverage: 0.1 };
  const stamp = { signature: 7, page: 1, x: 0.25, y: 0.5, width: 0.5, rotationDeg: 0, opacity: 1 };

  async function grid(pending: boolean) {
    gridSize(714, 738);
    const calls: Array<[string, ...number[]]> = [];
    const log =
      (name: string) =>
      (...args: number[]) =>
        void calls.push([name, ...args]);
    await act(() =>
      render(
        <PageGrid
          plan={planOfDocument(1, 4)}
          documents={documents}
          renderer={new ThumbnailRenderer({ now: () => 0 })}
          selection={[]}
          onSelectionChange={(s) => void calls.push(["selection", ...s])}
          onReorder={log("reorder")}
          cuts={[]}
          onToggleCut={log("cut")}
          onOpenPage={log("open")}
          stamps={[stamp]}
          signatures={new Map([[7, signature]])}
          pendingSignature={pending}
          onPlaceStamp={log("place")}
          selectedStamp={null}
          onSelectStamp={log("selectStamp")}
          onMoveStamp={log("moveStamp")}
          onResizeStamp={log("resizeStamp")}
          onStampDragEnd={(kind) => void calls.push([`end ${kind}`])}
        />,
        root,
      ),
    );
    return calls;
  }

  it("draws a stamp in its own cell at its place on the picture, and a press selects and moves it, not the cell", async () => {
    const calls = await grid(false);
    expect(cell(0).querySelector(".stamp")).toBeNull();
    const drawn = cell(1).querySelector<HTMLElement>(".cell-paper .stamp")!;
    // An A4 picture is 134 × 190 px in its cell: the stamp is half as wide, its bottom-left at (0.25, 0.5).
    expect(drawn.style.left).toBe("33.5px");
    expect(drawn.style.width).toBe("67px");
    expect(parseFloat(drawn.style.top)).toBeCloseTo(190 - 95 - 67 / 3, 1);
    await act(() => void drawn.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0, clientX: 10, clientY: 10 })));
    await act(() => void drawn.dispatchEvent(new PointerEvent("pointermove", { bubbles: true, clientX: 23.4, clientY: 29 })));
    await act(() => void drawn.dispatchEvent(new PointerEvent("pointerup", { bubbles: true, clientX: 23.4, clientY: 29 })));
    await click(drawn);
    expect(calls.map((c) => c[0])).toEqual(["selectStamp", "moveStamp", "end move"]);
    const [, index, x, y] = calls[1]!;
    expect(index).toBe(0);
    expect(x).toBeCloseTo(0.25 + 13.4 / 134, 5);
    expect(y).toBeCloseTo(0.5 - 19 / 190, 5);
  });

  it("places a waiting signature at the clicked point of a picture", async () => {
    const calls = await grid(true);
    expect(cell(2).classList.contains("placing")).toBe(true);
    const paper = cell(2).querySelector<HTMLElement>(".cell-paper")!;
    paper.getBoundingClientRect = () => ({ left: 100, top: 50, width: 134, height: 190, right: 234, bottom: 240, x: 100, y: 50, toJSON: () => null });
    await click(paper, { clientX: 100 + 0.25 * 134, clientY: 50 + 0.4 * 190 });
    expect(calls).toHaveLength(1);
    const [name, position, x, y] = calls[0]!;
    expect([name, position]).toEqual(["place", 2]);
    expect(x).toBeCloseTo(0.25, 5);
    expect(y).toBeCloseTo(0.6, 5);
  });
});
