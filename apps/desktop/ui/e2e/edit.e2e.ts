// Edit mode in Chromium against the real back end: picking a line of text, moving, recolouring, rewriting
// and retyping it, inserting text and a cropped picture, hiding and restoring, undo and redo, and a move on a
// turned page; the saved file judged by qpdf, pdftotext, pdffonts, pdfimages, pdftoppm and mutool.

import { writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Locator, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { App, IpcRequest } from "./harness";
import { openApp, pdfText, tool } from "./harness";
import { mupdfLines, wordBoxes } from "./pdf_judges";
import { pdfOfObjects } from "./pdf_files";
import type { Picture } from "./renderings";
import { pixelsWhere, pngOf, renderPage } from "./renderings";
import { sheetOf } from "./probes";
import { settle as settleRequests, startBrowserTests, until, waitStatus } from "./steps";

let app: App | null = null;

startBrowserTests({ beforeAll, afterAll, afterEach });

const SOURCE = "text-libreoffice-1page-truetype.pdf";
const PAGE = { width: 595.30396, height: 841.8898 };
// The first two lines of the page (points, y up).
const LINE1 = { x: 57.78, y: 771.919, width: 449.53, height: 9.67 };
const LINE2 = { x: 57.74, y: 758.319, width: 469.05, height: 9.67 };

/** The window with `file` (a corpus file, or a path) open on its first page. */
async function open(a: App, lang: "ru" | "en" = "ru", file = SOURCE): Promise<Locator> {
  const source = file.startsWith("/") ? file : a.fixture(file);
  a.shell.openAnswers.push([source]);
  if (lang === "en") {
    await a.page.evaluate(() => localStorage.setItem("quorvan.lang", "en"));
  }
  await a.page.locator(".start button").first().click();
  const sheet = await sheetOf(a.page, 1);
  await until("the page drawn", async () => (await sheet.getAttribute("class"))?.includes("busy") === false);
  return sheet;
}

/** A point of the page (points, y up) on the sheet's screen box, for an unturned page of `size`. */
async function screenPoint(sheet: Locator, x: number, y: number, size = PAGE) {
  const box = (await sheet.boundingBox())!;
  return { x: box.x + (x / size.width) * box.width, y: box.y + (1 - y / size.height) * box.height };
}

async function drag(page: Page, from: { x: number; y: number }, dx: number, dy: number, steps = 6) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (let k = 1; k <= steps; k++) await page.mouse.move(from.x + (dx * k) / steps, from.y + (dy * k) / steps);
  await page.mouse.up();
}

const edits = (requests: IpcRequest[]) =>
  requests.filter((r) => r.command === "edit_object").map((r) => (r.args as { object: number; op: Record<string, unknown> }));

async function panelText(page: Page): Promise<string> {
  return (await page.locator(".object-panel").first().textContent()) ?? "";
}

