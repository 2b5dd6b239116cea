import { describe, expect, it } from "vitest";
import type { DocumentComment, SearchHit } from "../src/engine/types";
import { fillable, formSummary, panelField, shortFieldName, whyNotFillable } from "../src/panels/form_fields";
import { formatPdfDate, propertyRows } from "../src/panels/properties";
import { translator } from "../src/i18n/translator";
import { contactGeometry, contactWindow, sidebarGeometry } from "../src/render/thumbnail_renderer";
import { activeOutlineEntry } from "../src/panels/OutlinePanel";
import {
  allCommentItems,
  commentItems,
  fileCommentItems,
  markCommentDone,
  markItems,
  pickComment,
  pickMark,
  removeComment,
  rewriteComment,
} from "../src/session/comment_items";
import { planOfDocument } from "../src/session/plan";
import type { Annotation, Callout } from "../src/session/records";
import type { PageSpan } from "../src/session/search";
import { FIRST_SPAN, MAX_SPAN, SEARCH_LIMIT, activeAfter, nextSpan, searchDocuments, stepHit } from "../src/session/search";
import type { SessionState } from "../src/session/session";
import { initialSession, undo } from "../src/session/session";

describe("column and contact-sheet sizes", () => {
  it.each([
    // column width, columns, cell width, render width
    [100, 2, 37, 80],
    [200, 3, 56, 90],
    [340, 5, 59, 90],
    [20, 2, 24, 80],
  ])("a sheet %i px wide has %i columns of %i px, rendered %i px wide", (width, columns, cell, render) => {
    const g = contactGeometry(width, null);
    expect([g.columns, g.cellWidth, g.renderWidth]).toEqual([columns, cell, render]);
    expect(g.cellHeight).toBe(Math.round(cell * 1.414) + 14);
  });

  it("a thumbnail column 100 px wide makes 72 px items and asks for 120 px thumbnails", () => {
    expect(sidebarGeometry(100, null)).toMatchObject({ itemWidth: 72, renderWidth: 120 });
  });

  it("mounts whole rows: two rows of margin above, four more below", () => {
    // 3 columns, pitch 100: scrolled to row 10 with 3 rows visible
    expect(contactWindow(1000, 300, 100, 3, 500)).toEqual([24, 44]);
    expect(contactWindow(0, 0, 100, 3, 5)).toEqual([0, 4]);
  });
});

describe("formatPdfDate", () => {
  it.each([
    ["D:20240131", "31.01.2024"],
    ["  D:20240131142500+03'00'  ", "31.01.2024, 14:25"],
    ["D:2024", "2024"],
    ["D:202401", "2024"],
    ["2024-01-31", "2024-01-31"],
    ["  как угодно ", "как угодно"],
    ["", ""],
  ])("%j reads as %j", (text, shown) => expect(formatPdfDate(text)).toBe(shown));

  it("lists only the metadata that is not blank, sizes in millimetres and megabytes", () => {
    const rows = propertyRows({
      label: "a.pdf",
      byteLen: 3 * 1024 * 1024 + 200_000,
      pageCount: 4,
      pageSizePt: { width: 595.28, height: 841.89 },
      meta: { title: "Отчёт", author: " ", subject: "", keywords: "", creator: "", producer: "x", created: "D:20240131", modified: "", version: "1.7" },
    });
    expect(rows.map((r) => [r.label, r.value])).toEqual([
      ["Имя файла", "a.pdf"],
      ["Страниц", "4"],
      ["Размер страницы", "210 × 297 мм"],
      ["Объём", "3.2 МБ"],
      ["Заголовок", "Отчёт"],
      ["Чем сделан PDF", "x"],
      ["Создан", "31.01.2024"],
      ["Версия формата", "PDF 1.7"],
    ]);
  });

  it.each([
    [48_722, "ru", "48 КБ"],
    [48_722, "en", "48 KB"],
    [300, "ru", "1 КБ"],
    [3 * 1024 * 1024 + 200_000, "en", "3.2 MB"],
  ] as const)("gives %i bytes as %s reads them: %s", (byteLen, lang, shown) => {
    const rows = propertyRows({ label: "a.pdf", byteLen, pageCount: 1, pageSizePt: null, meta: null }, translator(lang));
    expect(rows.find((r) => r.label === "Объём")?.value).toBe(shown);
  });
});

