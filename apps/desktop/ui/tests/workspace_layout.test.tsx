// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { NativeEngine } from "../src/engine/native_engine";
import { KEYS } from "../src/foundation/storage";
import { Workspace } from "../src/workspace/Workspace";
import type { WorkspaceProps } from "../src/workspace/workspace_props";
import { SignatureFileStore } from "../src/engine/signature_store";
import { ProgressVeil } from "../src/workspace/ProgressVeil";
import { note } from "../src/session/session";
import { MemoryStore, documentCommands, fakeInvoke } from "./helpers";
import { freshRoot, freshStorage, settle } from "./shell_fakes";

let root: HTMLElement;
let store: MemoryStore;
// Registered first so that it runs last, after the root is gone.
afterEach(() => vi.useRealTimers());
freshStorage((s) => (store = s));
freshRoot((el) => (root = el));

function workspace(pageCount: number, extra: Partial<WorkspaceProps> = {}, handlers: Record<string, (args: any) => unknown> = {}) {
  let id = 0;
  const back = fakeInvoke({ ...documentCommands(() => ++id, pageCount), ...handlers });
  const titles: string[] = [];
  const saves: Array<(() => Promise<boolean>) | null> = [];
  const props: WorkspaceProps = {
    engine: new NativeEngine(back.invoke),
    signatureStore: new SignatureFileStore(back.invoke),
    pickFiles: async () => [],
    pickSavePath: async () => "/out/a.pdf",
    pickSaveDir: async () => "/out",
    превратить: async (paths) => paths,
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
    startMode: undefined,
    startBlank: false,
    onTitleChange: (title) => void titles.push(title),
    onDirtyChange: () => undefined,
    onSaveChange: (save) => void saves.push(save),
    onOpenInNewTab: () => undefined,
    onNewBlankTab: () => undefined,
    ...extra,
  };
  return { props, back, titles, saves };
}

const key = (k: string, init: KeyboardEventInit = {}) =>
  act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true, ...init })));
const text = (selector: string) => root.querySelector(selector)?.textContent ?? null;
const pageField = () => root.querySelector<HTMLInputElement>(".page-input")!;

