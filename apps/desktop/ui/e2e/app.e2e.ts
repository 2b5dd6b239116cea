// The page in Chromium against the real back end: opening, page work, undo and saving, judged on the written
// files by qpdf and pdftotext.

import { createHash } from "node:crypto";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Locator, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { App } from "./harness";
import { AnswerReader, openApp, pageCount, pageRotations, pageWords, pdfText, tool } from "./harness";
import { currentPageNumber, goToPage, openFromStart, settle, startBrowserTests, textOf, until, waitStatus } from "./steps";
import { shareIn, sheetOf } from "./probes";
import { renderPage } from "./renderings";

let app: App | null = null;

startBrowserTests({ beforeAll, afterAll, afterEach });

/** Picks an item of the context menu opened on a page's sheet. */
async function pageMenu(page: Page, number: number, item: string): Promise<void> {
  const sheet = await sheetOf(page, number);
  await sheet.click({ button: "right", position: { x: 40, y: 40 } });
  await page.locator(".popup-menu .popup-item", { hasText: item }).click();
  await until("the menu closed", async () => (await page.locator(".popup-menu").count()) === 0);
}

async function cutAfter(page: Page, number: number): Promise<void> {
  const before = await page.locator(".statusbar .counts").textContent();
  await pageMenu(page, number, "Разрезать после этой страницы");
  await until(`the cut after page ${number}`, async () => (await page.locator(".statusbar .counts").textContent()) !== before);
}

/** Drags across a sheet between two points given in fractions of it; answers the fractions as dragged. */
async function dragOnSheet(page: Page, sheet: Locator, from: [number, number], to: [number, number]) {
  const box = (await sheet.boundingBox())!;
  const at = ([fx, fy]: [number, number]) => [Math.round(box.x + fx * box.width), Math.round(box.y + fy * box.height)] as const;
  const [x0, y0] = at(from);
  const [x1, y1] = at(to);
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  for (let k = 1; k <= 5; k++) await page.mouse.move(x0 + ((x1 - x0) * k) / 5, y0 + ((y1 - y0) * k) / 5);
  await page.mouse.up();
  return { x: (x0 - box.x) / box.width, y: (y0 - box.y) / box.height, width: (x1 - x0) / box.width, height: (y1 - y0) / box.height };
}

/** Width, height and the share of dark pixels of a PNG, decoded by the page. */
async function pictureOf(page: Page, png: Buffer | null, fromClipboard: boolean) {
  return page.evaluate(
    async ({ bytes, clipboard }) => {
      let blob: Blob;
      if (clipboard) {
        const items = await navigator.clipboard.read();
        const item = items.find((i) => i.types.includes("image/png"));
        if (!item) return null;
        blob = await item.getType("image/png");
      } else {
        blob = new Blob([new Uint8Array(bytes!)], { type: "image/png" });
      }
      const picture = await createImageBitmap(blob);
      const canvas = new OffscreenCanvas(picture.width, picture.height);
      const context = canvas.getContext("2d")!;
      context.drawImage(picture, 0, 0);
      const data = context.getImageData(0, 0, picture.width, picture.height).data;
      let dark = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i]! + data[i + 1]! + data[i + 2]! < 200) dark++;
      return { width: picture.width, height: picture.height, dark: dark / (picture.width * picture.height) };
    },
    { bytes: png ? [...png] : null, clipboard: fromClipboard },
  );
}

describe("harness", () => {
  it("serves the page, answers its commands from the back end and gives it the shell double", async () => {
    app = await openApp();
    const file = app.fixture("text-latex-4pages.pdf");
    await until("the shell's title", async () => app!.shell.titles.length > 0);
    const answers = await app.page.evaluate(async (path) => {
      const post = async (command: string, args: unknown) => {
        const response = await fetch(`ipc/${command}`, { method: "POST", body: JSON.stringify(args) });
        const kind = response.headers.get("X-Quorvan-Answer");
        const body = kind === "raw" ? (await response.arrayBuffer()).byteLength : await response.text();
        return { status: response.status, kind, body };
      };
      const opened = await post("open_document", { path, password: null });
      const docId = (JSON.parse(opened.body as string) as { docId: number }).docId;
      return {
        opened,
        render: await post("render_page", { docId, index: 0, width: 50 }),
        missing: await post("open_document", { path: `${path}.none`, password: null }),
        unknown: await post("no_such_command", {}),
      };
    }, file);
    expect(answers.opened).toMatchObject({ status: 200, kind: "ok" });
    expect(JSON.parse(answers.opened.body as string).info).toMatchObject({ label: "text-latex-4pages.pdf", pageCount: 4 });
    expect(answers.render.kind).toBe("raw");
    const height = Math.round((50 * 841.89) / 595.276);
    expect(answers.render.body).toBe(8 + 50 * height * 4);
    expect(answers.missing).toMatchObject({ status: 400, kind: "error" });
    expect(JSON.parse(answers.missing.body as string).code).toBe("io");
    expect(answers.unknown).toMatchObject({ status: 422, kind: "refusal", body: "Command no_such_command not found" });
  });

  it("reads the back end's answers whatever chunks they arrive in", () => {
    // A render's bytes holding a newline and a brace, between two lines, cut at every place.
    const bitmap = Buffer.from([10, 0, 0, 0, 1, 0, 0, 0, 123, 10, 125, 34]);
    const stream = Buffer.concat([
      Buffer.from('{"ok":1}\n{"raw":12}\n'),
      bitmap,
      Buffer.from('{"error":{"code":"io","message":"m"}}\nnot json\n{"raw":0}\n{"ok":null}\n'),
    ]);
    const expected = [{ ok: 1 }, { raw: bitmap }, { error: { code: "io", message: "m" } }, "not JSON", { raw: Buffer.alloc(0) }, { ok: null }];
    for (let cut = 0; cut <= stream.length; cut++) {
      for (const pieces of [[stream.subarray(0, cut), stream.subarray(cut)], [...stream].map((b) => Buffer.from([b]))]) {
        const got: unknown[] = [];
        const reader = new AnswerReader((answer) => got.push(answer instanceof Error ? (answer.message.includes("not JSON") ? "not JSON" : answer) : answer));
        for (const piece of pieces) reader.push(piece);
        expect(got, `cut at ${cut}`).toEqual(expected);
      }
    }
  });
});

