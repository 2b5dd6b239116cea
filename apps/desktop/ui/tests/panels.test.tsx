// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ComponentChildren } from "preact";
import { render } from "preact";
import { act } from "preact/test-utils";
import { LangContext } from "../src/i18n/lang_context";
import type { Lang } from "../src/i18n/translator";
import { CommentsPanel } from "../src/panels/CommentsPanel";
import { FormPanel } from "../src/panels/FormPanel";
import { formSummary, panelField, panelFields } from "../src/panels/form_fields";
import { MarksPanel } from "../src/panels/MarksPanel";
import { OutlinePanel } from "../src/panels/OutlinePanel";
import { PropertiesDialog } from "../src/panels/PropertiesDialog";
import { SearchPanel } from "../src/panels/SearchPanel";
import type { SearchPanelProps } from "../src/panels/SearchPanel";
import { SettingsDialog } from "../src/panels/SettingsDialog";
import { ShortcutsDialog } from "../src/panels/ShortcutsDialog";
import { UpdateBar } from "../src/shell/UpdateBar";
import type { CheckResult, Progress } from "../src/shell/updates";
import { VersionNotice } from "../src/shell/VersionNotice";
import type { CommentItem, DocumentComments, MarkItem } from "../src/session/comment_items";
import { useFileComments } from "../src/workspace/use_file_comments";
import type { DocumentComment } from "../src/engine/types";
import type { PlacedHit } from "../src/session/search";
import { button, freshRoot } from "./shell_fakes";

let root: HTMLElement;
freshRoot((el) => (root = el));

const show = (node: ComponentChildren, lang: Lang = "ru") =>
  act(() => render(<LangContext.Provider value={lang}>{node}</LangContext.Provider>, root));
const text = (selector: string) => root.querySelector(selector)?.textContent ?? null;
const type = (el: HTMLInputElement | HTMLTextAreaElement, value: string) => {
  el.value = value;
  el.dispatchEvent(new Event("input", { bubbles: true }));
};
const key = (el: Element, k: string, shift = false) =>
  el.dispatchEvent(new KeyboardEvent("keydown", { key: k, shiftKey: shift, bubbles: true, cancelable: true }));

const hits = (n: number): PlacedHit[] =>
  Array.from({ length: n }, (_, i) => ({ page: i, x: 0, y: 0, width: 1, height: 1, context: `находка ${i}` }));

function searchProps(over: Partial<SearchPanelProps> = {}) {
  const calls: string[] = [];
  const props: SearchPanelProps = {
    hits: [],
    query: "",
    onQueryChange: (q) => void calls.push(`query:${q}`),
    matchCase: false,
    onMatchCaseChange: (on) => void calls.push(`case:${on}`),
    wholeWord: false,
    onWholeWordChange: (on) => void calls.push(`word:${on}`),
    busy: false,
    searched: false,
    active: null,
    onPick: (i) => void calls.push(`pick:${i}`),
    onStep: (s) => void calls.push(`step:${s}`),
    onClose: () => void calls.push("close"),
    ...over,
  };
  return { props, calls };
}