// The long flow gets a generous hang guard of its own: on a loaded machine it outlasts the default.
describe("edit mode", () => {
  it("moves, recolours, rewrites and retypes lines, inserts text and a cropped picture, hides and restores, undoes, saves", async () => {
    app = await openApp();
    const { page, shell } = app;
    const sheet = await open(app);
    await page.locator(".modes button", { hasText: "Правка" }).click();
    await page.locator(".object-layer").first().waitFor();

    // The first line is picked whole and dragged 200 px down the screen, below the last line.
    const start = await screenPoint(sheet, LINE1.x + 150, LINE1.y + 5);
    await page.mouse.click(start.x, start.y);
    await until("the line's text", async () => /Lorem ipsum dolor/.test(await page.locator(".object-text textarea").inputValue()));
    expect(await panelText(page)).toMatch(/^Текст/);
    await drag(page, start, 0, 200);
    const move = await until("the move", async () => edits(app!.requests).find((e) => e.op.kind === "move"));
    expect(move.op.dx).toBeCloseTo(0, 1);
    const moved = { ...LINE1, y: LINE1.y + Number(move.op.dy) };
    expect(Number(move.op.dy)).toBeLessThan(-150);

    // Recoloured red and rewritten with letters the document's font has.
    await page.locator(".object-panel .paint-row").first().locator('input[type="color"]').fill("#ff0000");
    await until("the fill", async () => edits(app!.requests).some((e) => e.op.kind === "setFill"));
    await until("the line listed again", async () => /Lorem ipsum dolor/.test(await page.locator(".object-text textarea").inputValue()));
    await page.locator(".object-text textarea").fill("Lorem edited ipsum");
    await page.locator(".object-panel button", { hasText: "Применить текст" }).click();
    await until("the new text", async () => edits(app!.requests).some((e) => e.op.kind === "setText"));
    await waitStatus(page, /^Текст заменён$/);

    // The second line in Cyrillic: the document's subset lacks it, so a retype is offered and taken.
    const second = await screenPoint(sheet, LINE2.x + 150, LINE2.y + 5);
    await page.mouse.click(second.x, second.y);
    await until("the second line", async () => /invidunt/.test(await page.locator(".object-text textarea").inputValue()));
    await page.locator(".object-text textarea").fill("Привет мир");
    await until("the retype offered", async () => (await panelText(page)).includes("В шрифте документа нет:"));
    const serif = page.locator(".object-retype select option", { hasText: /^DejaVu Serif$/ });
    await page.locator(".object-retype select").selectOption(await serif.getAttribute("value"));
    await page.locator(".object-retype button", { hasText: "Набрать заново этим шрифтом" }).click();
    await waitStatus(page, /^Строка набрана заново выбранным шрифтом; он внедрён в документ$/);

    // Undo takes the retype back, redo brings it again.
    await page.keyboard.press("Control+z");
    await waitStatus(page, /^Отменено: строка набрана заново$/);
    // Keys are not taken while the workspace is busy: redo once the head's redo button is enabled.
    await until("redo possible", async () => page.locator('header button[aria-label="Вернуть"]').isEnabled());
    await page.keyboard.press("Control+Shift+z");
    await waitStatus(page, /^Повторено: строка набрана заново$/);

    // New text in an installed font, placed in the page's middle.
    await page.locator(".toolbar button", { hasText: "Надпись" }).click();
    await page.locator(".text-panel textarea").fill("Вставка текста");
    const sans = page.locator(".text-panel select option", { hasText: /^DejaVu Sans Mono$/ });
    await page.locator(".text-panel select").first().selectOption(await sans.getAttribute("value"));
    const placeText = page.locator(".text-panel button", { hasText: "Поставить надпись" });
    await until("the text can be placed", async () => placeText.isEnabled());
    await placeText.click();
    await waitStatus(page, /^Надпись поставлена; её можно двигать и править как обычный текст$/);

    // A 200 × 100 picture, blue on the left and green on the right, cropped to its left half from the corner.
    const png = pngOf(200, 100, (x) => (x < 100 ? [0, 0, 255] : [0, 255, 0]));
    await page.locator(".file-button input").setInputFiles({ name: "two.png", mimeType: "image/png", buffer: png });
    const stage = page.locator(".placer-stage");
    await stage.waitFor();
    const handle = (await page.locator(".placer-handle.se").boundingBox())!;
    const stageBox = (await stage.boundingBox())!;
    await drag(page, { x: handle.x + handle.width / 2, y: handle.y + handle.height / 2 }, -stageBox.width / 2, 0);
    await until("the crop followed", async () =>
      /^100 × 50 точек · на странице 298 × 149 пт$/.test((await page.locator(".placer-facts").textContent()) ?? ""),
    );
    await page.locator(".image-placer button", { hasText: /^Поставить$/ }).click();
    await waitStatus(page, /^Картинка вставлена; перетаскивание двигает, привязки работают$/);

    // The picture is hidden with Delete and restored from the panel.
    // Picked once the layer knows it: the page is listed again after the insert.
    const middle = await screenPoint(sheet, PAGE.width / 2, PAGE.height / 2);
    await page.mouse.move(middle.x, middle.y);
    await until("the picture under the pointer", async () => (await page.locator('.object-box.hover[title="Изображение"]').count()) === 1);
    await page.mouse.click(middle.x, middle.y);
    await until("the picture selected", async () => /^Изображение/.test(await panelText(page)));
    await page.keyboard.press("Delete");
    await waitStatus(page, /^Элемент убран; из файла он будет вырезан при сохранении$/);
    await page.locator(".object-panel button", { hasText: "Вернуть" }).click();
    await until("the picture back", async () => (await page.locator(".object-panel button", { hasText: "Убрать" }).count()) === 1);

    const saved = join(app.dir, "saved.pdf");
    shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    // Kilobytes: the two fonts of the new texts travel cut to the glyphs shown, not whole. The added text and
    // picture go after the page's own content, but the retyped line is written by PDFium, which rebuilds the
    // page, and the save says so.
    await waitStatus(
      page,
      /^Сохранено: 1 стр\., \d+ КБ, за \d+ мс\. Предупреждения: Правки на странице 1 записаны через движок PDFium: .*только он/,
    );

    expect(tool("qpdf", ["--check", saved])).toMatch(/No syntax or stream encoding errors found/);
    const text = pdfText(saved).replace(/\s+/g, " ");
    expect(text).toContain("Lorem edited ipsum");
    expect(text).toContain("Привет мир");
    expect(text).toContain("Вставка текста");
    // The retyped line's old text went; the paragraph's second copy of it stays.
    const copies = (t: string) => t.split("invidunt ut labore").length - 1;
    expect(copies(text)).toBe(copies(pdfText(join(app.dir, SOURCE)).replace(/\s+/g, " ")) - 1);
    const fonts = tool("pdffonts", [saved]).split("\n").slice(2);
    for (const name of ["DejaVuSerif", "DejaVuSansMono"]) {
      // Each font once, embedded as a subset of the glyphs shown.
      const rows = fonts.filter((line) => line.split(/\s+/)[0].replace(/^[A-Z]{6}\+/, "") === name);
      expect(rows, name).toHaveLength(1);
      expect(rows[0], `${name} named as a subset`).toMatch(new RegExp(`^[A-Z]{6}\\+${name} `));
      expect(rows[0].split(/\s+/).slice(-5, -2), `${name} embedded, subset, with ToUnicode`).toEqual(["yes", "yes", "yes"]);
    }
    // Rows: page, num, type, width, height, … ; the picture may carry its soft mask as a second row.
    const images = tool("pdfimages", ["-list", saved])
      .split("\n")
      .slice(2)
      .map((l) => l.trim().split(/\s+/))
      .filter((cells) => cells[2] === "image");
    expect(images.map((cells) => cells.slice(3, 5))).toEqual([["100", "50"]]);

    for (const by of ["pdftoppm", "mutool"] as const) {
      const picture = renderPage(saved, by);
      const red = pixelsWhere(picture, (r, g, b) => r > 180 && g < 90 && b < 90);
      expect(red, `${by}: the red line`).not.toBeNull();
      // The red line stands where it was moved to (pixels are points at 72 dpi, y from the top).
      expect(Math.abs(red!.bottom - (PAGE.height - moved.y))).toBeLessThan(4);
      expect(red!.left).toBeGreaterThan(LINE1.x - 3);
      const blue = pixelsWhere(picture, (r, g, b) => b > 180 && r < 80 && g < 80);
      expect(blue, `${by}: the picture`).not.toBeNull();
      expect(Math.abs((blue!.left + blue!.right) / 2 - PAGE.width / 2)).toBeLessThan(4);
      expect(Math.abs((blue!.top + blue!.bottom) / 2 - PAGE.height / 2)).toBeLessThan(4);
      expect(pixelsWhere(picture, (r, g, b) => g > 180 && r < 80 && b < 80), `${by}: the cropped half`).toBeNull();
    }
  }, 240_000);

  it("says the text was replaced, in the English interface", async () => {
    app = await openApp({ lang: "en" });
    const { page } = app;
    const sheet = await open(app, "en");
    await page.locator(".modes button", { hasText: "Edit" }).click();
    await page.locator(".object-layer").first().waitFor();
    const at = await screenPoint(sheet, LINE1.x + 150, LINE1.y + 5);
    await page.mouse.click(at.x, at.y);
    await until("the line's text", async () => /Lorem ipsum dolor/.test(await page.locator(".object-text textarea").inputValue()));
    await page.locator(".object-text textarea").fill("Lorem edited ipsum");
    await page.locator(".object-panel button", { hasText: "Apply text" }).click();
    await waitStatus(page, /^Text replaced$/);
  });

  it.each([
    { lang: "ru" as const, edit: "Правка", text: "Надпись", font: "Свой файл шрифта", failed: /^Не удалось прочитать картинку$/, place: "Поставить", placed: /^Картинка вставлена/ },
    { lang: "en" as const, edit: "Edit", text: "Text box", font: "Your own font file", failed: /^Could not read the picture$/, place: "Place", placed: /^Image inserted/ },
  ])("picks files through its own buttons, and a picture read after one that was not clears the failure ($lang)", async (w) => {
    app = await openApp({ lang: w.lang });
    const { page } = app;
    await open(app, w.lang);
    await page.locator(".modes button", { hasText: w.edit }).click();
    await page.locator(".object-layer").first().waitFor();
    await page.locator(".toolbar button", { hasText: w.text }).click();
    const fontPick = page.locator(".text-panel label.file-pick", { hasText: w.font });
    expect(await fontPick.isVisible()).toBe(true);
    // no input of the browser's own, which names itself in the browser's language, is in sight
    for (const input of await page.locator('input[type="file"]').all()) expect(await input.isVisible()).toBe(false);
    await page.locator(".toolbar button", { hasText: w.text }).click();

    await page.locator(".file-button input").setInputFiles({ name: "broken.png", mimeType: "image/png", buffer: Buffer.from("not a picture") });
    await waitStatus(page, w.failed);
    const png = pngOf(40, 20, () => [0, 0, 255]);
    await page.locator(".file-button input").setInputFiles({ name: "blue.png", mimeType: "image/png", buffer: png });
    await page.locator(".image-placer button", { hasText: new RegExp(`^${w.place}$`) }).click();
    await waitStatus(page, w.placed);
  });

  it("moves a line on a page turned 90° the way the pointer went, in the English interface", async () => {
    app = await openApp();
    const { page } = app;
    await page.evaluate(() => localStorage.setItem("quorvan.lang", "en"));
    await page.reload();
    const sheet = await open(app);
    await page.locator(".page-scroll").first().click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("]");
    await page.locator(".modes button", { hasText: "Edit" }).click();
    await page.locator(".object-layer").first().waitFor();
    await until("the sheet turned", async () => {
      const box = await sheet.boundingBox();
      return box !== null && box.width > box.height;
    });
    // Turned clockwise, the page's top edge is on the right: the first line runs down near the right side.
    const box = (await sheet.boundingBox())!;
    const at = { x: box.x + ((LINE1.y + 5) / PAGE.height) * box.width, y: box.y + ((LINE1.x + 150) / PAGE.width) * box.height };
    // The press picks the line and starts the move at once.
    await page.mouse.move(at.x, at.y);
    await page.mouse.move(at.x + 1, at.y);
    const frame = (await until("the line under the pointer", async () => page.locator(".object-box.hover").boundingBox()))!;
    await drag(page, at, -50, 0);
    await until("the line's panel", async () => /^Text/.test(await panelText(page)));
    const move = await until("the move", async () => edits(app!.requests).find((e) => e.op.kind === "move"));
    // Left on screen is down the unturned page.
    expect(Number(move.op.dx)).toBeCloseTo(0, 1);
    expect(Number(move.op.dy)).toBeLessThan(-30);
    await until("the box followed", async () => {
      const after = await page.locator(".object-box.selected").boundingBox();
      return after !== null && after.x < frame.x - 30 && Math.abs(after.y - frame.y) < 2;
    });
  });

  it.each(["ru", "en"] as const)("sets a line's fill once for a drag in the colour picker, at the colour of the release (%s)", async (lang) => {
    app = await openApp({ lang });
    const { page } = app;
    const sheet = await open(app, lang);
    await page.locator(".modes button", { hasText: lang === "en" ? "Edit" : "Правка" }).click();
    await page.locator(".object-layer").first().waitFor();
    const start = await screenPoint(sheet, LINE1.x + 150, LINE1.y + 5);
    await page.mouse.click(start.x, start.y);
    await until("the line's text", async () => /Lorem ipsum dolor/.test(await page.locator(".object-text textarea").inputValue()));

    const fills = () => edits(app!.requests).filter((e) => e.op.kind === "setFill");
    expect(fills()).toHaveLength(0);
    await page.locator(".object-panel .paint-row").first().locator("button").last().click();
    const field = (await page.locator(".cp-sv").boundingBox())!;
    await page.mouse.move(field.x + 0.1 * field.width, field.y + 0.1 * field.height);
    await page.mouse.down();
    for (let k = 1; k <= 20; k++) await page.mouse.move(field.x + (0.1 + 0.04 * k) * field.width, field.y + (0.1 + 0.035 * k) * field.height);
    const released = (await page.locator(".cp-hex").inputValue()).toLowerCase();
    await page.mouse.up();
    await until("the fill sent", async () => fills().length > 0);
    const undoButton = page.locator(`header button[aria-label="${lang === "en" ? "Undo" : "Отменить"}"]`);
    await until("the edit done", async () => undoButton.isEnabled());
    await settleRequests(app);
    // one batch: every object of the line in the release's colour
    const sent = fills();
    const hex = (c: unknown) => `#${(c as number[]).map((v) => v.toString(16).padStart(2, "0")).join("")}`;
    expect(new Set(sent.map((e) => hex(e.op.color)))).toEqual(new Set([released]));
    expect(new Set(sent.map((e) => e.object)).size).toBe(sent.length);
    // one undo step: after it there is nothing left to undo
    await page.keyboard.press("Escape");
    await page.keyboard.press("Control+z");
    await waitStatus(page, lang === "en" ? /^Undone/ : /^Отменено/);
    await until("nothing more to undo", async () => !(await undoButton.isEnabled()));
  });

  // pdfTeX's fonts have no space glyph: the rewritten line's words stand apart by positioning, which both
  // readers read as spaces. Its letters are the embedded subset's, so the line is written in the page's own
  // content and the save warns of nothing.
  it.each([
    { lang: "ru" as const, mode: "Правка", apply: "Применить текст", replaced: /^Текст заменён$/, saved: /^Сохранено(?!.*Предупреждения)/ },
    { lang: "en" as const, mode: "Edit", apply: "Apply text", replaced: /^Text replaced$/, saved: /^Saved(?!.*Warnings)/ },
  ])("rewrites a line of a TeX file in its own font with its spaces ($lang)", async (w) => {
    app = await openApp({ lang: w.lang });
    const { page, shell } = app;
    const sheet = await open(app, w.lang, "text-latex-4pages.pdf");
    await page.locator(".modes button", { hasText: w.mode }).click();
    await page.locator(".object-layer").first().waitFor();
    const at = await screenPoint(sheet, 160, 749);
    await page.mouse.click(at.x, at.y);
    await until("the first line's text", async () => /^Hello,/.test(await page.locator(".object-text textarea").inputValue()));
    await page.locator(".object-text textarea").fill("Hello, here is new text");
    await page.locator(".object-panel button", { hasText: w.apply }).click();
    await waitStatus(page, w.replaced);
    const saved = join(app.dir, `tex-${w.lang}.pdf`);
    shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitStatus(page, w.saved);
    expect(tool("qpdf", ["--check", saved])).toMatch(/No syntax or stream encoding errors found/);
    const firstLine = (text: string) => text.split("\n").map((l) => l.trim()).find((l) => l !== "");
    expect(firstLine(pdfText(saved))).toBe("Hello, here is new text");
    expect(firstLine(tool("mutool", ["draw", "-q", "-F", "txt", saved, "1"]))).toBe("Hello, here is new text");
  });

  it.each(["ru", "en"] as const)("reverts after 120 steps to the document as opened, the hidden line back in the save (%s)", async (lang) => {
    const w = lang === "en"
      ? { mode: "Edit", removed: /^Element removed/, revert: "Revert", reverted: /^Back to how it was when opened$/, saved: /^Saved/ }
      : { mode: "Правка", removed: /^Элемент убран/, revert: "Вернуть как было", reverted: /^Вернулось как при открытии$/, saved: /^Сохранено/ };
    app = await openApp({ lang });
    const { page, shell } = app;
    const sheet = await open(app, lang);
    await page.locator(".modes button", { hasText: w.mode }).click();
    await page.locator(".object-layer").first().waitFor();
    const start = await screenPoint(sheet, LINE1.x + 150, LINE1.y + 5);
    await page.mouse.click(start.x, start.y);
    await until("the line's text", async () => /Lorem ipsum dolor/.test(await page.locator(".object-text textarea").inputValue()));
    await page.keyboard.press("Delete");
    await waitStatus(page, w.removed);

    // 120 turns of the page: the hiding falls off the undo history
    await page.keyboard.press("Escape");
    await page.locator(".page-scroll").first().click({ position: { x: 5, y: 5 } });
    for (let i = 0; i < 120; i++) await page.keyboard.press("]");
    await settleRequests(app);
    await page.locator("header button", { hasText: w.revert }).click();
    await waitStatus(page, w.reverted);
    await settleRequests(app);
    // a full turn after it, so there is something to save
    for (let i = 0; i < 4; i++) await page.keyboard.press("]");
    const saved = join(app.dir, `reverted-${lang}.pdf`);
    shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitStatus(page, w.saved);
    // the first line whole, as in the source
    const lines = (path: string) => pdfText(path).split("\n").map((l) => l.trim());
    expect(lines(saved)[0]).toBe(lines(join(app.dir, SOURCE))[0]);
  });
});