describe("form fields as the panel reads them", () => {
  it.each([
    ["form1[0].page1[0].surname[0]", "surname"],
    ["  top.inner.last[12] ", "last"],
    ["plain", "plain"],
    [".", "."],
    ["a.[3]", "a.[3]"],
    ["", null],
    ["   ", null],
  ])("the short name of %j is %j", (name, short) => expect(shortFieldName(name)).toBe(short));

  const field = (over: Record<string, unknown>) => panelField({ name: "f", kind: "text", value: "", page: 0, ...over });

  it("counts fillable and filled fields and the required ones left, taking fills over own values", () => {
    const fields = [
      field({ name: "a", required: true }),
      field({ name: "b", required: true, value: "есть" }),
      field({ name: "c", kind: "checkbox", required: true }),
      field({ name: "d", kind: "radio", value: "да" }),
      field({ name: "e", readOnly: true, required: true }),
      field({ name: "s", kind: "signature" }),
    ];
    expect(formSummary(fields, [])).toEqual({ fillable: 4, filled: 2, requiredLeft: 2 });
    expect(formSummary(fields, [{ name: "a", value: "x" }, { name: "b", value: "" }, { name: "c", value: "да" }])).toEqual({
      fillable: 4,
      filled: 3,
      requiredLeft: 1,
    });
  });

  it.each([
    [{ kind: "text" }, null],
    [{ kind: "checkbox" }, null],
    [{ kind: "text", readOnly: true }, "Автор документа запретил менять это поле."],
    [{ kind: "signature" }, "Место под электронную подпись — её ставят не здесь."],
    [{ kind: "pushButton" }, "Это кнопка, а не поле для ответа."],
    [{ kind: "comboBox" }, "Выбор из списка пока не заполняется — ограничение движка PDF."],
    [{ kind: "listBox" }, "Выбор из списка пока не заполняется — ограничение движка PDF."],
    [{ kind: "mystery" }, "Тип поля не распознан."],
  ])("a field %j: %j", (over, why) => {
    const f = field(over);
    expect(whyNotFillable(f)).toBe(why);
    expect(fillable(f)).toBe(why === null);
  });
});

describe("the outline's active entry", () => {
  it("is the last entry in list order not after the current page, skipping entries without a page", () => {
    expect(activeOutlineEntry([0, 3, null, 7, 5], 6)).toBe(4);
    expect(activeOutlineEntry([0, 3, null, 7, 5], 4)).toBe(1);
    expect(activeOutlineEntry([2, 3], 1)).toBeNull();
  });
});

const note = (page: number, contents = "", over: Partial<Annotation> = {}): Annotation => ({
  kind: "note", page, x: 0.1, y: 0.1, width: 0, height: 0, color: [250, 200, 0], opacity: 1, contents, ...over,
});
const callout = (page: number, contents: string): Callout => ({
  page, x: 0.1, y: 0.1, width: 0.3, height: 0.1, tip: [0.5, 0.5], color: [200, 0, 0], contents,
});