describe("the search panel", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("hands the query over 250 ms after the last keystroke, and steps with Enter, Shift+Enter and the arrows", async () => {
    const { props, calls } = searchProps({ hits: hits(3), active: 0 });
    await show(<SearchPanel {...props} />);
    const field = root.querySelector<HTMLInputElement>(".search-panel input[type=search]")!;
    expect(document.activeElement).toBe(field);
    await act(() => type(field, "ф"));
    await act(() => void vi.advanceTimersByTime(200));
    await act(() => type(field, "фу"));
    await act(() => void vi.advanceTimersByTime(249));
    expect(calls).toEqual([]);
    await act(() => void vi.advanceTimersByTime(1));
    expect(calls).toEqual(["query:фу"]);
    calls.length = 0;
    for (const [k, shift] of [["Enter", false], ["Enter", true], ["ArrowDown", false], ["ArrowUp", false], ["Escape", false]] as const)
      await act(() => void key(field, k, shift));
    expect(calls).toEqual(["step:1", "step:-1", "step:1", "step:-1", "close"]);
  });

  it.each([
    [{ busy: true, hits: hits(2) }, "Ищу…", false],
    [{ hits: hits(12), active: 4 }, "5 / 12", false],
    [{ hits: hits(299), active: 0 }, "1 / 299", false],
    [{ hits: hits(300), active: 0 }, "1 / 300 и больше", true],
    [{ searched: true, query: "кот" }, "Ничего не найдено", false],
    [{ searched: true, query: "  " }, "Введите, что искать", false],
    [{}, "Введите, что искать", false],
  ] as const)("with %j the count reads %j", async (over, count, hint) => {
    await show(<SearchPanel {...searchProps(over as Partial<SearchPanelProps>).props} />);
    expect(text(".search-count")).toBe(count);
    expect(text(".search-hint")).toBe(hint ? "Показаны первые 300. Уточните запрос, чтобы увидеть остальные." : null);
  });

  it("lists the hits with their pages, marks the active one and picks on click; steps are off without hits", async () => {
    const { props, calls } = searchProps({ hits: hits(3), active: 1 });
    await show(<SearchPanel {...props} />);
    const rows = root.querySelectorAll<HTMLButtonElement>(".search-hit");
    expect([...rows].map((r) => r.textContent)).toEqual(["с. 1находка 0", "с. 2находка 1", "с. 3находка 2"]);
    expect(rows[1]!.classList.contains("active")).toBe(true);
    await act(() => rows[2]!.click());
    expect(calls).toEqual(["pick:2"]);
    await show(<SearchPanel {...searchProps().props} />);
    expect([...root.querySelectorAll<HTMLButtonElement>(".search-step")].map((b) => b.disabled)).toEqual([true, true]);
  });

  it("follows each batch of hits: new rows, the moved active mark, a changed hit, the language and the latest pick", async () => {
    const first = hits(2);
    const rows = () => [...root.querySelectorAll<HTMLButtonElement>(".search-hit")];
    const { props, calls } = searchProps({ hits: first, active: 0 });
    await show(<SearchPanel {...props} />);
    const more = [...first, { ...hits(1)[0]!, page: 6, context: "ещё" }];
    await show(<SearchPanel {...props} hits={more} active={2} />);
    expect(rows().map((r) => [r.textContent, r.classList.contains("active")])).toEqual([
      ["с. 1находка 0", false],
      ["с. 2находка 1", false],
      ["с. 7ещё", true],
    ]);
    const changed = [{ ...more[0]!, context: "другая" }, ...more.slice(1)];
    await show(<SearchPanel {...props} hits={changed} active={2} />);
    expect(rows()[0]!.textContent).toBe("с. 1другая");
    const picked: number[] = [];
    await show(<SearchPanel {...props} hits={changed} active={2} onPick={(i) => void picked.push(i)} />, "en");
    expect(rows().map((r) => r.textContent)).toEqual(["p. 1другая", "p. 2находка 1", "p. 7ещё"]);
    await act(() => rows()[1]!.click());
    expect([picked, calls]).toEqual([[1], []]);
  });
});

const comment = (over: Partial<CommentItem>): CommentItem => ({
  source: "note", index: 0, page: 0, color: [250, 200, 0], contents: "", ...over,
});

