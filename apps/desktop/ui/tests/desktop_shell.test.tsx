// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { DesktopShell } from "../src/workspace/DesktopShell";
import { KEYS } from "../src/foundation/storage";
import { MemoryStore, documentCommands, fakeInvoke } from "./helpers";
import { button, fakeShell, freshRoot, freshStorage, settle, tabNames } from "./shell_fakes";

let root: HTMLElement;
let store: MemoryStore;
freshStorage((s) => (store = s));
freshRoot((el) => (root = el));

function backEnd(pending: string[] = [], failing: string[] = []) {
  let docs = 0;
  return fakeInvoke({
    ...documentCommands(() => ++docs),
    take_pending_files: () => pending,
    selftest_enabled: () => false,
    image_to_pdf: ({ path }: { path: string }) => {
      if (failing.includes(path)) throw { code: "malformed", message: "не картинка" };
      return `/pictures/${path.split("/").pop()}.pdf`;
    },
    write_diagnostic: () => "/log",
  });
}

/** The shell asking about two files, from a drop or from the command line; answers its back end. */
async function askedAboutTwo(dropped: boolean) {
  const fake = fakeShell();
  const back = backEnd(dropped ? [] : ["/docs/one.pdf", "/docs/two.pdf"]);
  await act(() => render(<DesktopShell shell={fake.shell} invoke={back.invoke} />, root));
  await settle();
  if (dropped) fake.drop({ type: "drop", paths: ["/docs/one.pdf", "/docs/two.pdf"] });
  await settle();
  return back;
}