describe("a document from opening to saving", () => {
  it("opens, pages to the end, zooms to 400 %, rotates and deletes pages, undoes and saves", async () => {
    app = await openApp();
    const { page, shell } = app;
    const source = app.fixture("text-latex-4pages.pdf");
    await openFromStart(app, source);
    await waitStatus(page, /^text-latex-4pages\.pdf: 4 стр\., 24 КБ, разбор за \d+ мс$/);
    expect(await page.locator(".page-total").first().textContent()).toMatch(/4/);

    // To the last page, then 400 %.
    await page.locator(".page-scroll").first().click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("End");
    await until("the last page", async () => (await currentPageNumber(page)) === 4);
    for (let i = 0; i < 16 && !/400/.test(await textOf(page.locator(".status-zoom"))); i++) {
      const shown = await textOf(page.locator(".status-zoom"));
      await page.keyboard.press("+");
      await until("the next zoom step", async () => (await textOf(page.locator(".status-zoom"))) !== shown);
    }
    expect(await textOf(page.locator(".status-zoom"))).toMatch(/400/);

    // Page 4 turned a quarter clockwise; pages 1 and 2 deleted; the second deletion undone.
    await page.keyboard.press("]");
    await page.keyboard.press("Home");
    await until("the first page", async () => (await currentPageNumber(page)) === 1);
    await page.keyboard.press("Delete");
    await waitStatus(page, /^Страница удалена$/);
    await page.keyboard.press("Delete");
    await until("two pages left", async () => /2/.test(await textOf(page.locator(".page-total"))));
    await page.keyboard.press("Control+z");
    await waitStatus(page, /^Отменено: страница удалена$/);
    await until("three pages", async () => /3/.test(await textOf(page.locator(".page-total"))));

    const saved = join(app.dir, "saved.pdf");
    shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitStatus(page, /^Сохранено: 3 стр\., \d+ КБ, за \d+ мс$/);
    // The save dialog opens in the document's own folder, with its name.
    expect(shell.callsOf("saveDialog")[0]).toMatchObject({ defaultPath: join(app.dir, "text-latex-4pages-edited.pdf") });

    expect(pageCount(saved)).toBe(3);
    expect(pageRotations(saved)).toEqual([0, 0, 90]);
    const words = (text: string) => text.replace(/\s+/g, " ").trim();
    for (const [out, from] of [[1, 2], [2, 3], [3, 4]] as const) {
      expect(words(pdfText(saved, out)), `saved page ${out}`).toBe(words(pdfText(source, from)));
    }
  });

  it("saves a plan cut twice from the page menu as three files named after the document", async () => {
    app = await openApp();
    const { page, shell } = app;
    const source = app.fixture("text-latex-4pages.pdf", "Отчёт.PDF");
    await openFromStart(app, source);
    await waitStatus(page, /^Отчёт\.PDF: 4 стр\./);
    // Page 3 turned, so the second file's second page carries the turn.
    await goToPage(page, 3);
    await page.keyboard.press("]");
    await cutAfter(page, 1);
    await cutAfter(page, 3);
    const save = page.locator(".head-files button.primary");
    await until("the save button naming three files", async () => (await textOf(save)).includes("Сохранить 3 файла"));
    expect(await textOf(page.locator(".statusbar .counts"))).toMatch(/^4 стр\. · 3 файла · не сохранено$/);

    shell.openAnswers.push(app.dir);
    await save.click();
    await waitStatus(page, /^Сохранено 3 файла: 4 стр\., \d+ КБ, за \d+ мс$/);
    expect(shell.callsOf("openDialog").at(-1)).toMatchObject({ directory: true });
    expect(shell.callsOf("saveDialog")).toEqual([]);
    const parts = [1, 2, 3].map((k) => join(app!.dir, `Отчёт-${k}.pdf`));
    expect(parts.map(pageCount)).toEqual([1, 2, 1]);
    expect(parts.map(pageRotations)).toEqual([[0], [0, 90], [0]]);
    const words = (text: string) => text.replace(/\s+/g, " ").trim();
    const expected: Array<[string, number, number]> = [
      [parts[0]!, 1, 1],
      [parts[1]!, 1, 2],
      [parts[1]!, 2, 3],
      [parts[2]!, 1, 4],
    ];
    for (const [file, at, from] of expected) {
      expect(words(pdfText(file, at)), `${file} page ${at}`).toBe(words(pdfText(source, from)));
    }
    expect(await textOf(page.locator(".statusbar .counts"))).toMatch(/^4 стр\. · 3 файла$/);
  });

  it("prints the workspace through the shell's print service", async () => {
    app = await openApp();
    const { page, shell } = app;
    await openFromStart(app, app.fixture("rotate-20p-mixed.pdf"));
    await waitStatus(page, /^rotate-20p-mixed\.pdf: 20 стр\./);
    await page.locator(".page-scroll").first().click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Delete");
    await waitStatus(page, /^Страница удалена$/);
    await page.keyboard.press("Control+p");
    await waitStatus(page, /^Документ отправлен в печать$/);
    expect(shell.printed).toHaveLength(1);
    expect(shell.printed[0]!.title).toBe("rotate-20p-mixed.pdf");
    expect(pageCount(shell.printed[0]!.path)).toBe(19);
  });

  it("asks for a password, says when it was wrong, and opens with the right one", async () => {
    app = await openApp();
    const { page } = app;
    await openFromStart(app, app.fixture("enc-rc4-user-openpassword.pdf"));
    const field = page.locator("#pdf-password");
    await field.waitFor();
    await field.fill("wrong");
    await page.locator(".password button.btn").click();
    await until("the wrong-password label", async () => /Пароль к «enc-rc4-user-openpassword\.pdf» не подошёл/.test(await textOf(page.locator(".password"))));
    await field.fill("openpassword");
    await page.locator(".password button.btn").click();
    await waitStatus(page, /^enc-rc4-user-openpassword\.pdf: 1 стр\./);
    expect(await page.locator(".password").count()).toBe(0);
  });

  it("opens a document again at the page it was left at", async () => {
    app = await openApp();
    const { page } = app;
    const file = app.fixture("outline-page-labels-30p.pdf");
    await openFromStart(app, file);
    await waitStatus(page, /^outline-page-labels-30p\.pdf: 30 стр\./);
    await page.locator(".page-input").first().fill("7");
    await page.locator(".page-input").first().press("Enter");
    await until("page 7", async () => (await currentPageNumber(page)) === 7);
    await page.reload();
    await openFromStart(app, file);
    await waitStatus(page, /^Вернулись на страницу 7$/);
    await until("the remembered page shown", async () => (await currentPageNumber(page)) === 7);
  });
});