describe("the comments panel", () => {
  function panel(items: CommentItem[]) {
    const calls: string[] = [];
    const node = (
      <CommentsPanel
        items={items}
        active={{ source: "callout", index: 0 }}
        onPick={(i) => void calls.push(`pick:${i.source}${i.index}`)}
        onEdit={(i, t) => void calls.push(`edit:${i.source}${i.index}:${t}`)}
        onRemove={(i) => void calls.push(`remove:${i.source}${i.index}`)}
        onDone={(i, d) => void calls.push(`done:${i.source}${i.index}:${d}`)}
        onClose={() => void calls.push("close")}
      />
    );
    return { node, calls };
  }

  it("counts, and with every item done shows none left open", async () => {
    const items = [comment({ сделано: true }), comment({ source: "callout", index: 0, page: 2, сделано: true, contents: "c" })];
    await show(panel(items).node);
    expect(text(".comments-count")).toBe("Примечаний: 2 · не сделано: 0");
    expect(root.querySelectorAll(".comment.done")).toHaveLength(2);
    expect(root.querySelector(".comment.active")?.textContent).toContain("стр. 3");
    await show(panel([comment({})]).node);
    expect(text(".comments-count")).toBe("Примечаний: 1");
    expect(text(".comment-text")).toBe("(пусто)");
  });

  it("ticks done, goes to the page, rewrites in one editor at a time, and a blank rewrite takes the item off", async () => {
    const { node, calls } = panel([comment({ contents: "первая" }), comment({ source: "callout", contents: "вторая" })]);
    await show(node);
    const box = root.querySelector<HTMLInputElement>(".comment-done input")!;
    expect(box.parentElement!.title).toBe("Отметить сделанным");
    await act(() => box.click());
    await act(() => root.querySelector<HTMLButtonElement>(".comment-go")!.click());
    const rewrite = () => [...root.querySelectorAll<HTMLButtonElement>(".comment-actions button")].filter((b) => b.textContent === "Переписать");
    await act(() => rewrite()[0]!.click());
    await act(() => rewrite()[1]!.click());
    expect(root.querySelectorAll(".comment-editor")).toHaveLength(1);
    const area = root.querySelector<HTMLTextAreaElement>(".comment-editor textarea")!;
    expect(document.activeElement).toBe(area);
    expect(area.selectionStart).toBe("вторая".length);
    await act(() => type(area, "новый текст"));
    await act(() => button(root, "Готово").click());
    await act(() => rewrite()[0]!.click());
    await act(() => type(root.querySelector<HTMLTextAreaElement>(".comment-editor textarea")!, "   "));
    await act(() => button(root, "Готово").click());
    await act(() => rewrite()[0]!.click());
    await act(() => void key(root.querySelector(".comment-editor textarea")!, "Escape"));
    expect(root.querySelector(".comment-editor")).toBeNull();
    await act(() => root.querySelector<HTMLButtonElement>(".comment-remove")!.click());
    expect(calls).toEqual(["done:note0:true", "pick:note0", "edit:callout0:новый текст", "remove:note0", "remove:note0"]);
  });

  it("shows a comment of the file with its done mark and its origin, and acts on it as on a placed one", async () => {
    const items = [
      comment({ source: "file", kind: "callout", index: 0, page: 1, contents: "из файла", сделано: true }),
      comment({ source: "file", kind: "note", index: 1, page: 2, contents: "открыто" }),
    ];
    const { node, calls } = panel(items);
    await show(node);
    expect(text(".comments-count")).toBe("Примечаний: 2 · не сделано: 1");
    const rows = [...root.querySelectorAll<HTMLElement>(".comment")];
    expect(rows.map((r) => r.className)).toEqual(["comment done in-file", "comment in-file"]);
    const boxes = rows.map((r) => r.querySelector<HTMLInputElement>(".comment-done input")!);
    expect(boxes.map((b) => [b.checked, b.disabled])).toEqual([[true, false], [false, false]]);
    expect(boxes[0]!.parentElement!.title).toBe("Сделано. Щёлкните, чтобы открыть снова");
    expect([...root.querySelectorAll(".comment-origin")].map((e) => e.textContent)).toEqual(["Из файла", "Из файла"]);
    await act(() => boxes[1]!.click());
    await act(() => rows[1]!.querySelector<HTMLButtonElement>(".comment-go")!.click());
    await act(() => rows[0]!.querySelector<HTMLElement>(".comment-text")!.click());
    const actions = (row: HTMLElement) => [...row.querySelectorAll<HTMLButtonElement>(".comment-actions button")];
    await act(() => actions(rows[0]!)[0]!.click());
    await act(() => type(root.querySelector<HTMLTextAreaElement>(".comment-editor textarea")!, "переписано"));
    await act(() => button(root, "Готово").click());
    await act(() => actions(rows[1]!)[1]!.click());
    expect(calls).toEqual(["done:file1:true", "pick:file1", "pick:file0", "edit:file0:переписано", "remove:file1"]);
  });
});