describe("the workspace layout", () => {
  it("opens the tab's file, names the tab, and counts and pages through it from the keyboard", async () => {
    const { props, titles, saves } = workspace(5);
    await act(() => render(<Workspace {...props} />, root));
    await settle();
    expect(titles.at(-1)).toBe("report.pdf — QuorvanPDF");
    expect(text(".counts")).toBe("5 стр.");
    expect(text(".page-total")).toBe("/ 5");
    expect(pageField().value).toBe("1");
    expect(typeof saves.at(-1)).toBe("function");
    await key("ArrowRight");
    await key("End");
    expect(pageField().value).toBe("5");
    await key("Home");
    expect(pageField().value).toBe("1");
    expect(root.querySelector('.modes [aria-selected="true"]')?.textContent).toBe("Просмотр");
  });

  it("deletes the current page with Delete, undoes it, and keeps a one-page plan whole", async () => {
    const { props, titles } = workspace(2);
    await act(() => render(<Workspace {...props} />, root));
    await settle();
    await key("Delete");
    expect(text(".counts")).toBe("1 стр. · не сохранено");
    expect(text(".status-note")).toBe("Страница удалена");
    expect(titles.at(-1)).toBe("• report.pdf — QuorvanPDF");
    await key("Delete");
    expect(text(".counts")).toBe("1 стр. · не сохранено");
    await key("z", { code: "KeyZ", ctrlKey: true });
    await settle();
    expect(text(".counts")).toBe("2 стр. · не сохранено");
    expect(text(".status-note")).toBe("Отменено: страница удалена");
  });

  it("holds Ctrl+Z and Delete back while a save runs", async () => {
    let answer: (path: string | null) => void = () => undefined;
    const { props } = workspace(3, { pickSavePath: () => new Promise((resolve) => (answer = resolve)) });
    await act(() => render(<Workspace {...props} />, root));
    await settle();
    await key("]");
    expect(text(".status-note")).toBe("Изменение");
    await key("s", { code: "KeyS", ctrlKey: true });
    await settle();
    await key("z", { code: "KeyZ", ctrlKey: true });
    await key("Delete");
    expect(text(".counts")).toBe("3 стр. · не сохранено");
    expect(text(".status-note")).toBe("Изменение");
    // the undo button waits too
    expect(root.querySelector<HTMLButtonElement>('button[aria-label="Отменить"]')!.disabled).toBe(true);
    await act(() => answer(null));
    await settle();
    expect(root.querySelector<HTMLButtonElement>('button[aria-label="Отменить"]')!.disabled).toBe(false);
    await key("z", { code: "KeyZ", ctrlKey: true });
    expect(text(".status-note")).toBe("Отменено: изменение");
  });

  it("leaves the side column out for one page until asked for, and ignores a stored width out of range", async () => {
    store.setItem(KEYS.sidebarWidth, "20");
    const { props } = workspace(1);
    await act(() => render(<Workspace {...props} />, root));
    await settle();
    expect(root.querySelector(".sidebar-box")).toBeNull();
    await act(() => root.querySelector<HTMLButtonElement>(".sidebar-show")!.click());
    expect(root.querySelector<HTMLElement>(".sidebar-box")!.style.width).toBe("108px");
    await act(() => root.querySelector<HTMLButtonElement>(".sidebar-menu-button")!.click());
    const hide = Array.from(root.querySelectorAll<HTMLButtonElement>(".sidebar-menu-item")).find((b) => b.textContent === "Скрыть боковое меню")!;
    await act(() => hide.click());
    expect(root.querySelector(".sidebar-box")).toBeNull();
    expect(store.getItem(KEYS.sidebarShown)).toBe("no");
    expect(store.getItem(KEYS.sidebarMode)).toBe("thumbs");
    expect(store.getItem(KEYS.pageLayout)).toBe("continuous");
  });

  it("keeps only digits in the page field and goes only to pages that exist", async () => {
    const { props } = workspace(20);
    await act(() => render(<Workspace {...props} />, root));
    await settle();
    const field = pageField();
    field.value = "12a";
    await act(() => void field.dispatchEvent(new Event("input", { bubbles: true })));
    expect(field.value).toBe("12");
    await act(() => void field.dispatchEvent(new FocusEvent("blur")));
    expect(pageField().value).toBe("12");
    field.value = "99";
    await act(() => void field.dispatchEvent(new Event("input", { bubbles: true })));
    await act(() => void field.dispatchEvent(new FocusEvent("blur")));
    expect(pageField().value).toBe("12");
  });

  it("switches modes, leaves them with Escape, and steps the zoom from the keyboard", async () => {
    const { props } = workspace(3);
    await act(() => render(<Workspace {...props} />, root));
    await settle();
    const tab = (name: string) => Array.from(root.querySelectorAll<HTMLButtonElement>(".modes button")).find((b) => b.textContent === name)!;
    await act(() => tab("Пометки").click());
    expect(root.querySelector(".toolbar .done")).not.toBeNull();
    await key("Escape");
    expect(root.querySelector('.modes [aria-selected="true"]')?.textContent).toBe("Просмотр");
    expect(root.querySelector(".toolbar .done")).toBeNull();
    // Nothing is laid out here, so the fitted page has its least width (60 px, a scale below the first step).
    await key("=");
    expect(text(".status-zoom")).toBe("50 %");
    await key("+");
    expect(text(".status-zoom")).toBe("75 %");
    await key("0");
    expect(text(".status-zoom")).toBe("Страница");
    await act(() => root.querySelector<HTMLButtonElement>(".status-zoom")!.click());
    expect(text(".status-zoom")).toBe("По ширине");
  });

  it("shows the start screen with the recent files on an empty tab", async () => {
    store.setItem(KEYS.recent, JSON.stringify([{ label: "old.pdf", byteLen: 1_572_864, path: "/home/me/Docs/old.pdf", at: Date.now() }]));
    const { props } = workspace(1, { droppedPaths: null });
    await act(() => render(<Workspace {...props} />, root));
    await settle();
    expect(root.querySelector(".toolbar")).toBeNull();
    expect(text(".recent-name")).toBe("old.pdf");
    expect(text(".recent-where")).toBe("Docs");
    expect(text(".recent-size")).toBe("1.5 МБ");
    await act(() => root.querySelector<HTMLButtonElement>(".recent-forget")!.click());
    expect(root.querySelector(".recent")).toBeNull();
    expect(root.querySelector(".start-inner.alone")).not.toBeNull();
  });

  it("asks for a password in a form and opens with it", async () => {
    let tries = 0;
    const { props } = workspace(2, {}, {
      open_document: ({ password }: { password: string | null }) => {
        tries++;
        if (password !== "secret") throw { code: "password_required", message: "нужен пароль" };
        return { docId: 1, info: { label: "locked.pdf", byteLen: 10, pageCount: 1, pages: [{ index: 0, widthPt: 100, heightPt: 100, rotationDeg: 0 }] } };
      },
    });
    await act(() => render(<Workspace {...props} />, root));
    await settle();
    expect(text(".password label")).toBe("Документ «report.pdf» защищён паролем");
    const input = root.querySelector<HTMLInputElement>("#pdf-password")!;
    const submit = async (value: string) => {
      input.value = value;
      await act(() => void input.dispatchEvent(new Event("input", { bubbles: true })));
      await act(() => void root.querySelector("form.password")!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true })));
      await settle();
    };
    await submit("guess");
    expect(text(".password label")).toBe("Пароль к «report.pdf» не подошёл. Попробуйте ещё раз");
    await submit("secret");
    expect(root.querySelector(".password")).toBeNull();
    expect(text(".counts")).toBe("1 стр.");
    expect(tries).toBe(3);
  });
});