describe("the area snapshot", () => {
  // The page is rendered 200 dots per inch across: an A4 page of 595.28 pt is 1654 px wide, 2339 px tall.
  const W = 1654;
  const H = 2339;

  it("copies a dragged area of the page to the clipboard as a picture", async () => {
    app = await openApp({ clipboard: true });
    const { page } = app;
    await openFromStart(app, app.fixture("text-latex-4pages.pdf"));
    await waitStatus(page, /^text-latex-4pages\.pdf: 4 стр\./);
    await pageMenu(page, 1, "Снимок области");
    await waitStatus(page, /^Обведите кусок страницы — он уйдёт в буфер обмена картинкой$/);
    const sheet = page.locator('.page-cell[data-page="1"] .page-paper');
    expect(await sheet.getAttribute("class")).toContain("drawing");
    // The top of the first page: the title and the first lines.
    const area = await dragOnSheet(page, sheet, [0.1, 0.08], [0.9, 0.3]);
    await waitStatus(page, /^Снимок скопирован$/);
    expect(await sheet.getAttribute("class")).not.toContain("drawing");
    const picture = await pictureOf(page, null, true);
    expect(picture).not.toBeNull();
    expect(Math.abs(picture!.width - area.width * W)).toBeLessThanOrEqual(2);
    expect(Math.abs(picture!.height - area.height * H)).toBeLessThanOrEqual(2);
    // Text, not an empty sheet.
    expect(picture!.dark).toBeGreaterThan(0.005);
    // The last page render but the thumbnails', which may still come in meanwhile.
    const render = app.requests.filter((r) => r.command === "render_page" && (r.args as { width: number }).width > 200).at(-1);
    expect(render?.args).toMatchObject({ index: 0, width: W });
  });

  it("saves the picture as a file when the clipboard refuses, and Escape leaves the mode", async () => {
    app = await openApp();
    const { page } = app;
    await openFromStart(app, app.fixture("text-latex-4pages.pdf"));
    await waitStatus(page, /^text-latex-4pages\.pdf: 4 стр\./);
    await page.evaluate(() => {
      navigator.clipboard.write = () => Promise.reject(new DOMException("refused", "NotAllowedError"));
    });
    await pageMenu(page, 2, "Снимок области");
    await page.keyboard.press("Escape");
    await waitStatus(page, /^Снимок отменён$/);
    await pageMenu(page, 2, "Снимок области");
    const sheet = page.locator('.page-cell[data-page="2"] .page-paper');
    const download = page.waitForEvent("download");
    const area = await dragOnSheet(page, sheet, [0.5, 0.5], [0.8, 0.6]);
    const file = await download;
    expect(file.suggestedFilename()).toBe("снимок-с2.png");
    await waitStatus(page, /^Буфер обмена недоступен — снимок сохранён файлом$/);
    const saved = join(app.dir, "snapshot.png");
    await file.saveAs(saved);
    const png = readFileSync(saved);
    expect(png.subarray(1, 4).toString()).toBe("PNG");
    expect(Math.abs(png.readUInt32BE(16) - area.width * W)).toBeLessThanOrEqual(2);
    expect(Math.abs(png.readUInt32BE(20) - area.height * H)).toBeLessThanOrEqual(2);
  });
});