describe("the comments of the open documents' files", () => {
  const handle = (sourceId: number, contents: string) => {
    const asked: Array<(list: DocumentComment[]) => void> = [];
    const comments = vi.fn(() => new Promise<DocumentComment[]>((resolve) => asked.push(resolve)));
    // the answer, and the hook's handling of it, before act lets the render follow
    const answer = () =>
      act(async () => {
        asked.shift()!([{ page: 0, index: 0, kind: "note", contents, color: [0, 0, 0], done: false }]);
        await Promise.resolve();
      });
    return { sourceId, comments, answer };
  };
  let seen: DocumentComments[] = [];
  function Probe(props: { handles: ReadonlyMap<number, ReturnType<typeof handle>>; wanted: boolean }) {
    seen = useFileComments(props.handles, props.wanted);
    return null;
  }
  const listed = () => seen.map((d) => [d.source, d.comments[0]!.contents]);

  it("asks each document once the panel is wanted, lists every one's answer, and drops a closed one's", async () => {
    const a = handle(1, "первый"), b = handle(2, "второй"), c = handle(3, "третий");
    await show(<Probe handles={new Map([[1, a], [2, b]])} wanted={false} />);
    expect([a.comments, b.comments].map((f) => f.mock.calls.length)).toEqual([0, 0]);  // not read at open
    await show(<Probe handles={new Map([[1, a], [2, b]])} wanted={true} />);
    await b.answer();
    expect(listed()).toEqual([[2, "второй"]]);
    await a.answer();
    expect(listed()).toEqual([[1, "первый"], [2, "второй"]]);
    // a further document is asked when it comes; the others are not asked again; a closed one's late answer is dropped
    await show(<Probe handles={new Map([[1, a], [3, c]])} wanted={true} />);
    await c.answer();
    expect(listed()).toEqual([[1, "первый"], [3, "третий"]]);
    expect([a, b, c].map((h) => h.comments.mock.calls.length)).toEqual([1, 1, 1]);
  });
});

describe("the form panel", () => {
  const fields = [
    panelField({ name: "person.surname[0]", kind: "text", value: "", page: 0, required: true }),
    panelField({ name: "agree", kind: "checkbox", value: "", page: 0 }),
    panelField({ name: "notes", kind: "text", value: "было", page: 1, multiline: true }),
    panelField({ name: "locked", kind: "text", value: "", page: 1, readOnly: true }),
    panelField({ name: "", kind: "signature", value: "", page: 2 }),
  ];

  it("shows the counts, fills text on leaving and check boxes at once, and says why a field cannot be filled", async () => {
    const changes: string[] = [];
    const revealed: string[] = [];
    const node = (
      <FormPanel fields={fields} fills={[]} onChange={(n, v) => void changes.push(`${n}=${v}`)} onReveal={(f) => void revealed.push(f.name)} onClose={() => undefined} />
    );
    await show(node);
    expect(text(".form-summary")).toBe("Заполнено 1 из 3осталось обязательных: 1");
    expect([...root.querySelectorAll(".form-field-name")].map((e) => e.textContent)).toEqual(["surname", "agree", "notes", "locked", "Поле без имени"]);
    expect(root.querySelectorAll(".form-field.readonly")).toHaveLength(2);
    expect([...root.querySelectorAll(".form-field-why")].map((e) => e.textContent)).toEqual([
      "Автор документа запретил менять это поле.",
      "Место под электронную подпись — её ставят не здесь.",
    ]);
    const input = root.querySelector<HTMLInputElement>("input.form-text")!;
    input.dispatchEvent(new FocusEvent("focus"));
    await act(() => type(input, "Иванов"));
    expect(changes).toEqual([]);
    await act(() => void input.dispatchEvent(new FocusEvent("blur")));
    await act(() => root.querySelector<HTMLInputElement>(".form-check")!.click());
    expect(changes).toEqual(["person.surname[0]=Иванов", "agree=да"]);
    await act(() => root.querySelector<HTMLButtonElement>(".form-field-name")!.click());
    expect(revealed).toEqual(["person.surname[0]"]);
  });

  it("filters to the fields not filled, and says when none are left", async () => {
    const two = fields.slice(0, 2);
    const fills = [{ name: "person.surname[0]", value: "Иванов" }];
    await show(<FormPanel fields={two} fills={fills} onChange={() => undefined} onReveal={() => undefined} onClose={() => undefined} />);
    expect(root.querySelector<HTMLInputElement>("input.form-text")!.value).toBe("Иванов");
    expect(text(".form-check-row")).toBe("Не отмечено");
    await act(() => button(root, "Незаполненные").click());
    expect([...root.querySelectorAll(".form-field-name")].map((e) => e.textContent)).toEqual(["agree"]);
    await show(<FormPanel fields={two} fills={[...fills, { name: "agree", value: "да" }]} onChange={() => undefined} onReveal={() => undefined} onClose={() => undefined} />);
    expect(text(".sidebar-empty")).toBe("Все поля заполнены.");
    await act(() => button(root, "Все").click());
    expect(text(".form-check-row")).toBe("Отмечено");
  });
});