describe("the progress veil", () => {
  it("appears two seconds after an operation starts and not for one that ends sooner", async () => {
    vi.useFakeTimers();
    await act(() => render(<ProgressVeil label="Сохраняю" />, root));
    await act(() => void vi.advanceTimersByTime(1999));
    expect(root.querySelector(".progress-veil")).toBeNull();
    await act(() => void vi.advanceTimersByTime(1));
    expect(text(".progress-text")).toBe("Сохраняю Работа идёт. На тяжёлых файлах это занимает время.");
    await act(() => render(<ProgressVeil label={null} />, root));
    expect(root.querySelector(".progress-veil")).toBeNull();
    await act(() => render(<ProgressVeil label="Открываю файл" />, root));
    await act(() => void vi.advanceTimersByTime(1500));
    await act(() => render(<ProgressVeil label={null} />, root));
    await act(() => void vi.advanceTimersByTime(5000));
    expect(root.querySelector(".progress-veil")).toBeNull();
  });

  it("shows the step it is at, which changes under the shown veil without hiding it", async () => {
    vi.useFakeTimers();
    const step = (k: number) => note("Часть {k} из {n} — «{name}»; записано {done} из {total} стр.", { k, n: 2, name: `a-${k}.pdf`, done: k - 1, total: 2 });
    await act(() => render(<ProgressVeil label="Сохраняю" detail={step(1)} />, root));
    await act(() => void vi.advanceTimersByTime(2000));
    expect(text(".progress-detail")).toBe("Часть 1 из 2 — «a-1.pdf»; записано 0 из 2 стр.");
    await act(() => render(<ProgressVeil label="Сохраняю" detail={step(2)} />, root));
    expect(text(".progress-detail")).toBe("Часть 2 из 2 — «a-2.pdf»; записано 1 из 2 стр.");
  });
});