describe("the window's shell", () => {
  const tabNames = async (page: Page) => page.locator(".tab-strip .tab .tab-name").allTextContents();
  const currentTab = async (page: Page) => textOf(page.locator(".tab-strip .tab.current .tab-name"));

  it("opens a file named on the command line in a tab of its name, and asks about several dropped files", async () => {
    app = await openApp({ commandLine: ["text-latex-4pages.pdf"] });
    const { page, shell } = app;
    await waitStatus(page, /^text-latex-4pages\.pdf: 4 стр\./);
    expect(app.requests.some((r) => r.command === "take_pending_files")).toBe(true);
    // The empty first tab gave way to the file's own.
    expect(await tabNames(page)).toEqual(["text-latex-4pages.pdf"]);
    await until("the window's title", async () => shell.titles.at(-1) === "text-latex-4pages.pdf — QuorvanPDF");

    // One dropped file opens in a tab of its own without a question.
    const second = app.fixture("rotate-20p-mixed.pdf");
    await app.drop([second]);
    const names = (list: string[]) => async () => JSON.stringify(await tabNames(page)) === JSON.stringify(list);
    await until("the second tab", names(["text-latex-4pages.pdf", "rotate-20p-mixed.pdf"]));
    await until("the second tab current", async () => (await currentTab(page)) === "rotate-20p-mixed.pdf");
    expect(await page.locator(".drop-dialog").count()).toBe(0);

    // Two files (and a text file, which no drop takes) ask whether they become one document.
    const a = app.fixture("text-latex-4pages.pdf", "a.pdf");
    const b = app.fixture("outline-page-labels-30p.pdf", "b.pdf");
    await app.drop([a, join(app.dir, "notes.txt"), b]);
    const dialog = page.locator(".drop-dialog");
    await dialog.waitFor();
    expect(await dialog.getAttribute("aria-label")).toBe("Что сделать с файлами");
    expect(await textOf(dialog.locator("h2"))).toBe("Принесли файлов: 2");
    expect(await dialog.locator(".drop-files li").allTextContents()).toEqual(["a.pdf", "b.pdf"]);
    await dialog.locator("button", { hasText: "Объединить в один" }).click();
    await until("the merged tab", names(["text-latex-4pages.pdf", "rotate-20p-mixed.pdf", "a.pdf и ещё 1"]));
    expect(await currentTab(page)).toBe("a.pdf и ещё 1");
    expect(await page.locator(".stage.composer").count()).toBe(1);
    await until("34 pages in the merged tab", async () =>
      /^34 стр\./.test(await textOf(page.locator(".tab-panel:not([hidden]) .statusbar .counts"))),
    );
  });

  it.each(["ru", "en"] as const)("merges two files named on the command line or picked in the open dialog, asked as files to open (%s)", async (lang) => {
    const w = lang === "en"
      ? { heading: "Files to open: 2", merge: "Merge into one", pages: /^34 pages?/, open: "Open document" }
      : { heading: "Файлов к открытию: 2", merge: "Объединить в один", pages: /^34 стр\./, open: "Открыть документ" };
    app = await openApp({ commandLine: ["text-latex-4pages.pdf", "outline-page-labels-30p.pdf"], lang });
    const { page } = app;
    const counts = page.locator(".tab-panel:not([hidden]) .statusbar .counts");
    const dialog = page.locator(".drop-dialog");
    await dialog.waitFor();
    expect(await textOf(dialog.locator("h2"))).toBe(w.heading);
    await dialog.locator("button", { hasText: w.merge }).click();
    await until("both files in one tab", async () => w.pages.test(await textOf(counts)), 30_000);
    // the first tab holds the two: no empty "new tab" is left beside it
    expect((await tabNames(page)).length).toBe(1);
    expect(await page.locator(".stage.composer").count()).toBe(1);

    // the same from the open dialog
    app.shell.openAnswers.push([app.fixture("text-latex-4pages.pdf", "c.pdf"), app.fixture("outline-page-labels-30p.pdf", "d.pdf")]);
    await page.locator(`.tab-panel:not([hidden]) header button[title="${w.open}"]`).click();
    await dialog.waitFor();
    expect(await textOf(dialog.locator("h2"))).toBe(w.heading);
    await dialog.locator("button", { hasText: w.merge }).click();
    await until("the picked files in one tab", async () => w.pages.test(await textOf(counts)), 30_000);
    expect((await tabNames(page)).length).toBe(2);
  });

  it.each(["ru", "en"] as const)("merges a form with another file and warns of no lost field, and taking out a field's only page warns without moving the head (%s)", async (lang) => {
    const w = lang === "en"
      ? { merge: "Merge into one", pages: /^7 pages/, six: /^6 pages/, saved: /^Saved/, warning: /^The form fields on the pages taken out will be lost with them on saving \(fields: 2\)/ }
      : { merge: "Объединить в один", pages: /^7 стр\./, six: /^6 стр\./, saved: /^Сохранено/, warning: /^Поля формы на убранных страницах при сохранении пропадут вместе с ними \(полей: 2\)/ };
    app = await openApp({ lang });
    const { page, shell } = app;
    const form = app.fixture("form-filled-values-3p.pdf");
    await app.drop([form, app.fixture("text-latex-4pages.pdf")]);
    await page.locator(".drop-dialog button", { hasText: w.merge }).click();
    const counts = page.locator(".tab-panel:not([hidden]) .statusbar .counts");
    await until("both files in one tab", async () => w.pages.test(await textOf(counts)), 30_000);
    const head = page.locator(".tab-panel:not([hidden]) header").first();
    const before = (await head.boundingBox())!;
    // the form's fields as qpdf reads them: names and pages from 1
    const fieldsOf = (path: string) =>
      (JSON.parse(tool("qpdf", ["--json", "--json-key=acroform", path])) as { acroform: { fields: Array<{ fullname: string; pageposfrom1: number }> } })
        .acroform.fields.map((f) => `${f.fullname}@${f.pageposfrom1}`);
    const save = async (name: string) => {
      const path = join(app!.dir, name);
      shell.saveAnswers.push(path);
      await page.keyboard.press("Control+s");
      await waitStatus(page, w.saved);
      expect(tool("qpdf", ["--check", path])).toMatch(/No syntax or stream encoding errors/);
      return path;
    };
    await settle(app);
    expect(await page.locator(".notice").count(), "no warning while every field is kept").toBe(0);
    const merged = await save(`merged-${lang}.pdf`);
    expect(fieldsOf(merged)).toEqual(fieldsOf(form));

    // the form's third page holds "r2" and "Text Box 2" only: taking it out loses "Text Box 2" and the group
    await page.locator('.cell[data-position="2"]').click();
    await page.keyboard.press("Delete");
    await until("the page taken out", async () => w.six.test(await textOf(counts)));
    const notice = page.locator(".notice");
    await until("the warning", async () => (await notice.count()) === 1);
    expect(await textOf(notice)).toMatch(w.warning);
    expect(await head.boundingBox(), "the head stays where it was").toEqual(before);
    const cut = await save(`without-page-3-${lang}.pdf`);
    const kept = fieldsOf(cut);
    expect(kept.some((f) => f.startsWith("Text Box 2@") || f.startsWith("r2@")), "the page's fields went with it").toBe(false);
    expect(kept).toEqual(fieldsOf(form).filter((f) => f.endsWith("@1")));
  });

  it.each(["ru", "en"] as const)("clears a wrong password from the field, so the right one is typed alone (%s)", async (lang) => {
    app = await openApp({ lang });
    const { page } = app;
    app.shell.openAnswers.push([app.fixture("enc-rc4-user-openpassword.pdf")]);
    await page.locator(".start button").first().click();
    const field = page.locator("#pdf-password");
    await field.waitFor();
    for (const wrong of ["wrong", "again"]) {
      await field.fill(wrong);
      await field.press("Enter");
      await until("asked again", async () => /не подошёл|did not work|wrong/i.test(await textOf(page.locator(".password label"))) && (await field.inputValue()) === "");
    }
    await field.pressSequentially("openpassword");
    await field.press("Enter");
    await until("the document open", async () => (await page.locator(".password").count()) === 0 && (await page.locator(".page-cell").count()) > 0);
  });

  it("merges a locked file and a plain one into one tab: asks the password, keeps both, marks nothing unsaved", async () => {
    app = await openApp();
    const { page } = app;
    const locked = app.fixture("enc-rc4-user-openpassword.pdf");
    const plain = app.fixture("text-latex-4pages.pdf");
    await app.drop([locked, plain]);
    await page.locator(".drop-dialog button", { hasText: "Объединить в один" }).click();
    const field = page.locator("#pdf-password");
    await field.waitFor();
    expect(await textOf(page.locator(".password label"))).toBe("Документ «enc-rc4-user-openpassword.pdf» защищён паролем");
    // Nothing is counted behind the form while no page is open.
    expect(await page.locator(".statusbar .counts").count()).toBe(0);
    expect(await page.locator(".statusbar .page-total").count()).toBe(0);
    await field.fill("openpassword");
    await page.locator(".password button.btn").click();
    const counts = page.locator(".tab-panel:not([hidden]) .statusbar .counts");
    await until("both files' pages", async () => (await textOf(counts)) === "5 стр.");
    expect(await page.locator(".password").count()).toBe(0);
    expect(await tabNames(page)).toEqual(["enc-rc4-user-openpassword.pdf и ещё 1"]);
    expect(await page.locator(".statusbar .err").count()).toBe(0);
    // Opening is not an edit: nothing to undo, nothing unsaved.
    expect(await page.locator("button[aria-label^='Отменить']").first().isDisabled()).toBe(true);
    expect(app.shell.titles.at(-1)).toBe("enc-rc4-user-openpassword.pdf и ещё 1 — QuorvanPDF");
  });

  // A file that asks for its password, and one under an owner password alone, which opens without one.
  const protectedMerges = [
    { file: "enc-rc4-user-openpassword.pdf", password: "openpassword", pages: 5 },
    { file: "enc-owner-only-aes256.pdf", password: null, pages: 34 },
  ] as const;
  it.each((["ru", "en"] as const).flatMap((lang) => protectedMerges.map((c) => ({ lang, ...c }))))(
    "asks before a merge writes a protected file's pages unprotected, and writes nothing when told no ($lang, $file)",
    async ({ lang, file, password, pages }) => {
      const w = lang === "en"
        ? { merge: "Merge into one", warning: `The protection of “${file}” will not be kept in the merged document. Save anyway?` }
        : { merge: "Объединить в один", warning: `Защита файла «${file}» не сохранится в объединённом документе. Сохранить всё равно?` };
      app = await openApp({ lang });
      const { page, shell } = app;
      await app.drop([app.fixture(file), app.fixture("text-latex-4pages.pdf")]);
      await page.locator(".drop-dialog button", { hasText: w.merge }).click();
      if (password !== null) {
        const field = page.locator("#pdf-password");
        await field.waitFor();
        await field.fill(password);
        await field.press("Enter");
      }
      const counts = page.locator(".tab-panel:not([hidden]) .statusbar .counts");
      await until("both files' pages", async () => new RegExp(`^${pages} `).test(await textOf(counts)));
      expect(await page.locator(".password").count()).toBe(0);
      // Saved by its key, the merged pages in focus: opening them is no edit, and no save button shows.
      await page.locator(".tab-panel:not([hidden]) .page-grid .cell").first().click();
      const save = { click: () => page.keyboard.press("Control+s") };

      const asked: string[] = [];
      const target = join(app.dir, "merged.pdf");
      shell.saveAnswers.push(target);
      page.once("dialog", (dialog) => {
        asked.push(dialog.message());
        void dialog.dismiss();
      });
      await save.click();
      await until("the question", async () => asked.length === 1);
      expect(asked[0]).toBe(w.warning);
      // Told no: no file is asked for nor written.
      expect(shell.callsOf("saveDialog")).toEqual([]);
      expect(existsSync(target)).toBe(false);

      page.once("dialog", (dialog) => {
        asked.push(dialog.message());
        void dialog.accept();
      });
      await save.click();
      await until("the merged file", async () => existsSync(target) && pageCount(target) === pages, 30_000);
      expect(asked).toEqual([w.warning, w.warning]);
    },
  );

  it("asks before closing a tab with unsaved work, and saves it when told to", async () => {
    app = await openApp();
    const { page, shell } = app;
    await openFromStart(app, app.fixture("text-latex-4pages.pdf"));
    await waitStatus(page, /^text-latex-4pages\.pdf: 4 стр\./);
    await page.locator(".page-scroll").first().click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Delete");
    await waitStatus(page, /^Страница удалена$/);
    await until("the unsaved title", async () => shell.titles.at(-1) === "• text-latex-4pages.pdf — QuorvanPDF");
    expect(await tabNames(page)).toEqual(["text-latex-4pages.pdf"]);

    const close = page.locator(".tab-strip .tab .tab-close").first();
    const guard = page.locator(".guard-dialog");
    await close.click();
    await guard.waitFor();
    expect(await guard.getAttribute("aria-label")).toBe("Правки не сохранены");
    expect(await textOf(guard.locator("p"))).toBe("В документе «text-latex-4pages.pdf» есть правки. Сохранить их перед закрытием?");
    // Keys do not reach the document while the question is open.
    await page.keyboard.press("Delete");
    await guard.locator("button", { hasText: "Отмена" }).click();
    await until("the question gone", async () => (await guard.count()) === 0);
    expect(await tabNames(page)).toEqual(["text-latex-4pages.pdf"]);
    expect(await textOf(page.locator(".page-total"))).toMatch(/3/);

    // The window's close is held back while the work is unsaved.
    expect(await app.requestClose()).toBe(true);
    await guard.waitFor();
    await guard.locator("button", { hasText: "Отмена" }).click();
    await until("the question gone", async () => (await guard.count()) === 0);
    expect(shell.callsOf("destroyWindow")).toEqual([]);

    const saved = join(app.dir, "kept.pdf");
    shell.saveAnswers.push(saved);
    await close.click();
    await guard.waitFor();
    await guard.locator("button", { hasText: "Сохранить" }).click();
    await until("the tab closed", async () => (await page.locator(".start").count()) === 1);
    expect(await tabNames(page)).toEqual(["Новая вкладка"]);
    // The save dialog opens in the document's own folder, with its name.
    expect(shell.callsOf("saveDialog")[0]).toMatchObject({ defaultPath: join(app.dir, "text-latex-4pages-edited.pdf") });
    expect(pageCount(saved)).toBe(3);
    // Nothing is unsaved now: the window closes without a question.
    expect(await app.requestClose()).toBe(false);
  });
});