describe("a text box on a page turned in the plan", () => {
  it.each([
    { lang: "ru" as const, own: "0", edit: "Правка", text: "Надпись", place: "Поставить надпись", placed: /^Надпись поставлена/, saved: /^Сохранено/ },
    { lang: "en" as const, own: "0", edit: "Edit", text: "Text box", place: "Place the text", placed: /^Text placed/, saved: /^Saved/ },
    { lang: "ru" as const, own: "90", edit: "Правка", text: "Надпись", place: "Поставить надпись", placed: /^Надпись поставлена/, saved: /^Сохранено/ },
    { lang: "en" as const, own: "90", edit: "Edit", text: "Text box", place: "Place the text", placed: /^Text placed/, saved: /^Saved/ },
  ])("reads upright as the page is shown, on screen and in the saved file (/Rotate $own, $lang)", async (w) => {
    app = await openApp({ lang: w.lang });
    const { page } = app;
    let file = SOURCE;
    if (w.own !== "0") {
      tool("qpdf", [app.fixture(SOURCE), `--rotate=+${w.own}:1`, join(app.dir, "own-turn.pdf")]);
      file = "own-turn.pdf";
    }
    app.shell.openAnswers.push([file === SOURCE ? app.fixture(SOURCE) : join(app.dir, file)]);
    await page.locator(".start button").first().click();
    const sheet = await sheetOf(page, 1);
    const wide = async () => {
      const box = await sheet.boundingBox();
      return box !== null && box.width > box.height;
    };
    await until("the page drawn", async () => (await sheet.getAttribute("class"))?.includes("busy") === false);
    const wideAtFirst = await wide();
    await page.locator(".page-scroll").first().click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("]");
    await until("the sheet turned", async () => (await wide()) !== wideAtFirst);
    await page.locator(".modes button", { hasText: w.edit }).click();
    await page.locator(".object-layer").first().waitFor();
    await page.locator(".toolbar button", { hasText: w.text }).click();
    await page.locator(".text-panel textarea").fill("Вверх стоит");
    const sans = page.locator(".text-panel select option", { hasText: /^DejaVu Sans$/ });
    await page.locator(".text-panel select").first().selectOption(await sans.getAttribute("value"));
    const place = page.locator(".text-panel button", { hasText: w.place });
    await until("the text can be placed", async () => place.isEnabled());
    await place.click();
    await waitStatus(page, w.placed);
    // on screen: the new line's box runs across the turned sheet
    const placed = (await until("the new line's box", async () => page.locator(".object-box.selected").boundingBox()))!;
    expect(placed.width).toBeGreaterThan(placed.height * 3);

    const saved = join(app.dir, "saved.pdf");
    app.shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitStatus(page, w.saved);
    expect(tool("qpdf", ["--check", saved])).toMatch(/No syntax or stream encoding errors/);
    const words = wordBoxes(saved).filter((b) => b.word === "Вверх" || b.word === "стоит");
    expect(words.map((b) => b.word)).toEqual(["Вверх", "стоит"]);
    for (const b of words) expect(b.xMax - b.xMin, `poppler's box of ${b.word}`).toBeGreaterThan(b.yMax - b.yMin);
    expect(words[1]!.xMin, "the second word right of the first").toBeGreaterThan(words[0]!.xMax);
    const line = mupdfLines(saved).find((l) => l.text.includes("Вверх"));
    expect(line?.text).toBe("Вверх стоит");
    expect(line?.leftToRight, "mupdf's line runs left to right").toBe(true);
  });
});