describe("a radio group in the form panel", () => {
  // The engine lists each button of a group with the group's name, choices and chosen export name.
  const buttons = ["Male", "Female", "Other"].map((_, i) =>
    ({ name: "sex", kind: "radio", value: "", page: i === 2 ? 1 : 0, options: ["Male", "Female", "Other"] }),
  );
  const listed = panelFields([{ name: "before", kind: "checkbox", value: "" }, ...buttons, { name: "after", kind: "text", value: "" }]);

  it("is one field where its first button stands, counted once", () => {
    expect(listed.map((f) => [f.name, f.kind, f.page])).toEqual([["before", "checkbox", 0], ["sex", "radio", 0], ["after", "text", 0]]);
    expect(formSummary(listed, [])).toEqual({ fillable: 3, filled: 0, requiredLeft: 0 });
    expect(formSummary(listed, [{ name: "sex", value: "Female" }]).filled).toBe(1);
  });

  it("shows its choices as one row of radio buttons and reports the export name chosen", async () => {
    const changes: string[] = [];
    await show(<FormPanel fields={listed} fills={[]} onChange={(n, v) => void changes.push(`${n}=${v}`)} onReveal={() => undefined} onClose={() => undefined} />);
    const radios = () => [...root.querySelectorAll<HTMLInputElement>("input.form-radio")];
    expect(radios().map((r) => r.parentElement!.textContent)).toEqual(["Male", "Female", "Other"]);
    expect(radios().some((r) => r.checked)).toBe(false);
    await act(() => radios()[1]!.click());
    expect(changes).toEqual(["sex=Female"]);
    await show(<FormPanel fields={listed} fills={[{ name: "sex", value: "Female" }]} onChange={() => undefined} onReveal={() => undefined} onClose={() => undefined} />);
    expect(radios().map((r) => r.checked)).toEqual([false, true, false]);
  });

  it("without choices from the engine stays a single switch", () => {
    expect(panelFields([{ name: "lonely", kind: "radio", value: "" }])[0]!.options).toEqual([]);
  });
});