describe("the English interface", () => {
  const tabNames = async (page: Page) => page.locator(".tab-strip .tab .tab-name").allTextContents();
  const strip = (page: Page) => textOf(page.locator(".failed-strip"));

  async function openEnglish(a: App, path: string): Promise<void> {
    a.shell.openAnswers.push([path]);
    await a.page.locator(".start button", { hasText: "Choose files" }).click();
  }

  it("asks for a password in English, says whose it was when wrong, and a cancelled file leaves no tab", async () => {
    app = await openApp({ lang: "en" });
    const { page } = app;
    await app.drop([app.fixture("enc-rc4-user-openpassword.pdf")]);
    const field = page.locator("#pdf-password");
    await field.waitFor();
    expect(await textOf(page.locator(".password label"))).toBe("“enc-rc4-user-openpassword.pdf” is protected by a password");
    expect(await textOf(page.locator(".password button.btn"))).toBe("Open");
    await field.fill("wrong");
    await page.locator(".password button.btn").click();
    await until("the wrong-password label", async () =>
      (await textOf(page.locator(".password label"))) === "Wrong password for “enc-rc4-user-openpassword.pdf”. Try again",
    );
    await page.locator(".password button", { hasText: "Cancel" }).click();
    await until("the strip", async () => /“enc-rc4-user-openpassword\.pdf” was not opened: no password was given/.test(await strip(page)));
    expect(await tabNames(page)).toEqual(["New tab"]);
    expect(await page.locator(".start").count()).toBe(1);
  });

  it("names a dropped file that is not a PDF, in English, and leaves no empty tab", async () => {
    app = await openApp({ lang: "en" });
    const { page } = app;
    const notPdf = join(app.dir, "notes.pdf");
    writeFileSync(notPdf, "These are notes, not a PDF.\n");
    await app.drop([notPdf]);
    await until("the strip", async () => /^Could not open “notes\.pdf”: The file is damaged or is not a PDF\./.test(await strip(page)));
    expect(/[\u0400-\u04ff]/.test(await strip(page))).toBe(false);
    expect(await tabNames(page)).toEqual(["New tab"]);
    // The failure is also logged for the developer, as every failed opening is.
    const logged = app.pageErrors.findIndex((e) => e.startsWith("[Quorvan] открытие документа:"));
    expect(logged).toBeGreaterThanOrEqual(0);
    app.pageErrors.splice(logged, 1);
  });

  it("says in English which file a save to a full folder could not write, and keeps the work unsaved", async () => {
    // The back end may write no file longer than 8 KB: the save fails as on a full disk.
    app = await openApp({ lang: "en", fileSizeLimit: 8192 });
    const { page, shell } = app;
    await openEnglish(app, app.fixture("text-latex-4pages.pdf"));
    await waitStatus(page, /^text-latex-4pages\.pdf: 4 pages, 24 KB, parsed in \d+ ms$/);
    await page.locator(".page-scroll").first().click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("]");
    shell.saveAnswers.push(join(app.dir, "full.pdf"));
    await page.keyboard.press("Control+s");
    const line = await waitStatus(page, /^Could not save “full\.pdf”: /);
    expect(/[\u0400-\u04ff]/.test(line), line).toBe(false);
    expect(existsSync(join(app.dir, "full.pdf"))).toBe(false);
    expect(await tabNames(page)).toEqual(["text-latex-4pages.pdf"]);
    expect(shell.titles.at(-1)).toBe("• text-latex-4pages.pdf — QuorvanPDF");
  });

  /** The 30-page file open in English, the column holding the keys. */
  async function openThirtyPages(): Promise<Page> {
    app = await openApp({ lang: "en" });
    const { page } = app;
    await openEnglish(app, app.fixture("outline-page-labels-30p.pdf"));
    await waitStatus(page, /^outline-page-labels-30p\.pdf: 30 pages/);
    await page.locator(".page-scroll").first().click({ position: { x: 5, y: 5 } });
    return page;
  }

  it("zooms by keys around the middle of the view", async () => {
    const page = await openThirtyPages();
    await goToPage(page, 5);
    const zoom = () => textOf(page.locator(".status-zoom"));
    const fitted = await zoom();
    await page.keyboard.press("+");
    await until("the first zoom step", async () => (await zoom()) !== fitted);
    const before = await middleAtRest(page);
    expect(before).not.toBeNull();
    const shown = await zoom();
    await page.keyboard.press("+");
    await until("the zoom", async () => (await zoom()) !== shown);
    const after = await middleAtRest(page);
    expect(after?.page).toBe(before!.page);
    expect(Math.abs(after!.fx - before!.fx)).toBeLessThan(0.02);
    expect(Math.abs(after!.fy - before!.fy)).toBeLessThan(0.02);
  });

  it("stays on the page it was zoomed in on when zoomed back out, to the fitted page or step by step", async () => {
    const page = await openThirtyPages();
    const zoom = () => textOf(page.locator(".status-zoom"));
    // Far down a long column at 400 %, the view stands below where the whole fitted column ends.
    for (const [back, shownAfter] of [["0", "Fit page"], ["-", "100 %"]] as const) {
      await goToPage(page, 25);
      for (let guard = 0; (await zoom()) !== "400 %"; guard++) {
        expect(guard, `the zoom stopped at ${await zoom()}`).toBeLessThan(12);
        const shown = await zoom();
        await page.keyboard.press("+");
        await until("the next zoom step", async () => (await zoom()) !== shown);
      }
      await until("page 25 at the middle at 400 %", async () => (await middleOfView(page))?.page === 25);
      while ((await zoom()) !== shownAfter) {
        const shown = await zoom();
        await page.keyboard.press(back);
        await until(`the zoom back from ${shown}`, async () => (await zoom()) !== shown);
      }
      const landed = await until("the column placed", async () => {
        const seen = await middleOfView(page);
        return seen && seen.page === (await currentPageNumber(page)) ? seen : null;
      });
      expect(landed.page, `back by "${back}"`).toBe(25);
      await until("page 25 drawn", async () => (await page.locator('.page-cell[data-page="25"] .page-paper:not(.busy)').count()) === 1);
    }
  });

  it("at 400 % shows the part in view sharp, asked for at the last step's width before the base, and grows it once moved", async () => {
    const page = await openThirtyPages();
    await goToPage(page, 5);
    const sheet = '.page-cell[data-page="5"]';
    await until("page 5 drawn", async () => (await page.locator(`${sheet} .page-paper:not(.busy)`).count()) === 1);
    const zoom = () => textOf(page.locator(".status-zoom"));
    const from = app!.requests.length;
    for (let guard = 0; (await zoom()) !== "400 %"; guard++) {
      expect(guard, `the zoom stopped at ${await zoom()}`).toBeLessThan(12);
      const shown = await zoom();
      await page.keyboard.press("+");
      await until("the next zoom step", async () => (await zoom()) !== shown);
    }
    await until("the sharp region", async () => (await page.locator(`${sheet} canvas.page-region:not([hidden])`).count()) === 1);
    type Region = { index: number; fullWidth: number; x: number; y: number; width: number; height: number; png?: boolean };
    const renders = () =>
      app!.requests
        .slice(from)
        .filter((r) => r.command === "render_region" && !r.dropped && (r.args as Region).index === 4)
        .map((r) => r.args as Region);
    const sheetWidth = Math.max(...renders().map((r) => r.fullWidth));
    expect(sheetWidth).toBe(612 * 4);
    const regions = () => renders().filter((r) => r.fullWidth === sheetWidth);
    /** The overlay as it stands: its backing store, its box, whether it covers the view, and where it is inked. */
    const overlay = () =>
      page.evaluate((selector) => {
        const canvas = document.querySelector<HTMLCanvasElement>(`${selector} canvas.page-region:not([hidden])`);
        if (!canvas) return null;
        const box = canvas.getBoundingClientRect();
        const view = document.querySelector(".tab-panel:not([hidden]) .page-scroll")!;
        const seen = view.getBoundingClientRect();
        // The overlay may show through a bitmap renderer: its pixels are read from a copy drawn in 2D.
        const copy = document.createElement("canvas");
        copy.width = canvas.width;
        copy.height = canvas.height;
        const context = copy.getContext("2d")!;
        context.drawImage(canvas, 0, 0);
        const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
        let ink: number[] | null = null;
        for (let y = 0; y < canvas.height; y++)
          for (let x = 0; x < canvas.width; x++) {
            const i = (y * canvas.width + x) * 4;
            if (pixels[i]! >= 128) continue;
            ink = ink ? [Math.min(ink[0]!, x), Math.min(ink[1]!, y), Math.max(ink[2]!, x), Math.max(ink[3]!, y)] : [x, y, x, y];
          }
        return {
          backing: [canvas.width, canvas.height],
          box: [Math.round(box.width), Math.round(box.height)],
          covers:
            box.left <= seen.left + 1 &&
            box.top <= seen.top + 1 &&
            box.right >= seen.left + view.clientWidth - 1 &&
            box.bottom >= seen.top + view.clientHeight - 1,
          ink,
        };
      }, sheet);
    // The overlay's pixels stand one to one on the screen, over all of the view.
    const shown = (await overlay())!;
    expect(shown.backing).toEqual(shown.box);
    expect(shown.covers).toBe(true);
    const [first] = regions();
    expect([first!.width, first!.height]).toEqual(shown.backing);
    // Over HTTP the regions come compressed; the pixels checked below are the decoded picture's.
    expect(regions().every((r) => r.png === true)).toBe(true);
    // Asked for before the small base under it; nothing at a width the steps had left behind came after it.
    const sent = renders();
    const at = sent.indexOf(first!);
    expect(sent.slice(at).every((r) => r.fullWidth === sheetWidth || r.fullWidth <= 1100)).toBe(true);
    await until("the base", async () => renders().slice(at).some((r) => r.fullWidth <= 1100 && r.x === 0 && r.y === 0 && r.width === r.fullWidth));

    // Up to where the page's words are: the part in view is asked for again, grown around it, and shows the
    // ink where poppler puts the words.
    const words = pageWords(app!.fixture("outline-page-labels-30p.pdf"), 5).words;
    const k = sheetWidth / 612;
    const [wordsLeft, wordsTop, wordsRight, wordsBottom] = [
      Math.min(...words.map((w) => w.xMin)) * k,
      Math.min(...words.map((w) => w.yMin)) * k,
      Math.max(...words.map((w) => w.xMax)) * k,
      Math.max(...words.map((w) => w.yMax)) * k,
    ];
    expect(wordsBottom).toBeLessThan(first!.y);
    const column = (await page.locator(".page-scroll").first().boundingBox())!;
    await page.mouse.move(column.x + column.width / 2, column.y + column.height / 2);
    await page.mouse.wheel(0, wordsTop - first!.y - 100);
    // The region shown may be one asked for on the way, still covering the view, from the page's cache.
    const { grown, inked } = await until("the words sharp", async () => {
      const now = await overlay();
      const region = regions().find(
        (r) => r.y <= wordsTop && r.y + r.height >= wordsBottom && now?.backing[0] === r.width && now.backing[1] === r.height,
      );
      return region && now?.ink ? { grown: region, inked: now } : null;
    });
    // Grown by the margin on both sides, the page being wide enough for it.
    expect(grown.width).toBeGreaterThan(first!.width);
    expect(inked.backing).toEqual(inked.box);
    const [left, top, right, bottom] = [wordsLeft - grown.x, wordsTop - grown.y, wordsRight - grown.x, wordsBottom - grown.y];
    const [inkLeft, inkTop, inkRight, inkBottom] = inked.ink!;
    // The ink spans the words' width and lies within their boxes (which reach down to the font's descent).
    const near = (a: number, b: number) => Math.abs(a - b) <= 12;
    const facts = [near(inkLeft!, left), near(inkRight!, right), inkTop! >= top - 12, inkBottom! <= bottom + 12, inkBottom! - inkTop! > (bottom - top) / 2];
    expect(facts, JSON.stringify({ ink: inked.ink, words: [left, top, right, bottom] })).toEqual([true, true, true, true, true]);
  });
});