describe("a selected object laid over smaller ones", () => {
  it.each([
    { lang: "ru" as const, mode: "Правка", place: "Поставить", placed: /^Картинка вставлена/, picture: /^Изображение/, saved: /^Сохранено/ },
    { lang: "en" as const, mode: "Edit", place: "Place", placed: /^Image inserted/, picture: /^Picture/, saved: /^Saved/ },
  ])("wins its own box: a picture dragged over the first line is pressed there and moved again, the line stays ($lang)", async (w) => {
    app = await openApp({ lang: w.lang });
    const { page, shell } = app;
    const sheet = await open(app, w.lang);
    await page.locator(".modes button", { hasText: w.mode }).click();
    await page.locator(".object-layer").first().waitFor();
    const png = pngOf(200, 100, () => [0, 0, 255]);
    await page.locator(".file-button input").setInputFiles({ name: "blue.png", mimeType: "image/png", buffer: png });
    await page.locator(".image-placer button", { hasText: new RegExp(`^${w.place}$`) }).click();
    await waitStatus(page, w.placed);

    // the picture picked in the page's middle, where nothing else is, and dragged up over the first two lines
    const middle = await screenPoint(sheet, PAGE.width / 2, PAGE.height / 2);
    const line = await screenPoint(sheet, LINE1.x + 150, LINE1.y + 5);
    await page.mouse.move(middle.x, middle.y);
    await until("the picture under the pointer", async () => (await page.locator(".object-box.hover").count()) === 1);
    await drag(page, middle, 0, line.y - middle.y);
    await until("the picture's panel", async () => w.picture.test(await panelText(page)));
    const first = await until("the first move", async () => edits(app!.requests).find((e) => e.op.kind === "move"));
    await until("the picture over the line", async () => {
      const box = await page.locator(".object-box.selected").boundingBox();
      return box !== null && box.y < line.y && box.y + box.height > line.y;
    });
    await settleRequests(app);

    // pressed again on the first line, inside the selected picture: the picture moves, not the line
    await drag(page, line, 0, 150);
    const moves = await until("the second move", async () => {
      const all = edits(app!.requests).filter((e) => e.op.kind === "move");
      return all.length >= 2 ? all : null;
    });
    expect(moves[1]!.object, "the second drag moved the picture").toBe(first.object);
    expect(w.picture.test(await panelText(page))).toBe(true);
    await settleRequests(app);

    const saved = join(app.dir, `picture-over-line-${w.lang}.pdf`);
    shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitStatus(page, w.saved);
    expect(tool("qpdf", ["--check", saved])).toMatch(/No syntax or stream encoding errors found/);
    // the first line where the source has it, by poppler's word boxes
    const lorem = (path: string) => wordBoxes(path).find((b) => b.word === "Lorem")!;
    const [kept, source] = [lorem(saved), lorem(join(app.dir, SOURCE))];
    for (const side of ["xMin", "yMin", "xMax", "yMax"] as const) expect(kept[side], `the line's ${side}`).toBeCloseTo(source[side], 1);
    // the picture in both readers, 150 screen px below the first line
    const box = (await sheet.boundingBox())!;
    const lineTop = PAGE.height - (LINE1.y + 5) + (150 * PAGE.height) / box.height;
    for (const by of ["pdftoppm", "mutool"] as const) {
      const blue = pixelsWhere(renderPage(saved, by), (r, g, b) => b > 200 && r < 60 && g < 60);
      expect(blue, by).not.toBeNull();
      expect(blue!.top < lineTop && blue!.bottom > lineTop, `${by}: the picture around the pressed point`).toBe(true);
    }
  });
});

