import { describe, expect, it, vi } from "vitest";
import { NativeEngine } from "../src/engine/native_engine";
import { readRecent } from "../src/foundation/recent";
import { translator } from "../src/i18n/translator";
import { countsText, noteText, pageFieldDigits, pageFieldTarget, saveButton, titleOf, undoTitle, zoomLabel } from "../src/workspace/bar_texts";
import { pageContextMenu, queryOf } from "../src/workspace/context_menu";
import type { PopupItem } from "../src/foundation/PopupMenu";
import { redoWorkspace, undoWorkspace } from "../src/session/history_actions";
import { openInWorkspace, openPaths, openedNote } from "../src/workspace/opening";
import { followLink, snapshotPageArea } from "../src/workspace/page_actions";
import { recordLiveEdits, rotateCurrentPage, setFieldFill, toggleCut } from "../src/session/session";
import { saveWorkspace } from "../src/workspace/save_workspace";
import { WorkspaceStore } from "../src/session/workspace_store";
import { lostFormFields } from "../src/workspace/use_document_queries";
import type { PanelName, Panels } from "../src/workspace/use_panels";
import { CLOSED, closePanel, showPanel, togglePanel } from "../src/workspace/use_panels";
import { bitmapAnswer, fakeInvoke, fakeSnapshotRoad } from "./helpers";
import { freshStorage } from "./shell_fakes";

const ru = translator("ru");
const en = translator("en");

describe("texts of the bars", () => {
  it("name the save button by the number of files and the undo button by the newest step", () => {
    expect(saveButton(ru, 2)).toEqual({ text: "Сохранить 3 файла", title: "Сохранить 3 файла" });
    expect(saveButton(ru, 0)).toEqual({ text: "Сохранить", title: "Сохранить (⌘S)" });
    expect(saveButton(en, 1).text).toBe("Save 2 files");
    expect(undoTitle(ru, "Страница удалена")).toBe("Отменить: страница удалена (⌘Z)");
    expect(undoTitle(ru, null)).toBe("Отменить (⌘Z)");
    expect([zoomLabel(ru, "fit-page"), zoomLabel(ru, "fit-width"), zoomLabel(ru, 1.254)]).toEqual(["Страница", "По ширине", "125 %"]);
  });

  it("count what the workspace holds, leaving out what is zero", () => {
    const session = {
      plan: [{ source: 1, pageIndex: 0, rotationDeg: 0 }, { source: 1, pageIndex: 1, rotationDeg: 0 }],
      selection: [],
      stamps: [
        { signature: 1, page: 0, x: 0, y: 0, width: 0.1, rotationDeg: 0, opacity: 1 },
        { signature: 2, page: 0, x: 0, y: 0, width: 0.1, rotationDeg: 0, opacity: 1 },
      ],
      annotations: [],
      callouts: [],
      drawings: [],
      markups: [],
      cuts: [1],
      dirty: true,
    };
    expect(countsText(ru, { session, hiddenSignatures: new Set([2]) })).toBe("2 стр. · подписей 1 · текста 1 · 2 файла · не сохранено");
    expect(countsText(ru, { session: { ...session, stamps: [], cuts: [], dirty: false }, hiddenSignatures: new Set() })).toBe("2 стр.");
  });

  it("keep the page field's digits and go only to pages that exist", () => {
    expect(pageFieldDigits("12a")).toBe("12");
    expect(pageFieldTarget("12a", 20)).toBe(11);
    expect(pageFieldTarget("21", 20)).toBeNull();
    expect(pageFieldTarget("0", 20)).toBeNull();
    expect(pageFieldTarget("", 20)).toBeNull();
  });

  it("title the tab and fill status notes after translating", () => {
    expect(titleOf([], false, "QuorvanPDF")).toBe("QuorvanPDF");
    expect(titleOf(["a.pdf", "b.pdf", "c.pdf"], true, "QuorvanPDF")).toBe("• a.pdf и ещё 2 — QuorvanPDF");
    const cases: Array<[number, number, string, string]> = [
      [3, 104_858, "a.pdf: 3 pages, 0.1 MB, parsed in 5 ms", "a.pdf: 3 стр., 0.1 МБ, разбор за 5 мс"],
      [1, 3 * 1_048_576, "a.pdf: 1 page, 3.0 MB, parsed in 5 ms", "a.pdf: 1 стр., 3.0 МБ, разбор за 5 мс"],
      [2, 12_783, "a.pdf: 2 pages, 12 KB, parsed in 5 ms", "a.pdf: 2 стр., 12 КБ, разбор за 5 мс"],
      [1, 44, "a.pdf: 1 page, 1 KB, parsed in 5 ms", "a.pdf: 1 стр., 1 КБ, разбор за 5 мс"],
    ];
    for (const [pages, bytes, english, russian] of cases) {
      expect(noteText(en, openedNote("a.pdf", pages, bytes, 5))).toBe(english);
      expect(noteText(ru, openedNote("a.pdf", pages, bytes, 5))).toBe(russian);
    }
    expect(countsText(en, { session: { plan: [{ source: 1, pageIndex: 0, rotationDeg: 0 }], selection: [], stamps: [], annotations: [], callouts: [], drawings: [], markups: [], cuts: [], dirty: false }, hiddenSignatures: new Set() })).toBe("1 page");
    expect(noteText(en, { text: "Отменено: изменение", translate: false })).toBe("Отменено: изменение");
    expect(queryOf(`  ${"я".repeat(100)}  `)).toBe("я".repeat(80));
  });

  it.each([
    { name: "every page kept in order", pages: [[1, 0], [1, 1], [1, 2]], lost: 0 },
    { name: "reordered, a page twice", pages: [[1, 2], [1, 0], [1, 0], [1, 1]], lost: 0 },
    { name: "merged with another document's pages", pages: [[2, 0], [1, 0], [2, 1], [1, 2]], lost: 0 },
    { name: "the page of a field with one widget taken out", pages: [[1, 0], [1, 1]], lost: 1 },
    { name: "one of a radio group's two pages taken out", pages: [[1, 1], [1, 2]], lost: 2 },
    { name: "another document's page of the same number is not the field's", pages: [[2, 2]], lost: 4 },
    { name: "nothing to save", pages: [], lost: 0 },
  ])("counts the form fields a save loses: $name", ({ pages, lost }) => {
    // "a" and a nameless widget on page 0, the radio group "r" on pages 0 and 2, "b" on page 2
    const fields = [{ name: "a", page: 0 }, { name: "", page: 0 }, { name: "r", page: 0 }, { name: "r", page: 2 }, { name: "b", page: 2 }];
    const plan = pages.map(([source, pageIndex]) => ({ source: source!, pageIndex: pageIndex!, rotationDeg: 0 }));
    expect(lostFormFields(fields, plan, 1)).toBe(lost);
    expect(lostFormFields([], plan, 1)).toBe(0);
  });
});