describe("comment and mark items", () => {
  const session = () => ({
    ...initialSession("annotate"),
    plan: planOfDocument(1, 5),
    annotations: [
      note(3, "третья"),
      { ...note(1), kind: "highlight" as const, width: 0.2, height: 0.02, opacity: 0.45 },
      { ...note(1, "с текстом"), kind: "underline" as const },
      note(0, "", { сделано: true, сделалКогда: 5 }),
    ],
    callouts: [callout(1, "выноска")],
    markups: [{ kind: "cover" as const, page: 0, x: 0, y: 0, width: 0.1, height: 0.1, color: [255, 255, 255] as [number, number, number], opacity: 1 }],
    drawings: [{ page: 1, strokes: [], color: [0, 0, 255] as [number, number, number], width: 2, shape: { kind: "ellipse" } }],
  });

  it("lists notes, annotations with text and callouts by page, equal pages keeping that order", () => {
    expect(commentItems(session()).map((i) => [i.source, i.index, i.page, i.сделано ?? false])).toEqual([
      ["note", 3, 0, true],
      ["note", 2, 1, false],
      ["callout", 0, 1, false],
      ["note", 0, 3, false],
    ]);
  });

  it("lists every placed record by page with its kind's name and icon", () => {
    expect(markItems(session()).map((i) => [i.source, i.page, i.kind, i.icon, i.text])).toEqual([
      ["annotation", 0, "Записка", "note", ""],
      ["markup", 0, "Замазка", "cover", ""],
      ["annotation", 1, "Выделение", "highlight", ""],
      ["annotation", 1, "Подчёркивание", "underline", "с текстом"],
      ["callout", 1, "Выноска", "callout", "выноска"],
      ["drawing", 1, "Овал", "shape-ellipse", ""],
      ["annotation", 3, "Записка", "note", "третья"],
    ]);
  });

  it("marks done with a time, reopens without one, each an undo step", () => {
    const s = session();
    const item = commentItems(s).find((i) => i.source === "callout")!;
    const done = markCommentDone(s, item, true, 1234);
    expect(done.callouts[0]).toMatchObject({ сделано: true, сделалКогда: 1234 });
    expect(done.history.undoStack.at(-1)?.label).toBe("Замечание отмечено");
    const again = markCommentDone(done, commentItems(done).find((i) => i.source === "callout")!, false);
    expect("сделано" in again.callouts[0]! || "сделалКогда" in again.callouts[0]!).toBe(false);
    expect(again.history.undoStack).toHaveLength(2);
  });

  it("removes a note or a callout and clears its selection", () => {
    const s = { ...session(), selectedAnnotation: 0 };
    const items = commentItems(s);
    const noNote = removeComment(s, items.find((i) => i.source === "note" && i.index === 0)!);
    expect(noNote.annotations).toHaveLength(3);
    expect(noNote.selectedAnnotation).toBeNull();
    const noCallout = removeComment(s, items.find((i) => i.source === "callout")!);
    expect(noCallout.callouts).toHaveLength(0);
  });

  const inFile = (page: number, contents: string, over: Partial<DocumentComment> = {}): DocumentComment => ({
    page, index: 0, kind: "note", contents, color: [1, 2, 3], done: false, ...over,
  });

  it("places the file's comments where the plan takes their pages, done marks kept, before the session's on a page", () => {
    // the document's pages 0..4 as positions 0, 1, 2 (page 3 left out) and page 0 again at the end
    const plan = [0, 1, 2, 4, 0].map((pageIndex) => ({ source: 1, pageIndex, rotationDeg: 0 }));
    const file = fileCommentItems(
      [
        {
          source: 1,
          comments: [
            inFile(4, "четвёртая", { kind: "callout", done: true }),
            inFile(3, "выпала"),
            inFile(1, "вторая", { done: true, doneAt: 77 }),
            inFile(0, "первая"),
          ],
        },
      ],
      plan,
    );
    expect(file.map((i) => [i.source, i.kind, i.index, i.page, i.contents, i.сделано ?? false, i.сделалКогда])).toEqual([
      ["file", "callout", 0, 3, "четвёртая", true, undefined],
      ["file", "note", 2, 1, "вторая", true, 77],
      ["file", "note", 3, 0, "первая", false, undefined],
    ]);
    expect(fileCommentItems([{ source: 2, comments: [inFile(0, "x")] }], plan)).toEqual([]);  // another document's plan
    expect(fileCommentItems([], plan)).toEqual([]);
    const all = allCommentItems(file, commentItems(session()));
    expect(all.map((i) => [i.source, i.page])).toEqual([
      ["file", 0], ["note", 0], ["file", 1], ["note", 1], ["callout", 1], ["file", 3], ["note", 3],
    ]);
  });

  it("a file's comment is gone to and changed in the tab's own list, never in the session's records", () => {
    const s = { ...session(), selectedAnnotation: 0 };
    const [item] = fileCommentItems([{ source: 1, comments: [inFile(2, "из файла", { index: 5, nm: "n5" })] }], s.plan);
    const picked = pickComment(s, item!);
    expect([picked.current, picked.selectedAnnotation, picked.selectedCallout]).toEqual([2, null, null]);
    // index 0 names a session note too: none of them may touch it
    const done = markCommentDone(s, item!, true, 99);
    expect(done.annotations).toBe(s.annotations);
    expect(done.fileComments).toEqual([{ source: 1, pageIndex: 2, index: 5, kind: "note", nm: "n5", сделано: true, сделалКогда: 99 }]);
    expect(rewriteComment(s, item!, "другое").annotations).toBe(s.annotations);
    expect(removeComment(s, item!).annotations).toBe(s.annotations);
  });

  it("keeps one change for each file comment, drops what returns to the file's state, and undoes each step", () => {
    const s = session();
    const files = [{ source: 1, comments: [inFile(1, "старый", { index: 3, done: true, doneAt: 5 }), inFile(1, "другой", { index: 4 })] }];
    const items = (state: SessionState) => fileCommentItems(files, state.plan, state.fileComments);
    const reopened = markCommentDone(s, items(s)[0]!, false);
    expect(reopened.fileComments).toEqual([{ source: 1, pageIndex: 1, index: 3, kind: "note", сделано: false }]);
    expect(items(reopened)[0]).not.toHaveProperty("сделано");
    const rewritten = rewriteComment(reopened, items(reopened)[0]!, "новый");
    expect(rewritten.fileComments).toEqual([{ source: 1, pageIndex: 1, index: 3, kind: "note", сделано: false, contents: "новый" }]);
    expect(items(rewritten)[0]!.contents).toBe("новый");
    // ticked again and written back as it was: nothing is left to save for it
    const back = rewriteComment(markCommentDone(rewritten, items(rewritten)[0]!, true), items(rewritten)[0]!, "старый");
    expect(back.fileComments.filter((c) => c.index === 3)).toEqual([]);
    const removed = removeComment(rewritten, items(rewritten)[1]!);
    expect(items(removed).map((i) => i.contents)).toEqual(["новый"]);
    expect(removed.dirty).toBe(true);
    // the same action again changes nothing and records no step
    expect(rewriteComment(rewritten, items(rewritten)[0]!, "новый")).toBe(rewritten);
    expect(markCommentDone(reopened, items(reopened)[0]!, false)).toBe(reopened);
    const undone = undo(removed).state;
    expect(undone.fileComments).toEqual(rewritten.fileComments);
    expect(undo(undo(undone).state).state.fileComments).toEqual([]);
  });

  it("picking a mark goes to its page and selects it alone", () => {
    const s = { ...session(), selectedStamp: 0, selectedAnnotation: 1 };
    const drawing = markItems(s).find((i) => i.source === "drawing")!;
    const picked = pickMark(s, drawing);
    expect(picked.current).toBe(1);
    expect([picked.selectedDrawing, picked.selectedAnnotation, picked.selectedStamp]).toEqual([0, null, null]);
  });
});