// A 200 pt page: a rectangle and a word in the spot colour Orange, "SECRET" in black below them and a word
// in CMYK at the foot. PDFium's own content for the page would turn the spot and CMYK colours into its RGB.
const SPOT_PAGE = { width: 200, height: 200 };
function spotPage(): Buffer {
  const content =
    "/CS0 cs 1 scn 20 120 160 60 re f BT /F1 14 Tf /CS0 cs 0.8 scn 20 90 Td (SPOTWORD) Tj ET " +
    "BT /F1 14 Tf 20 40 Td (SECRET) Tj ET BT /F1 12 Tf 0.1 0.7 0.2 0.05 k 20 12 Td (CMYKWORD) Tj ET";
  return pdfOfObjects([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R >> /ColorSpace << /CS0 " +
      "[/Separation /Orange /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.6 0.9 0] /N 1 >>] >> >> " +
      "/Contents 5 0 R >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
  ]);
}

/** Pixels of two pictures of a 200 pt page at 72 dpi that differ outside `boxes` (points, y up, x0 y0 x1 y1). */
function differingOutside(a: Picture, b: Picture, boxes: ReadonlyArray<readonly [number, number, number, number]>): number {
  let differ = 0;
  for (let y = 0; y < a.height; y++) {
    for (let x = 0; x < a.width; x++) {
      const px = x + 0.5;
      const py = a.height - (y + 0.5);
      if (boxes.some(([x0, y0, x1, y1]) => px > x0 && px < x1 && py > y0 && py < y1)) continue;
      const i = (y * a.width + x) * 3;
      if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2]) differ++;
    }
  }
  return differ;
}