describe("the tab's panels", () => {
  const open = (...names: PanelName[]) => names.reduce((p, name) => ({ ...p, [name]: true }), CLOSED);
  const openOf = (panels: Panels) => (Object.keys(panels) as PanelName[]).filter((name) => panels[name]).sort();

  it("share one place between search and comments, and leave the others as they are", () => {
    const cases: Array<[string, Panels, PanelName[]]> = [
      ["search shown over comments", showPanel(open("comments", "form"), "search"), ["form", "search"]],
      ["comments toggled over search", togglePanel(open("search", "settings"), "comments"), ["comments", "settings"]],
      ["search toggled off", togglePanel(open("search", "shortcuts"), "search"), ["shortcuts"]],
      ["settings toggled beside search", togglePanel(open("search"), "settings"), ["search", "settings"]],
      ["form toggled off", togglePanel(open("form", "comments"), "form"), ["comments"]],
      ["properties closed", closePanel(open("properties", "comments"), "properties"), ["comments"]],
    ];
    for (const [name, panels, expected] of cases) expect(openOf(panels), name).toEqual(expected);
  });
});

describe("the page's context menu", () => {
  function menu(at: number, cuts: number[], options: { busy?: boolean; text?: string; lang?: typeof ru } = {}) {
    const picked: string[] = [];
    const items = pageContextMenu({
      t: options.lang ?? ru,
      mod: "Ctrl",
      capture: { text: options.text ?? "" },
      busy: options.busy ?? false,
      pages: { at, count: 4, cuts },
      actions: {
        copyText: (text) => void picked.push(`copy ${text}`),
        selectPageText: () => void picked.push("select"),
        findText: (query) => void picked.push(`find ${query}`),
        print: () => void picked.push("print"),
        snapshot: () => void picked.push("snapshot"),
        properties: () => void picked.push("properties"),
        cutAfter: (page) => void picked.push(`cut after ${page}`),
      },
      has: { snapshot: true, properties: false, search: false },
    });
    const entries = items.filter((item): item is PopupItem => item !== "sep");
    return { items, entries, picked, item: (label: string) => entries.find((e) => e.label === label) };
  }

  it("splits after the page it is about, offers to take a split away, and cannot split after the last page", () => {
    const first = menu(0, []);
    expect(first.items.map((item) => (item === "sep" ? "—" : item.label))).toEqual([
      "Копировать",
      "Выделить весь текст страницы",
      "—",
      "Разрезать после этой страницы",
      "—",
      "Печать",
      "Снимок области",
    ]);
    first.item("Разрезать после этой страницы")!.onPick();
    expect(first.picked).toEqual(["cut after 0"]);

    const cases: Array<[string, number, number[], string, boolean]> = [
      ["a page before a cut", 1, [2], "Убрать разрез после этой страницы", false],
      ["a page after a cut", 2, [2], "Разрезать после этой страницы", false],
      ["the last page", 3, [1], "Разрезать после этой страницы", true],
    ];
    for (const [name, at, cuts, label, disabled] of cases) {
      const item = menu(at, cuts).item(label);
      expect(item, name).toBeDefined();
      expect(item!.disabled, name).toBe(disabled);
    }
    expect(menu(0, [], { busy: true }).item("Разрезать после этой страницы")!.disabled).toBe(true);
    expect(menu(1, [2], { lang: en }).item("Remove the split after this page")).toBeDefined();
    expect(menu(0, [], { text: " слово " }).item("Копировать")!.disabled).toBe(false);
  });
});