describe("the outline panel", () => {
  it("numbers entries by plan position, disables those without one and marks the active one", async () => {
    const picked: number[] = [];
    const entries = [
      { title: "Введение", page: 0, depth: 0 },
      { title: "Раздел", page: 4, depth: 1 },
      { title: "Удалённая", page: 9, depth: 1 },
      { title: "Без страницы", depth: 0 },
    ];
    await show(<OutlinePanel entries={entries} current={5} onPick={(p) => void picked.push(p)} toPlan={(p) => (p === 9 ? -1 : p + 1)} />);
    const items = [...root.querySelectorAll<HTMLButtonElement>(".outline-item")];
    expect(items.map((b) => [b.textContent, b.disabled])).toEqual([
      ["Введение2", false],
      ["Раздел6", false],
      ["Удалённая", true],
      ["Без страницы", true],
    ]);
    expect(items[1]!.classList.contains("active")).toBe(true);
    expect(items[1]!.style.paddingLeft).toBe("1.4rem");
    await act(() => items[1]!.click());
    expect(picked).toEqual([5]);
  });
});

describe("the settings dialog", () => {
  it("reports the theme, density, remembering and language, and shows the updates group only with its switch", async () => {
    const calls: string[] = [];
    const base = {
      theme: "grey" as const,
      onTheme: (v: string) => void calls.push(`theme:${v}`),
      density: "small" as const,
      onDensity: (v: string) => void calls.push(`density:${v}`),
      rememberRecent: true,
      onRememberRecent: (on: boolean) => void calls.push(`remember:${on}`),
      lang: "ru" as const,
      onLang: (l: string) => void calls.push(`lang:${l}`),
      onClose: () => undefined,
      version: "0.1.56",
    };
    await show(<SettingsDialog {...base} />);
    expect(root.textContent).not.toContain("Обновления");
    const radio = (label: string) =>
      [...root.querySelectorAll<HTMLLabelElement>(".settings-choice")].find((l) => l.textContent === label)!.querySelector("input")!;
    await act(() => radio("Тёмная").click());
    await act(() => radio("Средний").click());
    await act(() => radio("Помнить открытые документы").click());
    await act(() => radio("English").click());
    expect(calls).toEqual(["theme:dark", "density:medium", "remember:false", "lang:en"]);
    expect(text(".settings-about strong")).toBe("QuorvanPDF 0.1.56");

    await show(<SettingsDialog {...base} autoUpdate={false} onAutoUpdate={(on) => void calls.push(`auto:${on}`)} onCheckUpdates={() => void calls.push("check")} updateStatus="проверяю…" />);
    expect(radio("Обновляться автоматически").checked).toBe(false);
    await act(() => radio("Обновляться автоматически").click());
    await act(() => button(root, "Проверить сейчас").click());
    expect(calls.slice(-2)).toEqual(["auto:true", "check"]);
    expect(text(".settings-check-status")).toBe("проверяю…");
    expect(root.textContent).not.toContain("Ставить сразу");
  });
});