describe("a word moved on a page of spot and CMYK colours", () => {
  it.each([
    { lang: "ru" as const, mode: "Правка", saved: /^Сохранено/ },
    { lang: "en" as const, mode: "Edit", saved: /^Saved/ },
  ])("leaves the rest of the page as it was, in the window and in the saved file ($lang)", async (w) => {
    app = await openApp({ lang: w.lang });
    const { page, shell } = app;
    const source = join(app.dir, "spot.pdf");
    writeFileSync(source, spotPage());
    const sheet = await open(app, w.lang, source);
    await page.locator(".modes button", { hasText: w.mode }).click();
    await page.locator(".object-layer").first().waitFor();

    // What the window shows above the word (the spot rectangle and word) and below it (the CMYK word).
    const parts = async () => {
      const box = (await sheet.boundingBox())!;
      const scale = box.height / SPOT_PAGE.height;
      await page.mouse.move(1, 1);
      // Short of the page's right edge, where the window's own controls may lie over it.
      const clip = (top: number, bottom: number) => ({ x: box.x, y: box.y + top * scale, width: 185 * scale, height: (bottom - top) * scale });
      return Promise.all([page.screenshot({ clip: clip(0, 125) }), page.screenshot({ clip: clip(172, 200) })]);
    };
    const before = await parts();

    // "SECRET" (x 20..77, y 40..50) dragged 80 pt right.
    const word = await screenPoint(sheet, 45, 45, SPOT_PAGE);
    await page.mouse.click(word.x, word.y);
    await until("the word's text", async () => /SECRET/.test(await page.locator(".object-text textarea").inputValue()));
    const renders = app.requests.filter((r) => r.command.startsWith("render")).length;
    const box = (await sheet.boundingBox())!;
    await drag(page, word, (80 * box.width) / SPOT_PAGE.width, 0);
    const move = await until("the move", async () => edits(app!.requests).find((e) => e.op.kind === "move"));
    expect(Number(move.op.dx)).toBeGreaterThan(60);
    await until("the page drawn again", async () => app!.requests.filter((r) => r.command.startsWith("render")).length > renders);
    await until("the sheet settled", async () => (await sheet.getAttribute("class"))?.includes("busy") === false);
    await settleRequests(app);
    expect(await parts()).toEqual(before);

    const saved = join(app.dir, "moved.pdf");
    shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitStatus(page, w.saved);
    tool("qpdf", ["--check", saved]);
    const dx = Number(move.op.dx);
    const moved = [[18, 36, 80, 55] as const, [18 + dx, 36, 80 + dx, 55] as const];
    for (const by of ["pdftoppm", "mutool"] as const) {
      expect(differingOutside(renderPage(source, by), renderPage(saved, by), moved), by).toBe(0);
    }
    const words = (pdf: string) => pdfText(pdf).split(/\s+/).filter(Boolean).sort();
    expect(words(saved)).toEqual(words(source));
    expect(wordBoxes(saved).find((b) => b.word === "SECRET")?.xMin).toBeCloseTo(20 + dx, 0);
  }, 120_000);
});