/** The sheet and the point on it at the middle of the view, as fractions of the sheet; null between sheets. */
/** The point at the middle of the view once the column has stopped moving: the same over two frames. */
function middleAtRest(page: Page) {
  return until("the column at rest", async () => {
    const seen = await middleOfView(page);
    await page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))));
    const again = await middleOfView(page);
    return seen && again && seen.page === again.page && seen.fx === again.fx && seen.fy === again.fy ? again : null;
  });
}

function middleOfView(page: Page) {
  return page.evaluate(() => {
    const box = document.querySelector(".tab-panel:not([hidden]) .page-scroll")!.getBoundingClientRect();
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    for (const cell of document.querySelectorAll(".tab-panel:not([hidden]) .page-cell")) {
      const sheet = cell.querySelector(".page-paper")!.getBoundingClientRect();
      if (y >= sheet.top && y <= sheet.bottom) {
        return { page: Number(cell.getAttribute("data-page")), fx: (x - sheet.left) / sheet.width, fy: (y - sheet.top) / sheet.height };
      }
    }
    return null;
  });
}

describe("batch processing", () => {
  it("merges two files into one and opens the result in a new tab", async (ctx) => {
    app = await openApp();
    const { page, shell } = app;
    const a = app.fixture("text-latex-4pages.pdf", "a.pdf");
    const b = app.fixture("rotate-20p-mixed.pdf", "b.pdf");
    const link = page.locator(".start .link-button", { hasText: "Обработать несколько файлов сразу" });
    await page.locator(".start").waitFor();
    // The start screen offers the batch dialog once the workspace hosts it.
    if ((await link.count()) === 0) ctx.skip("the start screen does not offer the batch dialog yet");
    await link.click();
    const batch = page.locator(".batch");
    await batch.waitFor();
    shell.openAnswers.push([a, b]);
    await batch.locator("button.btn", { hasText: "Выбрать файлы" }).click();
    await until("two chosen files", async () => /Выбрано файлов: 2/.test(await textOf(batch)));
    const merged = join(app.dir, "merged.pdf");
    shell.saveAnswers.push(merged);
    await batch.locator("button.btn.primary").click();
    await waitStatus(page, /^merged\.pdf: 24 стр\./, 20_000);
    expect(shell.callsOf("saveDialog")[0]).toMatchObject({ defaultPath: "объединённый.pdf" });
    expect(pageCount(merged)).toBe(24);
    expect(pageRotations(merged).slice(4)).toEqual(pageRotations(b));
    expect(await page.locator(".batch").count()).toBe(0);
  });
});