/** A document of `pages` pages (at least one past its last hit) that answers each span of pages as the back end does. */
function fakeDocument(hits: Array<Partial<SearchHit> & { page: number }>, pages = Math.max(0, ...hits.map((h) => h.page)) + 1) {
  const asked: number[] = [];
  const spans: Array<[number, number]> = [];
  return {
    asked,
    spans,
    info: { pages: Array.from({ length: pages }) },
    search: async (_q: string, _o: unknown, limit: number, span?: PageSpan) => {
      asked.push(limit);
      const { fromPage, pageCount } = span ?? { fromPage: 0, pageCount: pages };
      spans.push([fromPage, pageCount]);
      return hits
        .filter((h) => h.page >= fromPage && h.page < fromPage + pageCount)
        .slice(0, limit)
        .map((h) => ({ x: 0, y: 0, width: 1, height: 1, context: "", ...h }));
    },
  };
}

const ANY = { matchCase: false, wholeWord: false };

describe("search over every open document", () => {
  it("stops at 300 hits in all, asking the next document only for what is left", async () => {
    const a = fakeDocument(Array.from({ length: 250 }, (_, i) => ({ page: i % 3 })));
    const b = fakeDocument(Array.from({ length: 100 }, () => ({ page: 0 })));
    const c = fakeDocument([{ page: 0 }]);
    const plan = [...planOfDocument(1, 3), ...planOfDocument(2, 1), ...planOfDocument(3, 1)];
    const hits = await searchDocuments([[1, a], [2, b], [3, c]], plan, "w", ANY);
    expect(hits).toHaveLength(SEARCH_LIMIT);
    expect([a.asked, b.asked, c.asked]).toEqual([[300], [50], []]);
  });

  it("goes through a long document in growing spans of pages, showing the hits after each span that found any", async () => {
    const pages = 200;
    const doc = fakeDocument([{ page: 1 }, { page: 2 }, { page: 9 }, { page: 150 }, { page: 151 }], pages);
    const shown: number[][] = [];
    const hits = await searchDocuments([[1, doc]], planOfDocument(1, pages), "w", ANY, (h) => void shown.push(h.map((x) => x.page)));
    const starts = doc.spans.map(([from]) => from);
    expect(doc.spans.slice(0, 5)).toEqual([[0, FIRST_SPAN], [4, 8], [12, 16], [28, MAX_SPAN], [60, MAX_SPAN]]);
    // the spans cover every page once, none past the end
    expect(doc.spans.reduce((sum, [, n]) => sum + n, 0)).toBeGreaterThanOrEqual(pages);
    expect(starts.at(-1)! < pages && starts.at(-1)! + MAX_SPAN >= pages).toBe(true);
    expect(shown).toEqual([[1, 2], [1, 2, 9], [1, 2, 9, 150, 151]]);
    expect(hits.map((h) => h.page)).toEqual([1, 2, 9, 150, 151]);
    // spans grow to the cap and stay there
    expect([1, 2, 16, 32, 64].map(nextSpan)).toEqual([2, 4, 32, 32, 32]);
  });

  it("cuts the span that passes 300 at exactly 300 and asks no further span", async () => {
    const doc = fakeDocument(Array.from({ length: 400 }, (_, i) => ({ page: Math.floor(i / 10), x: i })), 100);
    const shown: number[] = [];
    const hits = await searchDocuments([[1, doc]], planOfDocument(1, 100), "w", ANY, (h) => void shown.push(h.length));
    expect(hits).toHaveLength(SEARCH_LIMIT);
    expect(hits.at(-1)!.x).toBe(299);
    expect(shown.at(-1)).toBe(SEARCH_LIMIT);
    expect(Math.max(...shown)).toBe(SEARCH_LIMIT);
    expect(doc.asked.at(-1)).toBe(SEARCH_LIMIT - shown.at(-2)!);
  });

  it("starts the next document at the full span once hits are shown, and skips documents with no pages", async () => {
    const first = fakeDocument([{ page: 0 }], 3);
    const empty = fakeDocument([], 0);
    const second = fakeDocument([{ page: 40 }], 50);
    const plan = [...planOfDocument(1, 3), ...planOfDocument(3, 50)];
    const hits = await searchDocuments([[1, first], [2, empty], [3, second]], plan, "w", ANY);
    expect([first.spans, empty.spans, second.spans]).toEqual([[[0, FIRST_SPAN]], [], [[0, MAX_SPAN], [32, MAX_SPAN]]]);
    expect(hits.map((h) => h.page)).toEqual([0, 43]);
  });

  it("asks no further span once its run is aborted", async () => {
    const doc = fakeDocument([{ page: 0 }, { page: 100 }], 200);
    const run = new AbortController();
    const hits = await searchDocuments([[1, doc]], planOfDocument(1, 200), "w", ANY, () => run.abort(), run.signal);
    expect(doc.spans).toEqual([[0, FIRST_SPAN]]);
    expect(hits.map((h) => h.page)).toEqual([0]);
  });

  it("places hits on the first position taking their page, drops pages not in the plan, and sorts top to bottom", async () => {
    const doc = fakeDocument([
      { page: 0, x: 50, y: 100, context: "low" },
      { page: 0, x: 10, y: 700, context: "high right" },
      { page: 0, x: 5, y: 700, context: "high left" },
      { page: 1, context: "deleted page" },
      { page: 2, context: "twice" },
    ]);
    const plan = [
      { source: 1, pageIndex: 2, rotationDeg: 0 },
      { source: 1, pageIndex: 0, rotationDeg: 0 },
      { source: 1, pageIndex: 2, rotationDeg: 0 },
    ];
    const hits = await searchDocuments([[1, doc]], plan, "w", { matchCase: true, wholeWord: false });
    expect(hits.map((h) => [h.page, h.context])).toEqual([
      [0, "twice"],
      [1, "high left"],
      [1, "high right"],
      [1, "low"],
    ]);
  });

  it.each([
    [0, 3, false, null],
    [5, 3, true, 0],
    [5, null, false, 0],
    [5, 3, false, 3],
    [5, 5, false, 0],
  ] as const)("with %i hits shown, %j active and a run's first hits %s, the active hit is %j", (count, active, runsFirst, next) =>
    expect(activeAfter(count, active, runsFirst)).toBe(next),
  );

  it.each([
    [0, null, 1, null],
    [5, null, 1, 0],
    [5, null, -1, 4],
    [5, 4, 1, 0],
    [5, 0, -1, 4],
    [5, 2, 1, 3],
  ] as const)("with %i hits and %j active, a step of %i picks %j", (count, active, step, next) =>
    expect(stepHit(count, active, step)).toBe(next),
  );
});