describe("the update bar and the version notice", () => {
  const found: CheckResult = { вид: "есть", обновление: { version: "0.1.57", download: async () => null, install: async () => null } };
  it.each([
    [null, null, null, false],
    [{ вид: "нет", version: "0.1.56" }, null, "Установлена последняя версия (0.1.56).", false],
    [{ вид: "ошибка", текст: "нет сети" }, null, "Не удалось проверить обновления: нет сети. Скачать вручную:", true],
    [found, null, null, false],
    [found, { вид: "ошибка", текст: "чужой ключ" }, "Не получилось обновиться: чужой ключ. Можно скачать новую версию:", true],
    [found, { вид: "качаю", доля: 0.5 }, "Скачиваю версию 0.1.57…", false],
    [found, { вид: "ставлю" }, "Ставлю версию 0.1.57. Программа закроется и откроется заново…", false],
    [found, { вид: "готово" }, "Версия 0.1.57 скачана и установится при перезапуске.", false],
  ] as const)("%j with %j", async (result, progress, shown, failure) => {
    await show(<UpdateBar result={result as CheckResult | null} progress={progress as Progress | null} raised={false} onInstall={() => undefined} onClose={() => undefined} />);
    const bar = root.querySelector(".update-bar");
    if (shown === null) return expect(bar).toBeNull();
    expect(bar!.querySelector("span")!.textContent!.startsWith(shown)).toBe(true);
    expect(bar!.classList.contains("failure")).toBe(failure);
    const link = bar!.querySelector("a");
    if (failure) expect([link?.target, link?.rel]).toEqual(["_blank", "noopener noreferrer"]);
  });

  it.each([
    [found, { вид: "ошибка", текст: "обновление подписано чужим ключом" }, "The update failed: the update is signed with a foreign key. You can download the new version:"],
    [{ вид: "ошибка", текст: "не удалось связаться с сервером обновлений: timeout" }, null, "Could not check for updates: could not reach the update server: timeout. Download it yourself:"],
    [{ вид: "нет", version: "0.1.56" }, null, "The latest version is installed (0.1.56)."],
    [found, { вид: "качаю", доля: 0.5 }, "Downloading version 0.1.57…"],
    [found, { вид: "готово" }, "Version 0.1.57 is downloaded and will be installed on restart.RestartLater×"],
  ] as const)("in English: %j with %j", async (result, progress, shown) => {
    await show(<UpdateBar result={result as CheckResult} progress={progress as Progress | null} raised={false} onInstall={() => undefined} onClose={() => undefined} />, "en");
    expect(root.querySelector(".update-bar")!.textContent!.startsWith(shown)).toBe(true);
    expect(root.querySelector(".update-close")!.getAttribute("title")).toBe("Close");
  });

  it("the meter is as wide as the share, idle without one; the ready bar restarts or waits", async () => {
    const calls: string[] = [];
    const bar = (progress: Progress) => (
      <UpdateBar result={found} progress={progress} raised onInstall={() => void calls.push("install")} onClose={() => void calls.push("close")} />
    );
    await show(bar({ вид: "качаю", доля: 0.426 }));
    expect(root.querySelector<HTMLElement>(".update-meter > span")!.style.width).toBe("43%");
    expect(root.querySelector(".update-bar.raised")).not.toBeNull();
    await show(bar({ вид: "качаю", доля: null }));
    expect(root.querySelector(".update-meter.idle")).not.toBeNull();
    await show(bar({ вид: "готово" }));
    await act(() => button(root, "Перезапустить").click());
    await act(() => button(root, "Позже").click());
    await act(() => button(root, "×").click());
    expect(calls).toEqual(["install", "close", "close"]);
  });

  it.each([
    [{ вид: "не встало", хотели: "0.1.57" }, "Обновление до 0.1.57 не установилось — программа осталась на 0.1.56. Скачайте новую версию вручную:", "Понятно", true],
    [{ вид: "откат", было: "0.1.57" }, "Запущена версия 0.1.56, а раньше работала 0.1.57 — это копия постарее. Проверьте, тот ли ярлык открываете.", "Понятно", true],
    [{ вид: "обновлена", было: "0.1.55" }, "QuorvanPDF обновлена: 0.1.55 → 0.1.56. Ярлыки, настройки и библиотека подписей остались на месте.", "ОК", false],
  ] as const)("the notice %j", async (notice, shown, dismiss, failure) => {
    let dismissed = 0;
    await show(<VersionNotice notice={notice} version="0.1.56" onDismiss={() => void dismissed++} />);
    const strip = root.querySelector(".version-notice")!;
    expect(strip.querySelector("span")!.textContent!.startsWith(shown)).toBe(true);
    expect(strip.classList.contains("failure")).toBe(failure);
    if (dismiss === "ОК") expect(document.activeElement?.textContent).toBe("ОК");
    await act(() => button(root, dismiss).click());
    expect(dismissed).toBe(1);
  });
});

const CYRILLIC = /[А-Яа-яЁё]/;

/** Every visible text and every attribute a user reads. */
function readable(el: Element): string[] {
  const out: string[] = [];
  const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  for (let n = walk.nextNode(); n; n = walk.nextNode()) if (n.textContent?.trim()) out.push(n.textContent);
  for (const e of el.querySelectorAll("*"))
    for (const a of ["title", "aria-label", "placeholder"]) {
      const v = e.getAttribute(a);
      if (v) out.push(v);
    }
  return out;
}