describe("self-test mode", () => {
  it("writes its findings to the diagnostic log and finds nothing broken", async () => {
    app = await openApp({ env: { QUORVAN_SELFTEST: "1" } });
    const log = await until("the self-test's last entry", async () => {
      const file = findFile(app!.dataDir, "diagnostic.log");
      if (!file) return null;
      const text = readFileSync(file, "utf8");
      return /служба печати|ИТОГ: СЛОМАНО/.test(text) ? text : null;
    }, 30_000);
    const lines = log.split("\n");
    expect(lines.some((l) => /^--- самодиагностика \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z ---$/.test(l))).toBe(true);
    expect(log).toMatch(/эталон записан: \/.+\/quorvan-selftest\.pdf/);
    expect(log).toMatch(/открыт: страниц 2, байт \d+/);
    expect(log).toMatch(/геометрия\[0\]: \{"index":0,"widthPt":300,"heightPt":400,"rotationDeg":0\}/);
    expect(log).toMatch(/render_page вернул: object, конструктор ArrayBuffer, byteLength 53208, length undefined/);
    expect(log).toMatch(/renderPage: 100×133, байт 53200/);
    expect(log).toMatch(/ИТОГ: отрисовка работает/);
    expect(log).toMatch(/миниатюры: готово 2 из 2, первая 120×160/);
    expect(lines.filter((l) => l.includes("ИТОГ: СЛОМАНО"))).toEqual([]);
    expect(log).toMatch(/pageText: кусков \d+, первый "One/);
    expect(log).toMatch(/pageLinks: 0 /);
    expect(log).toMatch(/сдвинутый лист 300×400: .* — в границах листа/);
    expect(log).toMatch(/openExternal отверг чужую схему/);
    expect(log).toMatch(/служба печати: есть/);
  });
});

describe("paging by keys", () => {
  it("shows each page's own pixels as PageDown turns to it, and a page paged back to from the cache", async () => {
    app = await openApp();
    const { page } = app;
    await openFromStart(app, app.fixture("text-latex-4pages.pdf"));
    const paper = (n: number) => page.locator(`.page-cell[data-page="${n}"] .page-paper`);
    const whole = async (n: number) => {
      await until(`page ${n} whole`, async () => (await page.locator(`.page-cell[data-page="${n}"] .page-paper:not(.busy)`).count()) === 1);
      // The pixels follow the bitmap a frame later: the page is judged once it shows ink.
      return until(`page ${n} inked`, async () => {
        const shot = await paper(n).screenshot();
        const picture = await pictureOf(page, shot, false);
        return picture && picture.dark > 0.002 ? { ...picture, digest: createHash("sha256").update(shot).digest("hex") } : null;
      });
    };
    const rendersOf = (index: number) =>
      app!.requests.filter((r) => r.command === "render_region" && (r.args as { index: number }).index === index).length;

    const first = await whole(1);
    await page.locator(".page-scroll").first().click({ position: { x: 5, y: 5 } });
    const shown = [first.digest];
    for (let n = 2; n <= 4; n++) {
      await page.keyboard.press("PageDown");
      await until(`page ${n} current`, async () => (await currentPageNumber(page)) === n);
      shown.push((await whole(n)).digest);
    }
    // Four different pages show four different pictures: no page shows another's bitmap.
    expect(new Set(shown).size).toBe(4);
    expect(await paper(1).count()).toBe(0);

    for (let n = 3; n >= 1; n--) {
      await page.keyboard.press("PageUp");
      await until(`page ${n} current`, async () => (await currentPageNumber(page)) === n);
    }
    const again = await whole(1);
    expect(again.dark).toBeCloseTo(first.dark, 3);
    // Page 1 left the column on the way down and came back from the cache: rendered once in all.
    expect(rendersOf(0)).toBe(1);
  });

  const languages = [
    { lang: "ru" as const, choose: "Выбрать файлы", fitted: "Страница" },
    { lang: "en" as const, choose: "Choose files", fitted: "Fit page" },
  ];
  for (const { lang, choose, fitted } of languages) {
    it(`draws the page on screen and the one after it, the other mounted pages as they come into view (${lang})`, async () => {
      app = await openApp({ lang });
      const { page } = app;
      app.shell.openAnswers.push([app.fixture("text-latex-4pages.pdf")]);
      await page.locator(".start button", { hasText: choose }).click();
      await until("page 1 whole", async () => (await page.locator('.page-cell[data-page="1"] .page-paper:not(.busy)').count()) === 1);
      expect(await textOf(page.locator(".status-zoom").first())).toBe(fitted);
      const renders = (index: number) =>
        app!.requests.filter((r) => r.command === "render_region" && (r.args as { index: number }).index === index);
      const paper = (n: number) => page.locator(`.page-cell[data-page="${n}"] .page-paper`);
      // At the fitted page the column mounts pages 1 to 3: page 2, below the screen, is drawn as the page
      // ahead; page 3 waits, unasked, without the shimmer.
      await until("page 2 drawn ahead", async () => (await page.locator('.page-cell[data-page="2"] .page-paper:not(.busy)').count()) === 1);
      await page.waitForTimeout(300);
      expect([renders(1).length, renders(2).length, await page.locator(".page-cell").count()]).toEqual([1, 0, 3]);
      expect(await paper(3).getAttribute("class")).toMatch(/\bbusy\b.*\bwaiting\b/);
      await page.locator(".page-scroll").first().click({ position: { x: 5, y: 5 } });
      for (let n = 2; n <= 4; n++) {
        await page.keyboard.press("PageDown");
        await until(`page ${n} current`, async () => (await currentPageNumber(page)) === n);
      }
      await until("page 4 whole", async () => (await page.locator('.page-cell[data-page="4"] .page-paper:not(.busy)').count()) === 1);
      // Its pixels are the page's own: ink where the page has text.
      const picture = await until("page 4 inked", async () => {
        const shot = await paper(4).screenshot();
        const seen = await pictureOf(page, shot, false);
        return seen && seen.dark > 0.002 ? seen : null;
      });
      expect(picture.dark).toBeGreaterThan(0.002);
      // One render per page in all; over HTTP each came as a PNG.
      expect([0, 1, 2, 3].map((i) => renders(i).length)).toEqual([1, 1, 1, 1]);
      expect([0, 1, 2, 3].map((i) => (renders(i)[0]!.args as { png?: boolean }).png)).toEqual([true, true, true, true]);
    });
  }
});

/** The share of pixels of a PNG, within a box given in fractions of it, for which the colour test holds. */
describe("an Ink whose /Rect misses its strokes", () => {
  it.each([
    { lang: "ru" as const, open: "Выбрать файлы" },
    { lang: "en" as const, open: "Choose files" },
  ])("is drawn on the page where poppler draws it ($lang)", async (w) => {
    app = await openApp({ lang: w.lang });
    const { page } = app;
    const path = app.fixture("annot-ink-highlight-note.pdf");
    app.shell.openAnswers.push([path]);
    await page.locator(".start button", { hasText: w.open }).click();
    await waitStatus(page, /^annot-ink-highlight-note\.pdf: /);
    await page.keyboard.press("Control+=");
    await until("page 1 whole", async () => (await page.locator('.page-cell[data-page="1"] .page-paper:not(.busy)').count()) === 1);
    // The yellow diamond of the Ink's /InkList (x 28-85, y 473-530 in points, the page 72 dpi here); its /Rect
    // lies far right of it. Poppler draws it there.
    const yellow = "r > 180 && g > 180 && b < 150";
    const poppler = renderPage(path, "pdftoppm");
    const [W, H] = [poppler.width, poppler.height];
    const box: [number, number, number, number] = [(28.35 - 4) / W, (H - 530.08 - 4) / H, (85.04 + 4) / W, (H - 473.39 + 4) / H];
    let popplerShare = 0;
    const [x0, y0, x1, y1] = [box[0] * W, box[1] * H, box[2] * W, box[3] * H].map(Math.round) as [number, number, number, number];
    for (let y = y0; y < y1; y++)
      for (let x = x0; x < x1; x++) {
        const i = (y * W + x) * 3;
        if (poppler.rgb[i]! > 180 && poppler.rgb[i + 1]! > 180 && poppler.rgb[i + 2]! < 150) popplerShare++;
      }
    popplerShare /= (x1 - x0) * (y1 - y0);
    expect(popplerShare).toBeGreaterThan(0.02);
    const shown = await until("the stroke on the page", async () => {
      const shot = await page.locator('.page-cell[data-page="1"] .page-paper').screenshot();
      const share = await shareIn(page, shot, box, yellow);
      return share > popplerShare / 3 ? share : null;
    }, 20_000);
    expect(shown).toBeLessThan(popplerShare * 3);
  });
});

describe("a drag along one line of text", () => {
  it.each([
    { lang: "ru" as const, open: "Выбрать файлы" },
    { lang: "en" as const, open: "Choose files" },
  ])("selects that line's words and nothing of the lines around it ($lang)", async (w) => {
    app = await openApp({ lang: w.lang });
    const { page } = app;
    app.shell.openAnswers.push([app.fixture("text-latex-4pages.pdf")]);
    await page.locator(".start button", { hasText: w.open }).click();
    await waitStatus(page, /^text-latex-4pages\.pdf: /);
    await page.keyboard.press("Control+=");
    const layer = page.locator('.page-cell[data-page="1"] .text-layer');
    await until("the page's text", async () => (await layer.locator(".text-run").count()) > 20);
    await settle(app);
    // A line of several words in the body, one run or more: their boxes on screen and their texts.
    const line = await layer.evaluate((root) => {
      const runs = [...root.querySelectorAll<HTMLElement>(".text-run")].map((el) => {
        const r = el.getBoundingClientRect();
        return { text: el.textContent ?? "", left: r.left, right: r.right, top: r.top, bottom: r.bottom };
      });
      const lines: (typeof runs)[] = [];
      for (const run of runs) {
        const same = lines.find((l) => Math.abs(l[0]!.top - run.top) < 2 && Math.abs(l[0]!.bottom - run.bottom) < 2);
        if (same) same.push(run);
        else lines.push([run]);
      }
      const seen = innerHeight;
      return lines.find((l) => l.map((r) => r.text).join("").length >= 40 && l[0]!.top > 150 && l[0]!.bottom < seen - 50) ?? null;
    });
    expect(line).not.toBeNull();
    const words = line!.sort((a, b) => a.left - b.left);
    const y = (words[0]!.top + words[0]!.bottom) / 2;
    await page.mouse.move(words[0]!.left + 1, y);
    await page.mouse.down();
    // Ending a little past the last word, over blank page, as a hand does.
    await page.mouse.move(words.at(-1)!.right + 6, y, { steps: 40 });
    await page.mouse.up();
    const selected = await page.evaluate(() => globalThis.getSelection()?.toString() ?? "");
expect(selected).not.toContain("\n");
    const squeezed = (t: string) => t.replace(/\s+/g, "");
expect(squeezed(selected)).toBe(squeezed(words.map((r) => r.text).join("")));

    // A drag begun over blank page, left of the line, still selects.
    await page.mouse.click(words[0]!.left + 1, y);
    await page.mouse.move(words[0]!.left - 8, y);
    await page.mouse.down();
    await page.mouse.move((words[0]!.left + words.at(-1)!.right) / 2, y, { steps: 20 });
    await page.mouse.up();
    expect((await page.evaluate(() => globalThis.getSelection()?.toString() ?? "")).trim()).not.toBe("");
  });
});

function findFile(dir: string, name: string): string | null {
  if (!existsSync(dir)) return null;
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isFile() && entry.name === name) return path;
    if (entry.isDirectory()) {
      const found = findFile(path, name);
      if (found) return found;
    }
  }
  return null;
}
