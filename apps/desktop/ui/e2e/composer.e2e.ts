// The composer in Chromium against the real back end, on the 2415-page manual: selecting with the pointer and
// the keys, a block dragged far down with the grid scrolling by itself, duplicate, rotate, delete, two cuts
// from the handles, numbering, crop and a signature placed on a cell, and the save as three files judged by
// qpdf, pdftotext, pdfinfo and pdfimages.

import { join } from "node:path";
import type { Locator, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { App } from "./harness";
import { openApp, pageBoxes, repoDir, pageCount, pageRotations, pageWords, pdfText, tool } from "./harness";
import { openFromStart, startBrowserTests, textOf, until, waitStatus } from "./steps";

const MANUAL = "large-r-refman-2415p.pdf";
const SIGNATURE = join(repoDir, "tests/fixtures/pictures/signature-transparent.png");
let app: App | null = null;

startBrowserTests({ beforeAll, afterAll, afterEach });

const cell = (page: Page, position: number) => page.locator(`.cell[data-position="${position}"]`);

async function selectedPositions(page: Page): Promise<number[]> {
  return page.locator('.cell[aria-selected="true"]').evaluateAll((cells) => cells.map((c) => Number((c as HTMLElement).dataset.position)));
}

async function expectSelection(page: Page, positions: number[]): Promise<void> {
  await until(`selection ${positions.join(",")}`, async () => JSON.stringify(await selectedPositions(page)) === JSON.stringify(positions));
}

/** The text of a page without blanks, for comparing pages across files. */
const words = (text: string) => text.replace(/\s+/g, " ").trim();

async function toComposer(page: Page, tab: string): Promise<Locator> {
  await page.locator(".modes button", { hasText: tab }).click();
  const grid = page.locator(".page-grid");
  await grid.waitFor();
  await cell(page, 0).locator(".cell-paper canvas").waitFor({ timeout: 60_000 });
  return grid;
}

async function field(dialog: Locator, label: string): Promise<Locator> {
  return dialog.locator("label", { has: dialog.page().locator(`span:text-is("${label}")`) }).locator("input");
}

describe("the composer on the 2415-page manual", () => {
  it("reorders, duplicates, turns, deletes, cuts, numbers and crops, and saves three files", async () => {
    app = await openApp();
    const { page, shell } = app;
    // A loaded machine takes its time over a file this large.
    page.setDefaultTimeout(60_000);
    const source = app.fixture(MANUAL);
    await openFromStart(app, source);
    await waitStatus(page, /^large-r-refman-2415p\.pdf: 2415 стр\./, 60_000);
    const grid = await toComposer(page, "Страницы");
    // The plan as source page indices, changed alongside the grid.
    let plan = Array.from({ length: 2415 }, (_, i) => i);

    // Shift, Ctrl and the keys: the block of the first three pages.
    await cell(page, 2).click();
    await cell(page, 0).click({ modifiers: ["Shift"] });
    await expectSelection(page, [0, 1, 2]);
    await page.keyboard.press("Shift+ArrowRight");
    await expectSelection(page, [0, 1, 2, 3]);
    await cell(page, 3).click({ modifiers: ["Control"] });
    await expectSelection(page, [0, 1, 2]);
    expect(await textOf(page.locator(".statusbar .counts"))).toContain("выделено 3");

    // Dragged down: held at the bottom edge the grid scrolls by itself, then dropped before a cell in view.
    const start = (await cell(page, 1).boundingBox())!;
    const area = (await grid.boundingBox())!;
    await page.mouse.move(start.x + 40, start.y + 60);
    await page.mouse.down();
    await page.mouse.move(start.x + 50, start.y + 70, { steps: 2 });
    await page.mouse.move(area.x + area.width / 2, area.y + area.height - 20, { steps: 4 });
    await until("the grid to scroll far down", async () => (await grid.evaluate((g) => g.scrollTop)) > 4000, 30_000);
    await page.mouse.move(area.x + area.width / 2, area.y + area.height / 2, { steps: 2 });
    const target = await page.locator(".cell").evaluateAll((cells, top) => {
      const inView = cells
        .map((c) => ({ position: Number((c as HTMLElement).dataset.position), box: c.getBoundingClientRect() }))
        .filter((c) => c.box.top > top + 80 && c.box.left < 200)
        .sort((a, b) => a.box.top - b.box.top);
      return inView[0]!;
    }, area.y);
    await page.mouse.move(target.box.left + 20, target.box.top + 100, { steps: 2 });
    await until("the drop gap", async () => (await page.locator(`.cell.drop-before[data-position="${target.position}"]`).count()) === 1);
    expect(await page.locator(".page-grid.dragging").count()).toBe(1);
    await page.mouse.up();
    const gap = target.position;
    expect(gap).toBeGreaterThan(60);
    plan = [...plan.slice(3, gap), 0, 1, 2, ...plan.slice(gap)];
    await until("the drop to land", async () => (await page.locator(".page-grid.dragging").count()) === 0);
    // the block stays selected where it landed
    await expectSelection(page, [gap - 3, gap - 2, gap - 1]);

    // Back to the top with the keys: duplicate the first page, turn its copy, delete the page after it.
    await grid.focus();
    await page.keyboard.press("Home");
    await expectSelection(page, [0]);
    await until("the grid at the top", async () => (await grid.evaluate((g) => g.scrollTop)) === 0);
    await page.locator(".toolbar button", { hasText: "Дублировать" }).click();
    plan = [plan[0]!, ...plan];
    await cell(page, 1).click();
    await page.keyboard.press("]");
    await until("the copy turned", async () => (await textOf(cell(page, 1).locator(".cell-badge"))) === "90°");
    await cell(page, 2).click();
    await page.keyboard.press("Delete");
    plan.splice(2, 1);
    await until("the page deleted", async () => /^2415 стр\./.test(await textOf(page.locator(".statusbar .counts"))));

    // Two cuts from the handles between the cells.
    for (const position of [3, 6]) {
      await cell(page, position).hover();
      const handle = cell(page, position).locator(".cut-handle");
      expect(await handle.getAttribute("title")).toBe("Разрезать здесь");
      await handle.click();
      await until(`the cut before ${position + 1}`, async () => (await handle.getAttribute("aria-pressed")) === "true");
    }
    expect(await textOf(page.locator(".statusbar .counts"))).toContain("3 файла");

    // Numbers at the bottom right of the first six sheets.
    await page.locator(".toolbar button", { hasText: "Нумерация" }).click();
    const numbering = page.locator(".settings.numbering");
    await numbering.locator('.number-places button[title="Снизу справа"]').click();
    await (await field(numbering, "По лист")).fill("6");
    await numbering.locator("button", { hasText: "Готово" }).click();
    await waitStatus(page, /^Листы пронумерованы$/);
    await numbering.locator(".settings-close").click();

    // Margins cropped on sheets 7 to 9: 10 % left and right, 5 % top and bottom.
    await page.locator(".toolbar button", { hasText: "Обрезка" }).click();
    const crop = page.locator(".settings.crop");
    for (const [label, value] of [["Слева", "10"], ["Справа", "10"], ["Сверху", "5"], ["Снизу", "5"], ["С листа", "7"], ["По лист", "9"]]) {
      await (await field(crop, label!)).fill(value!);
    }
    expect(await textOf(crop.locator(".settings-note").last())).toBe("Останется 173 × 251 мм");
    await waitStatus(page, /^Поля обрезаны$/);
    // The press goes on to what it lands on, here the status bar's note, which does nothing.
    const note = (await page.locator(".statusbar .status-note").boundingBox())!;
    await page.mouse.click(note.x + 5, note.y + note.height / 2);
    await until("the crop dialog closed", async () => (await crop.count()) === 0);
    expect(await page.locator(".toolbar button.active", { hasText: "Обрезка" }).count()).toBe(1);

    // A signature loaded among the marks waits through the switch back and is placed on the fifth cell.
    await page.locator(".modes button", { hasText: "Пометки" }).click();
    await page.locator("button.sig-open").click();
    await page.locator('[role="dialog"][aria-label="Библиотека подписей"] input[type="file"]').setInputFiles(SIGNATURE);
    await until("the signature waiting", async () => (await page.locator(".sig-panel").count()) === 0, 60_000);
    await toComposer(page, "Страницы");
    const paper = cell(page, 4).locator(".cell-paper");
    await until("a cell waiting for the signature", async () => (await page.locator(".cell.placing").count()) > 0);
    const sheet = (await paper.boundingBox())!;
    await page.mouse.click(sheet.x + 0.5 * sheet.width, sheet.y + 0.3 * sheet.height);
    await waitStatus(page, /^Подпись поставлена$/);
    const stamp = cell(page, 4).locator(".stamp");
    await until("the stamp in its cell", async () => (await stamp.count()) === 1);
    const drawn = (await stamp.boundingBox())!;
    expect((drawn.x + drawn.width / 2 - sheet.x) / sheet.width).toBeCloseTo(0.5, 1);
    expect((drawn.y + drawn.height / 2 - sheet.y) / sheet.height).toBeCloseTo(0.3, 1);
    expect(await page.locator(".cell .stamp").count()).toBe(1);

    shell.openAnswers.push(app.dir);
    await page.locator(".head-files button.primary", { hasText: "Сохранить 3 файла" }).click();
    await waitStatus(page, /^Сохранено 3 файла: 2415 стр\./, 240_000);

    const parts = [1, 2, 3].map((k) => join(app!.dir, `large-r-refman-2415p-${k}.pdf`));
    for (const part of parts) expect(tool("qpdf", ["--check", part])).toMatch(/No syntax or stream encoding errors/);
    expect(parts.map(pageCount)).toEqual([3, 3, 2409]);
    expect(pageRotations(parts[0]!)).toEqual([0, 90, 0]);
    expect(pageRotations(parts[1]!)).toEqual([0, 0, 0]);

    // Page order: each saved page holds the text of the source page the plan put at its position.
    expect([plan[0], plan[1], plan[2], plan[gap - 3], plan[gap - 1]]).toEqual([3, 3, 5, 0, 2]);
    const checks: Array<[string, number, number]> = [
      [parts[0]!, 1, 0],
      [parts[0]!, 2, 1],
      [parts[0]!, 3, 2],
      [parts[1]!, 1, 3],
      [parts[2]!, 1, 6],
      [parts[2]!, gap - 3 - 6 + 1, gap - 3],
      [parts[2]!, gap - 1 - 6 + 1, gap - 1],
      [parts[2]!, gap - 6 + 1, gap],
    ];
    for (const [file, at, position] of checks) {
      const expected = words(pdfText(source, plan[position]! + 1)).slice(0, 120);
      expect(words(pdfText(file, at)), `${file} page ${at}`).toContain(expected);
    }

    // The numbers 1 to 6 at the bottom right, 24 pt from the edges, on the page as shown: pdftotext gives a
    // turned page's words in turned coordinates, beside its unturned size.
    for (const [file, at, number] of [[parts[0]!, 1, "1"], [parts[0]!, 2, "2"], [parts[0]!, 3, "3"], [parts[1]!, 3, "6"]] as const) {
      const sheet = pageWords(file, at);
      const turned = pageRotations(file)[at - 1]! % 180 !== 0;
      const [width, height] = turned ? [sheet.height, sheet.width] : [sheet.width, sheet.height];
      const found = sheet.words.filter((w) => w.text === number && w.xMax > width - 40 && w.yMin > height - 50);
      expect(found, `number ${number} on ${file} page ${at}`).toHaveLength(1);
      // the text box of a glyph runs a little past its advance
      expect(Math.abs(found[0]!.xMax - (width - 24))).toBeLessThan(3);
      expect(height - found[0]!.yMax).toBeGreaterThan(18);
      expect(height - found[0]!.yMax).toBeLessThan(26);
    }
    expect(pageWords(parts[2]!, 1).words.some((w) => w.text === "7" && w.xMax > 560 && w.yMin > 740)).toBe(false);

    // The signature on the second file's second page alone (the manual has no pictures of its own): its
    // image with its soft mask in pdfimages' list, and the page's one image in qpdf's.
    const imagesOf = (file: string, last: number) =>
      tool("pdfimages", ["-list", "-f", "1", "-l", String(last), file])
        .split("\n")
        .slice(2)
        .map((line) => line.trim().split(/\s+/))
        .filter((cols) => cols.length > 3)
        .map((cols) => `${cols[0]} ${cols[2]}`);
    expect(imagesOf(parts[1]!, 3)).toEqual(["2 image", "2 smask"]);
    expect(imagesOf(parts[0]!, 3)).toEqual([]);
    expect(imagesOf(parts[2]!, 10)).toEqual([]);
    const qpdfPages = JSON.parse(tool("qpdf", ["--json", "--json-key=pages", parts[1]!])).pages as Array<{ images: unknown[] }>;
    expect(qpdfPages.map((p) => p.images.length)).toEqual([0, 1, 0]);

    // Crop boxes on the third file's first three pages only.
    const boxes = pageBoxes(parts[2]!, 1, 4);
    for (const at of [0, 1, 2]) {
      const [x1, y1, x2, y2] = boxes[at]!.media;
      const width = x2! - x1!;
      const height = y2! - y1!;
      const expected = [x1! + 0.1 * width, y1! + 0.05 * height, x2! - 0.1 * width, y2! - 0.05 * height];
      boxes[at]!.crop.forEach((v, k) => expect(v, `crop box of page ${at + 1}`).toBeCloseTo(expected[k]!, 1));
    }
    expect(boxes[3]!.crop).toEqual(boxes[3]!.media);
    // mupdf reads the cropped page's text too.
    expect(words(tool("mutool", ["draw", "-F", "txt", "-o", "-", parts[2]!, "1"])).length).toBeGreaterThan(20);
  }, 420_000);
});

describe("the composer in English", () => {
  it("moves a page with the pointer, numbers the sheets and saves them in the new order", async () => {
    app = await openApp();
    const { page, shell } = app;
    await page.evaluate(() => localStorage.setItem("quorvan.lang", "en"));
    await page.reload();
    const source = app.fixture("text-latex-4pages.pdf");
    shell.openAnswers.push([source]);
    await page.locator(".start button", { hasText: "Choose files" }).click();
    await until("four pages", async () => (await textOf(page.locator(".statusbar .counts"))) === "4 pages");
    const grid = await toComposer(page, "Pages");
    expect(await grid.getAttribute("aria-label")).toBe("Document pages");
    expect(await cell(page, 1).locator(".cut-handle").getAttribute("title")).toBe("Split here");

    // The last page dragged before the first, a short way with no scrolling.
    const last = (await cell(page, 3).boundingBox())!;
    const first = (await cell(page, 0).boundingBox())!;
    await page.mouse.move(last.x + 60, last.y + 80);
    await page.mouse.down();
    await page.mouse.move(first.x + 20, first.y + 80, { steps: 8 });
    await until("the drop gap", async () => (await page.locator('.cell.drop-before[data-position="0"]').count()) === 1);
    await page.mouse.up();
    await until("the move", async () => (await textOf(page.locator(".statusbar .counts"))) === "4 pages · 1 selected · not saved");

    await page.locator(".toolbar button", { hasText: "Numbering" }).click();
    const numbering = page.locator(".settings.numbering");
    expect(await textOf(numbering.locator("h2"))).toBe("Sheet numbering");
    await numbering.locator("button", { hasText: /^Number$/ }).click();
    await waitStatus(page, /^Sheets numbered$/);
    await numbering.locator(".settings-close").click();
    // The page column previews the number where it will be printed.
    await page.locator(".toolbar .done").click();
    const preview = page.locator('.page-cell[data-page="1"] .page-number');
    await until("the number's preview", async () => (await textOf(preview)) === "1");
    await toComposer(page, "Pages");
    await page.locator(".toolbar button", { hasText: "Crop" }).click();
    const crop = page.locator(".settings.crop");
    await (await field(crop, "Left")).fill("10");
    expect(await textOf(crop.locator(".settings-after").first())).toMatch(/^\d+ mm$/);
    await crop.locator("button", { hasText: "Remove crop" }).click();
    await waitStatus(page, /^Crop removed$/);
    await crop.locator(".settings-close").click();

    const saved = join(app.dir, "moved.pdf");
    shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitStatus(page, /^Saved: 4 pages/, 60_000);
    expect(tool("qpdf", ["--check", saved])).toMatch(/No syntax or stream encoding errors/);
    for (const [at, from] of [[1, 4], [2, 1], [3, 2], [4, 3]] as const) {
      expect(words(pdfText(saved, at)), `saved page ${at}`).toContain(words(pdfText(source, from)).slice(0, 80));
    }
    const sheet = pageWords(saved, 2);
    const number = sheet.words.filter((w) => w.text === "2" && w.yMin > sheet.height - 50);
    expect(number).toHaveLength(1);
    expect((number[0]!.xMin + number[0]!.xMax) / 2).toBeCloseTo(sheet.width / 2, -1);
  }, 120_000);
});

describe("the sheet range of the numbering and crop dialogs", () => {
  it.each([
    { lang: "ru" as const, open: "Выбрать файлы", pages: "Страницы", numbering: "Нумерация", crop: "Обрезка", from: "С листа", to: "По лист", numbered: /^Листы пронумерованы$/ },
    { lang: "en" as const, open: "Choose files", pages: "Pages", numbering: "Numbering", crop: "Crop", from: "From sheet", to: "To sheet", numbered: /^Sheets numbered$/ },
  ])("takes a typed range when the field is left, not at each key: 5 to 20 stays 5 to 20 ($lang)", async (w) => {
    app = await openApp({ lang: w.lang });
    const { page } = app;
    app.shell.openAnswers.push([app.fixture("outline-page-labels-30p.pdf")]);
    await page.locator(".start button", { hasText: w.open }).click();
    await waitStatus(page, /^outline-page-labels-30p\.pdf: /);
    await toComposer(page, w.pages);

    const typeRange = async (dialog: Locator) => {
      const from = await field(dialog, w.from), to = await field(dialog, w.to);
      await from.click({ clickCount: 3 });
      await page.keyboard.type("5");
      await page.keyboard.press("Enter");
      await to.click({ clickCount: 3 });
      await page.keyboard.type("20");
      // "2" on the way to "20" must not have pulled the start down
      expect(await from.inputValue()).toBe("5");
      await page.keyboard.press("Tab");
      await until("the range 5 to 20", async () => (await from.inputValue()) === "5" && (await to.inputValue()) === "20");
      return { from, to };
    };

    await page.locator(".toolbar button", { hasText: w.numbering }).click();
    const numbering = page.locator(".settings.numbering");
    await typeRange(numbering);
    await numbering.locator(".settings-actions .btn").click();
    await waitStatus(page, w.numbered);
    await numbering.locator(".settings-close").click();

    // In the crop dialog the end is typed last and the dialog closed by a press beside it.
    await page.locator(".toolbar button", { hasText: w.crop }).click();
    const crop = page.locator(".settings.crop");
    const { from, to } = await typeRange(crop);
    await to.click({ clickCount: 3 });
    await page.keyboard.type("12");
    expect(await from.inputValue()).toBe("5");
    await page.mouse.click(3, 300);
    await until("the crop dialog closed", async () => (await crop.count()) === 0);
    await page.locator(".toolbar button", { hasText: w.crop }).click();
    expect([await (await field(crop, w.from)).inputValue(), await (await field(crop, w.to)).inputValue()]).toEqual(["5", "12"]);
    await crop.locator(".settings-close").click();
    await page.locator(".toolbar button", { hasText: w.numbering }).click();
    expect([await (await field(numbering, w.from)).inputValue(), await (await field(numbering, w.to)).inputValue()]).toEqual(["5", "20"]);
  }, 60_000);
});

describe("a page dragged in the grid", () => {
  it.each([
    { lang: "ru" as const, open: "Выбрать файлы", pages: "Страницы", four: /^4 стр\./, saved: /^Сохранено: 4 стр\./ },
    { lang: "en" as const, open: "Choose files", pages: "Pages", four: /^4 pages/, saved: /^Saved: 4 pages/ },
  ])("stays selected where it was dropped, and the keys act on it there ($lang)", async (w) => {
    app = await openApp({ lang: w.lang });
    const { page, shell } = app;
    const source = app.fixture("text-latex-4pages.pdf");
    shell.openAnswers.push([source]);
    await page.locator(".start button", { hasText: w.open }).click();
    await until("four pages", async () => w.four.test(await textOf(page.locator(".statusbar .counts"))));
    await toComposer(page, w.pages);

    // the last page dragged before the first
    const last = (await cell(page, 3).boundingBox())!;
    const first = (await cell(page, 0).boundingBox())!;
    await page.mouse.move(last.x + 60, last.y + 80);
    await page.mouse.down();
    await page.mouse.move(first.x + 20, first.y + 80, { steps: 8 });
    await until("the drop gap", async () => (await page.locator('.cell.drop-before[data-position="0"]').count()) === 1);
    await page.mouse.up();
    await expectSelection(page, [0]);
    // "]" turns the selection: the moved page, at its new place
    await page.keyboard.press("]");
    await until("the moved page turned", async () => (await textOf(cell(page, 0).locator(".cell-badge"))) === "90°");
    expect(await cell(page, 1).locator(".cell-badge").count()).toBe(0);

    const saved = join(app.dir, `dragged-${w.lang}.pdf`);
    shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitStatus(page, w.saved, 60_000);
    expect(tool("qpdf", ["--check", saved])).toMatch(/No syntax or stream encoding errors/);
    expect(pageRotations(saved)).toEqual([90, 0, 0, 0]);
    expect(words(pdfText(saved, 1))).toContain(words(pdfText(source, 4)).slice(0, 80));
  }, 120_000);
});