function info(label: string, pageCount: number) {
  return {
    label,
    byteLen: 3 * 1_048_576,
    pageCount,
    pages: Array.from({ length: pageCount }, (_, index) => ({ index, widthPt: 595, heightPt: 842, rotationDeg: 0 })),
  };
}

function backEnd(extra: Record<string, (args: any) => unknown> = {}) {
  let id = 0;
  const closed: number[] = [];
  const fake = fakeInvoke({
    open_document: ({ path, password }: { path: string; password: string | null }) => {
      if (path.includes("locked") && password !== "secret") throw { code: "password_required", message: "нужен пароль" };
      if (path.includes("broken")) throw { code: "malformed", message: "битый" };
      return { docId: ++id, info: info(path.split("/").pop()!, path.includes("one") ? 1 : 3) };
    },
    close_document: ({ docId }: { docId: number }) => (closed.push(docId), true),
    apply_plan: ({ plan, path }: { plan: { pages: unknown[] }; path: string }) => ({ path, byteLen: 1_048_576, pageCount: plan.pages.length }),
    edit_object: () => null,
    ...extra,
  });
  return { ...fake, closed, engine: new NativeEngine(fake.invoke) };
}

/** A workspace with one document opened from `path`. */
async function opened(back = backEnd(), path = "/docs/Report.PDF") {
  const store = new WorkspaceStore();
  await openInWorkspace(store, back.engine, { kind: "path", path }, "replace");
  return store;
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

async function until(probe: () => boolean): Promise<void> {
  for (let i = 0; i < 100 && !probe(); i++) await flush();
  expect(probe()).toBe(true);
}

describe("opening into a workspace", () => {
  freshStorage();

  it("replaces the session with a new document, joins a second one to the opening, and records both as recent", async () => {
    const back = backEnd();
    const store = new WorkspaceStore();
    await openPaths(store, back.engine, ["/docs/a.pdf", "/docs/b.pdf"], "replace");
    expect(store.session.plan.map((p) => [p.source, p.pageIndex])).toEqual([[1, 0], [1, 1], [1, 2], [2, 0], [2, 1], [2, 2]]);
    expect([...store.state.documents.values()].map((d) => d.label)).toEqual(["a.pdf", "b.pdf"]);
    expect(store.session.dirty).toBe(false);
    expect(store.session.openingState?.pages).toEqual(store.session.plan);
    expect(store.state.busy).toBe(false);
    expect(noteText(ru, store.session.statusNote)).toMatch(/^b\.pdf: 3 стр\., 3\.0 МБ, разбор за \d+ мс$/);
    expect(readRecent().map((r) => r.path)).toEqual(["/docs/b.pdf", "/docs/a.pdf"]);

    await openInWorkspace(store, back.engine, { kind: "path", path: "/docs/c.pdf" }, "replace");
    expect(back.closed).toEqual([1, 2]);
    expect([...store.state.handles.keys()]).toEqual([3]);
    expect(store.session.dirty).toBe(false);
    expect(store.session.history.undoStack).toEqual([]);
  });

  it("asks for a password, marks a wrong one, and shows other failures as title and hint", async () => {
    const back = backEnd();
    const store = new WorkspaceStore();
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const locked = { kind: "path" as const, path: "/docs/locked.pdf" };
    expect(await openInWorkspace(store, back.engine, locked, "replace")).toBe(false);
    expect(store.state.passwordPrompt).toEqual({ input: locked, mode: "replace", wrong: false });
    expect(store.session.errorText).toBeNull();
    await openInWorkspace(store, back.engine, locked, "replace", "guess");
    expect(store.state.passwordPrompt?.wrong).toBe(true);
    expect(await openInWorkspace(store, back.engine, locked, "replace", "secret")).toBe(true);
    expect(store.state.passwordPrompt).toBeNull();
    await openInWorkspace(store, back.engine, { kind: "path", path: "/docs/broken.pdf" }, "append");
    expect(store.session.errorText).toBe("Не удалось открыть «broken.pdf»: Файл повреждён или не является PDF. битый");
    expect(store.session.plan).toHaveLength(3);
    expect(error).toHaveBeenCalled();
    error.mockRestore();
  });

  /** Answers each password prompt with the next of `answers` (null cancels) and keeps the prompts seen. */
  function answering(store: WorkspaceStore, answers: Array<string | null>) {
    const asked: Array<{ path: string; wrong: boolean }> = [];
    let shown: unknown = null;
    store.subscribe(() => {
      const prompt = store.state.passwordPrompt;
      if (prompt === shown) return;
      shown = prompt;
      if (!prompt) return;
      asked.push({ path: prompt.input.path, wrong: prompt.wrong });
      const answer = answers.shift();
      queueMicrotask(() => (answer === null || answer === undefined ? store.cancelPasswordPrompt() : store.answerPassword(answer)));
    });
    return asked;
  }

  it("opens several files into one tab: each is in the tab or named, a locked one asks in its turn", async () => {
    const cases: Array<{ name: string; paths: string[]; answers: Array<string | null>; labels: string[]; asked: string[]; error: string | null }> = [
      { name: "locked first", paths: ["/docs/locked.pdf", "/docs/a.pdf"], answers: ["secret"], labels: ["locked.pdf", "a.pdf"], asked: ["locked.pdf"], error: null },
      { name: "locked second", paths: ["/docs/a.pdf", "/docs/locked.pdf", "/docs/b.pdf"], answers: ["guess", "secret"], labels: ["a.pdf", "locked.pdf", "b.pdf"], asked: ["locked.pdf", "locked.pdf wrong"], error: null },
      { name: "locked and cancelled", paths: ["/docs/a.pdf", "/docs/locked.pdf", "/docs/b.pdf"], answers: [null], labels: ["a.pdf", "b.pdf"], asked: ["locked.pdf"], error: "«locked.pdf» не открыт: пароль не введён" },
      { name: "locked alone, cancelled", paths: ["/docs/locked.pdf"], answers: [null], labels: [], asked: ["locked.pdf"], error: "«locked.pdf» не открыт: пароль не введён" },
      { name: "damaged first", paths: ["/docs/broken.pdf", "/docs/a.pdf"], answers: [], labels: ["a.pdf"], asked: [], error: "Не удалось открыть «broken.pdf»: Файл повреждён или не является PDF. битый" },
      { name: "damaged and locked", paths: ["/docs/broken.pdf", "/docs/locked.pdf", "/docs/one.pdf"], answers: [null], labels: ["one.pdf"], asked: ["locked.pdf"], error: "Не удалось открыть «broken.pdf»: Файл повреждён или не является PDF. битый; «locked.pdf» не открыт: пароль не введён" },
    ];
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    for (const c of cases) {
      const store = new WorkspaceStore();
      const asked = answering(store, [...c.answers]);
      const opened = await openPaths(store, backEnd().engine, c.paths, "replace");
      expect(opened, c.name).toBe(c.labels.length > 0);
      expect([...store.state.documents.values()].map((d) => d.label), c.name).toEqual(c.labels);
      expect(asked.map((a) => `${a.path.split("/").pop()}${a.wrong ? " wrong" : ""}`), c.name).toEqual(c.asked);
      expect(store.session.errorText, c.name).toBe(c.error);
      expect(store.state.passwordPrompt, c.name).toBeNull();
      // Opening is no edit: nothing to undo, nothing unsaved, and the opening state holds every opened page.
      expect(store.session.history.undoStack, c.name).toEqual([]);
      expect(store.session.dirty, c.name).toBe(false);
      expect(store.session.openingState?.pages ?? [], c.name).toEqual(store.session.plan);
      const pages = store.session.plan.length;
      await undoWorkspace(store);
      expect(store.session.plan, c.name).toHaveLength(pages);
    }
    error.mockRestore();
  });

  it("appends into a loaded workspace as one undo step per file, and undo takes it back", async () => {
    const back = backEnd();
    const store = await opened(back, "/docs/a.pdf");
    answering(store, ["secret"]);
    await openPaths(store, back.engine, ["/docs/locked.pdf", "/docs/one.pdf"], "append");
    expect(store.session.plan).toHaveLength(7);
    expect(store.session.history.undoStack).toHaveLength(2);
    expect(store.session.dirty).toBe(true);
    await undoWorkspace(store);
    expect(store.session.plan).toHaveLength(6);
  });

  it("lets a waiting opening go when the tab goes away during its password prompt", async () => {
    const store = new WorkspaceStore();
    const opening = openPaths(store, backEnd().engine, ["/docs/locked.pdf", "/docs/a.pdf"], "replace");
    await until(() => store.state.passwordPrompt !== null);
    store.dispose();
    expect(await opening).toBe(false);
  });

  it("closes a document that arrives after the tab went away", async () => {
    let answer: (value: unknown) => void = () => undefined;
    const fake = fakeInvoke({
      open_document: () => new Promise((resolve) => (answer = resolve)),
      close_document: () => true,
    });
    const store = new WorkspaceStore();
    const opening = openInWorkspace(store, new NativeEngine(fake.invoke), { kind: "path", path: "/a.pdf" }, "replace");
    store.dispose();
    answer({ docId: 9, info: info("a.pdf", 1) });
    expect(await opening).toBe(false);
    expect(fake.calls.map((c) => c.command)).toEqual(["open_document", "close_document"]);
  });
});

describe("saving a workspace", () => {
  freshStorage();

  it("writes one file under the proposed name, or one file per part into a folder", async () => {
    const back = backEnd();
    const store = await opened(back);
    store.updateSession((s) => rotateCurrentPage(s, 90));
    const proposed: string[] = [];
    const deps = { pickSavePath: async (name: string) => (proposed.push(name), "/out/r.pdf"), pickSaveDir: async () => "/out" };
    expect(await saveWorkspace(store, back.engine, deps)).toBe(true);
    // The dialog opens in the document's own folder, with its name.
    expect(proposed).toEqual(["/docs/Report-edited.pdf"]);
    expect(store.session.dirty).toBe(false);
    expect(noteText(ru, store.session.statusNote)).toMatch(/^Сохранено: 3 стр\., 1\.0 МБ, за \d+ мс$/);

    store.updateSession((s) => toggleCut(s, 2));
    expect(await saveWorkspace(store, back.engine, deps)).toBe(true);
    const written = back.calls.filter((c) => c.command === "apply_plan").map((c) => c.args!.path);
    expect(written).toEqual(["/out/r.pdf", "/out/Report-1.pdf", "/out/Report-2.pdf"]);
    expect(noteText(ru, store.session.statusNote)).toMatch(/^Сохранено 2 файла: 3 стр\., 2\.0 МБ, за \d+ мс$/);
  });

  it("names in the status bar, in both languages, each step the engine's passes could not do", async () => {
    const warned = ["Файл сохранён без шага «шрифты выносок»: qpdf: bad object", "Файл сохранён без шага «отметки «выполнено»»: qpdf: no trailer"];
    const back = backEnd({
      apply_plan: ({ plan, path }: { plan: { pages: unknown[] }; path: string }) => ({
        path,
        byteLen: 1_048_576,
        pageCount: plan.pages.length,
        road: "source-copy",
        warnings: path.endsWith("-2.pdf") ? warned.slice(0, 1) : warned,
      }),
    });
    const store = await opened(back);
    store.updateSession((s) => rotateCurrentPage(s, 90));
    const deps = { pickSavePath: async () => "/out/r.pdf", pickSaveDir: async () => "/out" };
    expect(await saveWorkspace(store, back.engine, deps)).toBe(true);
    expect(store.session.dirty).toBe(false);
    expect(noteText(ru, store.session.statusNote)).toMatch(
      /^Сохранено: 3 стр\., 1\.0 МБ, за \d+ мс\. Предупреждения: Файл сохранён без шага «шрифты выносок»: qpdf: bad object; Файл сохранён без шага «отметки «выполнено»»: qpdf: no trailer$/,
    );
    expect(noteText(en, store.session.statusNote)).toMatch(
      /^Saved: 3 pages, 1\.0 MB, in \d+ ms\. Warnings: The file was saved without the step «the callouts' fonts»: qpdf: bad object; The file was saved without the step «the “done” marks»: qpdf: no trailer$/,
    );
    // The parts of a cut share one note: each warning once.
    store.updateSession((s) => toggleCut(s, 2));
    expect(await saveWorkspace(store, back.engine, deps)).toBe(true);
    expect(noteText(en, store.session.statusNote)).toMatch(
      /^Saved 2 files: 3 pages, 2\.0 MB, in \d+ ms\. Warnings: The file was saved without the step «the callouts' fonts»: qpdf: bad object; The file was saved without the step «the “done” marks»: qpdf: no trailer$/,
    );
  });

  it("says on the busy veil which part of how many it writes and how many pages are written, in both languages", async () => {
    const en = translator("en");
    const said: string[] = [];
    let store: WorkspaceStore | null = null;
    const back = backEnd({
      apply_plan: ({ plan, path }: { plan: { pages: unknown[] }; path: string }) => {
        said.push(`${noteText(ru, store!.state.busyDetail)} | ${noteText(en, store!.state.busyDetail)}`);
        return { path, byteLen: 1024, pageCount: plan.pages.length };
      },
    });
    store = await opened(back);
    store.updateSession((s) => toggleCut(toggleCut(s, 1), 2));
    expect(await saveWorkspace(store, back.engine, { pickSavePath: async () => "/out/r.pdf", pickSaveDir: async () => "/out" })).toBe(true);
    store.updateSession((s) => toggleCut(toggleCut(s, 1), 2));
    expect(await saveWorkspace(store, back.engine, { pickSavePath: async () => "/out/r.pdf", pickSaveDir: async () => "/out" })).toBe(true);
    expect(said).toEqual([
      "Часть 1 из 3 — «Report-1.pdf»; записано 0 из 3 стр. | Part 1 of 3: “Report-1.pdf”; 0 of 3 pages written",
      "Часть 2 из 3 — «Report-2.pdf»; записано 1 из 3 стр. | Part 2 of 3: “Report-2.pdf”; 1 of 3 pages written",
      "Часть 3 из 3 — «Report-3.pdf»; записано 2 из 3 стр. | Part 3 of 3: “Report-3.pdf”; 2 of 3 pages written",
      "Пишу 3 стр. в «r.pdf» | Writing 3 pages to “r.pdf”",
    ]);
    expect(store.state.busyDetail).toBeNull();
  });

  it("sends each form fill with the part that holds its field's page, from the fields the queries loaded", async () => {
    const back = backEnd();
    const store = await opened(back);
    store.updateSession((s) => setFieldFill(setFieldFill(setFieldFill(s, "имя", "Анна"), "дата", "01.02.2026"), "нет-такого", "x"));
    store.updateSession((s) => toggleCut(s, 2));
    const fields = [
      { name: "имя", page: 0, kind: "text" },
      { name: "дата", page: 2, kind: "text" },
      { name: "имя", page: 2, kind: "text" },
    ];
    const deps = { pickSavePath: async () => null, pickSaveDir: async () => "/out", fields };
    expect(await saveWorkspace(store, back.engine, deps)).toBe(true);
    const sent = back.calls.filter((c) => c.command === "apply_plan").map((c) => (c.args!.plan as { fills: unknown[] }).fills);
    // the first field of a name places its fill; a fill without a field goes with no part
    expect(sent).toEqual([[{ name: "имя", value: "Анна" }], [{ name: "дата", value: "01.02.2026" }]]);

    // One file takes every fill, fields known or not.
    store.updateSession((s) => toggleCut(s, 2));
    const whole = { pickSavePath: async () => "/out/r.pdf", pickSaveDir: async () => null };
    expect(await saveWorkspace(store, back.engine, whole)).toBe(true);
    const last = back.calls.filter((c) => c.command === "apply_plan").pop()!;
    expect((last.args!.plan as { fills: unknown[] }).fills).toHaveLength(3);
  });

  it("asks before a save that would rewrite a signed document, and writes nothing when the user declines", async () => {
    const back = backEnd();
    const store = await opened(back);
    let asked = 0;
    let agree = false;
    const deps = {
      pickSavePath: async () => "/out/s.pdf",
      pickSaveDir: async () => null,
      signatureCount: 2,
      confirmSignedRewrite: async () => (asked++, agree),
    };
    const writes = () => back.calls.filter((c) => c.command === "apply_plan").length;
    // Every page in order with nothing but additions keeps the signatures: nothing to ask.
    expect(await saveWorkspace(store, back.engine, deps)).toBe(true);
    expect([asked, writes()]).toEqual([0, 1]);
    // A turned page rewrites the file.
    store.updateSession((s) => rotateCurrentPage(s, 90));
    expect(await saveWorkspace(store, back.engine, deps)).toBe(false);
    expect([asked, writes()]).toEqual([1, 1]);
    expect(store.session.dirty).toBe(true);
    expect(store.state.busy).toBe(false);
    agree = true;
    expect(await saveWorkspace(store, back.engine, deps)).toBe(true);
    expect([asked, writes()]).toEqual([2, 2]);
    // An unsigned document is never asked about.
    store.updateSession((s) => rotateCurrentPage(s, 90));
    expect(await saveWorkspace(store, back.engine, { ...deps, signatureCount: 0 })).toBe(true);
    expect([asked, writes()]).toEqual([2, 3]);
  });

  it("writes nothing when the dialog is cancelled and stays unsaved", async () => {
    const back = backEnd();
    const store = await opened(back);
    store.updateSession((s) => rotateCurrentPage(s, 90));
    expect(await saveWorkspace(store, back.engine, { pickSavePath: async () => null, pickSaveDir: async () => null })).toBe(false);
    expect(back.calls.some((c) => c.command === "apply_plan")).toBe(false);
    expect(store.session.dirty).toBe(true);
    expect(store.state.busy).toBe(false);
  });

  it("keeps the workspace unsaved when it changed while the file was written, and starts no second save meanwhile", async () => {
    let finish: (value: unknown) => void = () => undefined;
    const back = backEnd({ apply_plan: ({ path }: { path: string }) => new Promise((resolve) => (finish = () => resolve({ path, byteLen: 10, pageCount: 3 }))) });
    const store = await opened(back);
    store.updateSession((s) => rotateCurrentPage(s, 90));
    const deps = { pickSavePath: async () => "/out/r.pdf", pickSaveDir: async () => "/out" };
    const saving = saveWorkspace(store, back.engine, deps);
    await flush();
    expect(store.state.busy).toBe(true);
    expect(await saveWorkspace(store, back.engine, deps)).toBe(false);
    // an undo waits for the save too
    expect(await undoWorkspace(store)).toBe(false);
    store.updateSession((s) => rotateCurrentPage(s, 90));
    finish(null);
    expect(await saving).toBe(true);
    expect(store.session.dirty).toBe(true);
    expect(back.calls.filter((c) => c.command === "apply_plan")).toHaveLength(1);
  });

  it("names the file a failed write was making and gives the engine's own words, in both languages", async () => {
    const cases: Array<[string, { code: string; message: string }, string, string]> = [
      ["a full disk", { code: "io", message: "не удалось открыть файл: No space left on device (os error 28)" }, "Не удалось сохранить «r.pdf»: No space left on device (os error 28)", "Could not save “r.pdf”: No space left on device (os error 28)"],
      ["a field that cannot be filled", { code: "malformed", message: "файл повреждён или не является PDF: поле «Имя» только для чтения" }, "Не удалось сохранить «r.pdf»: поле «Имя» только для чтения", "Could not save “r.pdf”: the field «Имя» is read-only"],
      ["a refused cover", { code: "unsupported", message: "под закрашиванием есть текст или изображение внутри вложенного объекта-формы, который закрашивание покрывает не целиком: удалить их надёжно нельзя" }, "Не удалось сохранить «r.pdf»: под закрашиванием есть текст или изображение внутри вложенного объекта-формы, который закрашивание покрывает не целиком: удалить их надёжно нельзя", "Could not save “r.pdf”: under the cover lies text or an image inside a nested form object that the cover does not cover whole: it cannot be removed reliably"],
    ];
    for (const [name, failure, russian, english] of cases) {
      const back = backEnd({ apply_plan: () => { throw failure; } });
      const store = await opened(back);
      store.updateSession((s) => rotateCurrentPage(s, 90));
      expect(await saveWorkspace(store, back.engine, { pickSavePath: async () => "/out/r.pdf", pickSaveDir: async () => null }), name).toBe(false);
      expect(store.session.errorText, name).toBe(russian);
      expect(en(store.session.errorText!), name).toBe(english);
      expect(store.session.dirty, name).toBe(true);
    }
  });
});

describe("the area snapshot of a workspace page", () => {
  freshStorage();

  it("renders the page as the plan turns it, says when marks are left out, and reports a failed render", async () => {
    let fail = false;
    const back = backEnd({
      render_page: ({ width }: { width: number }) => {
        if (fail) throw { code: "pdfium", message: "нет" };
        return bitmapAnswer(width, Math.round((width * 842) / 595));
      },
    });
    const store = await opened(back, "/docs/a.pdf");
    store.updateSession((s) => ({ ...rotateCurrentPage(s, 90), current: 1 }));
    store.updateSession((s) => ({ ...s, markups: [{ kind: "cover", page: 1, x: 0, y: 0, width: 0.1, height: 0.1, color: [255, 255, 255], opacity: 1, id: "c1" }] }));
    const { road, encoded: pictures, downloads, refuseClipboard } = fakeSnapshotRoad();
    const area = { x: 0, y: 0, width: 0.5, height: 0.5 };
    await snapshotPageArea(store, 0, area, road);
    // 200 dpi of 595 pt is 1653 px; the first page is turned a quarter, so the picture is 2339 px wide.
    expect(back.calls.filter((c) => c.command === "render_page").map((c) => c.args)).toEqual([{ docId: 1, index: 0, width: 1653 }]);
    expect(pictures).toEqual([[1170, 827]]);
    expect(noteText(ru, store.session.statusNote)).toBe("Снимок скопирован");
    await snapshotPageArea(store, 1, area, road);
    expect(noteText(ru, store.session.statusNote)).toBe("Снимок скопирован. Пометки в него не вошли: они ложатся на страницу при сохранении.");
    refuseClipboard();
    await snapshotPageArea(store, 2, area, road);
    expect(downloads).toEqual(["снимок-с3.png"]);
    expect(noteText(ru, store.session.statusNote)).toBe("Буфер обмена недоступен — снимок сохранён файлом");
    fail = true;
    await snapshotPageArea(store, 2, area, road);
    expect(store.session.errorText).toBe("Не удалось снять кусок страницы");
    expect(store.state.busy).toBe(false);
  });
});

describe("undo of content edits and links", () => {
  freshStorage();

  it("sends the inverse edits to the document page, busy meanwhile, and moves the page's revision on", async () => {
    const back = backEnd();
    const store = await opened(back, "/docs/a.pdf");
    const hide = { index: 4, op: { kind: "setHidden", hidden: true } };
    const show = { index: 4, op: { kind: "setHidden", hidden: false } };
    store.updateSession((s) => recordLiveEdits(s, { source: 1, pageIndex: 2 }, [hide], { ops: [hide], inverse: [show] }));
    const before = store.session.content.revisions["1:2"]!;
    const undoing = undoWorkspace(store);
    expect(store.state.busy).toBe(true);
    expect(await undoing).toBe(true);
    expect(store.state.busy).toBe(false);
    const sent = back.calls.filter((c) => c.command === "edit_object").map((c) => c.args);
    expect(sent).toEqual([{ docId: 1, page: 2, object: 4, op: show.op }]);
    const after = store.session.content.revisions["1:2"]!;
    expect(after).toBeGreaterThan(before);
    expect(store.session.content.hidden["1:2"]).toBeUndefined();
    await redoWorkspace(store);
    expect(store.session.content.revisions["1:2"]!).toBeGreaterThan(after);
    expect(store.session.content.hidden["1:2"]).toEqual([4]);
  });

  // A committed step of three moves of +10 on page 2 (objects 4, 5, 6 at x 10); the back end fails at the
  // edit_object calls named (counted from the undo or redo in question).
  it.each([
    ["undo", [1], [10, 10, 10], [1, 0]],
    ["undo", [2], [10, 10, 10], [1, 0]],
    ["undo", [3], [10, 10, 10], [1, 0]],
    ["redo", [2], [0, 0, 0], [0, 1]],
    ["redo", [3], [0, 0, 0], [0, 1]],
    // the take-back fails too: the page is neither side of the step, and the step goes
    ["undo", [2, 3], [10, 10, 0], [0, 0]],
    ["redo", [3, 4], [10, 10, 0], [0, 0]],
  ] as const)("%s failing at edit %j leaves the objects at %j, with %j undo and redo steps", async (road, failAt, at, stacks) => {
    const x = new Map([[4, 10], [5, 10], [6, 10]]);
    let calls = 0;
    let failing: readonly number[] = [];
    const back = backEnd({
      edit_object: ({ object, op }: { object: number; op: { dx: number } }) => {
        if (failing.includes(++calls)) throw { code: "malformed", message: "сбой" };
        x.set(object, x.get(object)! + op.dx);
        return null;
      },
    });
    const store = await opened(back);
    const move = (index: number, dx: number) => ({ index, op: { kind: "move", dx, dy: 0 } });
    const ops = [move(4, 10), move(5, 10), move(6, 10)];
    const inverse = [move(6, -10), move(5, -10), move(4, -10)];
    store.updateSession((s) => recordLiveEdits(s, { source: 1, pageIndex: 2 }, ops, { ops, inverse }));
    if (road === "redo") expect(await undoWorkspace(store)).toBe(true);
    calls = 0;
    failing = failAt;
    expect(await (road === "undo" ? undoWorkspace(store) : redoWorkspace(store))).toBe(false);
    expect(store.session.errorText).toContain("сбой");
    expect([...x.values()]).toEqual(at);
    const { undoStack, redoStack } = store.session.history;
    expect([undoStack.length, redoStack.length]).toEqual(stacks);
    // a step kept is whole: taken again it moves each object once
    failing = [];
    if (undoStack.length > 0) {
      expect(await undoWorkspace(store)).toBe(true);
      expect([...x.values()]).toEqual([0, 0, 0]);
    }
    if (store.session.history.redoStack.length > 0) {
      expect(await redoWorkspace(store)).toBe(true);
      expect([...x.values()]).toEqual([10, 10, 10]);
    }
  });

  it("follows page links to the first position of the page, and refuses unsafe addresses", async () => {
    const opened: string[] = [];
    const back = backEnd({ open_external: ({ url }: { url: string }) => void opened.push(url) });
    const store = new WorkspaceStore();
    await openInWorkspace(store, back.engine, { kind: "path", path: "/docs/a.pdf" }, "replace");
    await followLink(store, back.engine, 1, { kind: "page", page: 2 });
    expect(store.session.current).toBe(2);
    await followLink(store, back.engine, 1, { kind: "page", page: 7 });
    expect(store.session.statusNote?.text).toBe("Страницы, на которую ведёт ссылка, в документе больше нет");
    await followLink(store, back.engine, 1, { kind: "uri", uri: "javascript:alert(1)" });
    expect(store.session.statusNote?.text).toBe("Такие ссылки не открываются: javascript:alert(1)");
    await followLink(store, back.engine, 1, { kind: "uri", uri: " https://example.org/a " });
    expect(opened).toEqual(["https://example.org/a"]);
  });
});