describe("DesktopShell", () => {
  it("takes the command-line files, asks, converts the picture and opens one merging tab", async () => {
    const fake = fakeShell();
    const back = backEnd(["/docs/one.pdf", "/docs/two.png"]);
    await act(() => render(<DesktopShell shell={fake.shell} invoke={back.invoke} />, root));
    await settle();
    const dialog = document.querySelector('[role="dialog"][aria-label="Что сделать с файлами"]');
    expect(dialog?.textContent).toContain("Файлов к открытию: 2");
    // the diagnostic lines of the start aside; a tab lists the saved signatures once as it starts
    const commands = () =>
      back.calls.map((c) => c.command).filter((c) => c !== "write_diagnostic" && c !== "list_saved_signatures");
    expect(commands()).toEqual(["take_pending_files"]);
    await act(() => button(dialog!, "Объединить в один").click());
    await settle();
    expect(commands().slice(0, 2)).toEqual(["take_pending_files", "image_to_pdf"]);
    expect(back.calls.filter((c) => c.command === "list_saved_signatures").length).toBeGreaterThanOrEqual(1);
    // One tab opens the PDF and the converted picture, one after the other.
    const opened = back.calls.filter((c) => c.command === "open_document").map((c) => c.args!.path);
    expect(opened).toEqual(["/docs/one.pdf", "/pictures/two.png.pdf"]);
    expect(tabNames(root)).toEqual(["one.pdf и ещё 1"]);
    // both files are the tab's opening: nothing unsaved yet
    expect(fake.titles.at(-1)).toBe("one.pdf и ещё 1 — QuorvanPDF");
    expect(store.getItem(KEYS.dropAnswer)).toBeNull();
  });

  it.each([
    { from: "the command line", dropped: false, stays: true },
    { from: "a drop", dropped: true, stays: false },
  ])("a press beside the question about files from $from keeps it: $stays", async ({ dropped, stays }) => {
    const back = await askedAboutTwo(dropped);
    const veil = document.querySelector(".drop-overlay")!;
    await act(() => void veil.dispatchEvent(new Event("pointerdown", { bubbles: true })));
    await settle();
    const dialog = document.querySelector('[role="dialog"][aria-label="Что сделать с файлами"]');
    expect(dialog !== null).toBe(stays);
    if (!stays) {
      expect(back.calls.some((c) => c.command === "open_document")).toBe(false);
      return;
    }
    await act(() => button(dialog!, "Объединить в один").click());
    await settle();
    expect(tabNames(root)).toEqual(["one.pdf и ещё 1"]);
  });

  it.each([
    { from: "the command line", dropped: false },
    { from: "a drop", dropped: true },
  ])("Escape cancels the question about files from $from", async ({ dropped }) => {
    const back = await askedAboutTwo(dropped);
    const dialog = document.querySelector('[role="dialog"][aria-label="Что сделать с файлами"]')!;
    // the question has the keyboard: its first choice is focused
    expect(document.activeElement?.textContent).toBe("Объединить в один");
    const escape = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    await act(() => void document.activeElement!.dispatchEvent(escape));
    await settle();
    expect(dialog.isConnected).toBe(false);
    expect(back.calls.some((c) => c.command === "open_document")).toBe(false);
    expect(tabNames(root)).toEqual(["Новая вкладка"]);
  });

  it("opens the files asked for before it rendered without asking the back end again", async () => {
    const fake = fakeShell();
    const back = backEnd(["/docs/late.pdf"]);
    const hooks = { pendingFiles: Promise.resolve(["/docs/early.pdf"]) };
    await act(() => render(<DesktopShell shell={fake.shell} invoke={back.invoke} hooks={hooks} />, root));
    await settle();
    expect(back.calls.map((c) => c.command)).not.toContain("take_pending_files");
    expect(tabNames(root)).toEqual(["early.pdf"]);
  });

  it("takes the files a later launch handed over, as the command line's, into new tabs", async () => {
    const fake = fakeShell();
    const handed: string[][] = [["/docs/first.pdf"]];
    let docs = 0;
    const back = fakeInvoke({
      ...documentCommands(() => ++docs),
      take_pending_files: () => handed.shift() ?? [],
      selftest_enabled: () => false,
      write_diagnostic: () => "/log",
    });
    await act(() => render(<DesktopShell shell={fake.shell} invoke={back.invoke} />, root));
    await settle();
    expect(tabNames(root)).toEqual(["first.pdf"]);
    handed.push(["/docs/отчёт за май.pdf"]);
    fake.filesOpened();
    await settle();
    expect(tabNames(root)).toEqual(["first.pdf", "отчёт за май.pdf"]);
    expect(fake.titles.at(-1)).toBe("отчёт за май.pdf — QuorvanPDF");
    // Two at once ask, as the command line's do.
    handed.push(["/docs/a.pdf", "/docs/b.pdf"]);
    fake.filesOpened();
    await settle();
    const dialog = document.querySelector('[role="dialog"][aria-label="Что сделать с файлами"]');
    expect(dialog?.textContent).toContain("Файлов к открытию: 2");
    await act(() => button(dialog!, "Открыть по отдельности").click());
    await settle();
    expect(tabNames(root)).toEqual(["first.pdf", "отчёт за май.pdf", "a.pdf", "b.pdf"]);
    // Nothing left to take: nothing changes.
    fake.filesOpened();
    await settle();
    expect(tabNames(root)).toEqual(["first.pdf", "отчёт за май.pdf", "a.pdf", "b.pdf"]);
    expect(back.calls.filter((c) => c.command === "take_pending_files").length).toBe(4);
  });

  it("remembers the answer when asked to, and opens apart without asking next time", async () => {
    const fake = fakeShell();
    const back = backEnd();
    await act(() => render(<DesktopShell shell={fake.shell} invoke={back.invoke} />, root));
    await settle();
    fake.drop({ type: "drop", paths: ["/a.pdf", "/b.pdf", "/notes.txt"] });
    await settle();
    const dialog = document.querySelector('[role="dialog"]')!;
    await act(() => (dialog.querySelector('input[type="checkbox"]') as HTMLInputElement).click());
    await act(() => button(dialog, "Открыть по отдельности").click());
    await settle();
    expect(store.getItem(KEYS.dropAnswer)).toBe("порознь");
    expect(tabNames(root)).toEqual(["a.pdf", "b.pdf"]);
    fake.drop({ type: "drop", paths: ["/c.pdf", "/d.pdf"] });
    await settle();
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(tabNames(root)).toEqual(["a.pdf", "b.pdf", "c.pdf", "d.pdf"]);
  });

  it("shows names taken from files as text, never as markup", async () => {
    const fake = fakeShell();
    await act(() => render(<DesktopShell shell={fake.shell} invoke={backEnd().invoke} />, root));
    await settle();
    const hostile = '/tmp/<img src=x onerror="window.hit=1">.pdf';
    fake.drop({ type: "drop", paths: [hostile] });
    await settle();
    expect(root.querySelector("img")).toBeNull();
    expect(tabNames(root)).toEqual(['<img src=x onerror="window.hit=1">.pdf']);
  });

  it("lists pictures that could not be converted and opens the rest", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const fake = fakeShell();
    store.setItem(KEYS.dropAnswer, "вместе");
    await act(() => render(<DesktopShell shell={fake.shell} invoke={backEnd([], ["/x/bad.png"]).invoke} />, root));
    await settle();
    fake.drop({ type: "drop", paths: ["/x/good.pdf", "/x/bad.png"] });
    await settle();
    expect(root.querySelector(".failed-strip")?.textContent).toContain("Не удалось прочитать: /x/bad.png");
    expect(tabNames(root)).toEqual(["good.pdf"]);
    expect(warn).toHaveBeenCalledWith("[Quorvan] картинка не стала страницей:", "/x/bad.png", expect.anything());
    warn.mockRestore();
    await act(() => (root.querySelector('.failed-strip button[aria-label="Закрыть"]') as HTMLButtonElement).click());
    expect(root.querySelector(".failed-strip")).toBeNull();
  });

  it("lets the window close at once when nothing is unsaved", async () => {
    const fake = fakeShell();
    await act(() => render(<DesktopShell shell={fake.shell} invoke={backEnd().invoke} />, root));
    await settle();
    expect(fake.requestClose()).toBe(false);
  });

  it("speaks the system's language, whatever the web view reports", async () => {
    expect(navigator.language.toLowerCase().startsWith("ru")).toBe(false);
    const cases: Array<[string, string, string]> = [
      ["ru_RU.UTF-8", "Новая вкладка", "Закрыть вкладку"],
      ["en_US.UTF-8", "New tab", "Close tab"],
    ];
    for (const [system, name, close] of cases) {
      const fake = fakeShell();
      fake.shell.systemLanguage = () => system;
      await act(() => render(<DesktopShell shell={fake.shell} invoke={backEnd().invoke} />, root));
      await settle();
      expect(tabNames(root), system).toEqual([name]);
      expect(root.querySelector(".tab-close")?.getAttribute("title")).toBe(close);
      await act(() => render(null, root));
    }
  });
});