describe("in English", () => {
  const marks: MarkItem[] = [
    { source: "annotation", index: 0, page: 0, color: [1, 2, 3], icon: "highlight", kind: "Выделение", text: "" },
    { source: "drawing", index: 0, page: 1, color: [1, 2, 3], icon: "draw", kind: "Рисунок", text: "" },
    { source: "callout", index: 0, page: 1, color: [1, 2, 3], icon: "callout", kind: "Выноска", text: "" },
    { source: "markup", index: 0, page: 1, color: [1, 2, 3], icon: "cover", kind: "Замазка", text: "" },
  ];
  const noop = () => undefined;
  const field = (kind: string, over: Record<string, unknown> = {}) => panelField({ name: "a.b", kind, value: "", page: 0, ...over });
  const cases: Array<[string, ComponentChildren]> = [
    ["search, 300 hits", <SearchPanel {...searchProps({ hits: hits(300).map((h) => ({ ...h, context: "x" })), active: 0 }).props} />],
    ["search, nothing found", <SearchPanel {...searchProps({ searched: true, query: "x" }).props} />],
    ["search, busy", <SearchPanel {...searchProps({ busy: true }).props} />],
    ["comments, empty", <CommentsPanel items={[]} active={null} onPick={noop} onEdit={noop} onRemove={noop} onDone={noop} onClose={noop} />],
    ["comments", <CommentsPanel items={[comment({ сделано: true, сделалКогда: 0 }), comment({ index: 1 }), comment({ source: "file", kind: "callout", сделано: true })]} active={null} onPick={noop} onEdit={noop} onRemove={noop} onDone={noop} onClose={noop} />],
    ["marks, empty", <MarksPanel items={[]} active={null} onPick={noop} />],
    ["marks", <MarksPanel items={marks} active={null} onPick={noop} />],
    ["outline, empty", <OutlinePanel entries={[]} current={0} onPick={noop} toPlan={() => 0} />],
    ["form, empty", <FormPanel fields={[]} fills={[]} onChange={noop} onReveal={noop} onClose={noop} />],
    [
      "form",
      <FormPanel
        fields={[
          field("text", { required: true }),
          field("checkbox"),
          field("radio", { value: "да" }),
          field("text", { readOnly: true, name: "" }),
          field("signature"),
          field("pushButton"),
          field("comboBox"),
          field("strange"),
        ]}
        fills={[]}
        onChange={noop}
        onReveal={noop}
        onClose={noop}
      />,
    ],
    [
      "properties",
      <PropertiesDialog
        label="a.pdf"
        byteLen={1000}
        pageCount={2}
        pageSizePt={{ width: 595, height: 842 }}
        meta={{ title: "t", author: "a", subject: "s", keywords: "k", creator: "c", producer: "p", created: "D:2024", modified: "D:20240101", version: "1.7" }}
        hasText={false}
        signatures={1}
        fields={2}
        onClose={noop}
      />,
    ],
    ["properties, text", <PropertiesDialog label="a.pdf" byteLen={1} pageCount={1} pageSizePt={null} meta={null} hasText signatures={0} fields={0} onClose={noop} />],
    [
      "settings",
      <SettingsDialog
        theme="dark" onTheme={noop} density="small" onDensity={noop} rememberRecent onRememberRecent={noop} lang="en" onLang={noop} onClose={noop}
        version="0.1.56" autoUpdate onAutoUpdate={noop} autoInstall onAutoInstall={noop} onCheckUpdates={noop} updateStatus="checking…"
      />,
    ],
    ["shortcuts", <ShortcutsDialog onClose={noop} />],
  ];
  it.each(cases)("%s shows no Russian", async (_name, node) => {
    await show(node, "en");
    // A language is offered under its own name.
    const russian = readable(root).filter((s) => CYRILLIC.test(s) && s !== "Русский");
    expect(russian).toEqual([]);
  });
});
