// The annotate mode driven with the pointer and keys in Chromium against the real back end; the saved file
// is judged by qpdf, pdftotext, pdftoppm and mutool.

import { join } from "node:path";
import type { Locator, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { App } from "./harness";
import { openApp, pdfText, tool } from "./harness";
import type { SavedAnnotation } from "./pdf_judges";
import { annotationsOf, colourIn, formFontNames, inkListsOf, renderings, tintIn, underMark, wordBoxes } from "./pdf_judges";
import { startBrowserTests, waitStatus as waitLine } from "./steps";

let app: App | null = null;

startBrowserTests({ beforeAll, afterAll, afterEach });

const FILE = "text-libreoffice-1page-truetype.pdf";
const W = 595.304;
const H = 841.89;

async function until<T>(what: string, probe: () => Promise<T | null | undefined | false>, timeout = 15_000): Promise<T> {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await probe().catch(() => null);
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

async function status(page: Page): Promise<string> {
  const line = page.locator(".statusbar .status-note");
  return (await line.count()) > 0 ? ((await line.first().textContent()) ?? "") : "";
}

async function waitStatus(page: Page, pattern: RegExp): Promise<void> {
  await until(`status ${pattern}`, async () => pattern.test(await status(page)));
}

/** Opens the corpus file from the start screen and switches to the annotate mode. */
async function openAnnotating(a: App, modeText: string, pick: string): Promise<Locator> {
  const path = a.fixture(FILE);
  a.shell.openAnswers.push([path]);
  await a.page.locator(".start button", { hasText: pick }).click();
  const sheet = a.page.locator('.page-cell[data-page="1"] .page-paper');
  await sheet.waitFor();
  await until("the page drawn", async () => !(await sheet.getAttribute("class"))!.includes("busy"));
  await a.page.locator(".modes .mode", { hasText: modeText }).click();
  await a.page.locator(".settings-bar").waitFor();
  return sheet;
}

/** A point of the sheet from page points (x from the left, y from the top). */
async function pointAt(sheet: Locator, xPt: number, yPt: number): Promise<[number, number]> {
  const box = (await sheet.boundingBox())!;
  return [box.x + (xPt / W) * box.width, box.y + (yPt / H) * box.height];
}

async function drag(page: Page, sheet: Locator, from: [number, number], to: [number, number], options: { shift?: boolean; via?: Array<[number, number]> } = {}) {
  const [x0, y0] = await pointAt(sheet, ...from);
  const [x1, y1] = await pointAt(sheet, ...to);
  const via = await Promise.all((options.via ?? []).map((p) => pointAt(sheet, ...p)));
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  if (options.shift) await page.keyboard.down("Shift");
  const points = [...via, [x1, y1] as [number, number]];
  let [px, py] = [x0, y0];
  for (const [x, y] of points) {
    for (let k = 1; k <= 6; k++) await page.mouse.move(px + ((x - px) * k) / 6, py + ((y - py) * k) / 6);
    [px, py] = [x, y];
  }
  await page.mouse.up();
  if (options.shift) await page.keyboard.up("Shift");
}

export async function click(page: Page, sheet: Locator, at: [number, number]) {
  const [x, y] = await pointAt(sheet, ...at);
  await page.mouse.click(x, y);
}

async function chooseTool(page: Page, id: string) {
  await page.locator(`.tools button[data-tool="${id}"]`).click();
  await until(`tool ${id}`, async () => (await page.locator(`.tools button[data-tool="${id}"]`).getAttribute("aria-pressed")) === "true");
}

async function counts(page: Page): Promise<string> {
  return (await page.locator(".statusbar .counts").textContent()) ?? "";
}

const RED = [214, 40, 32];
const GREEN = [0, 160, 80];
const BLUE = [30, 96, 200];
const YELLOW = [255, 222, 87];
const RAL_5015 = [34, 113, 179];
const near = (a: number, b: number, by = 2) => Math.abs(a - b) <= by;
const bytes = (c: number[] | null) => (c ?? []).map((v) => Math.round(v * 255));

/** The one annotation of `subtype` whose colour is `color`, else the test fails. */
function one(annots: SavedAnnotation[], subtype: string, color: number[], where: (a: SavedAnnotation) => boolean = () => true) {
  const hits = annots.filter((a) => a.subtype === subtype && bytes(a.color).every((c, i) => near(c, color[i]!)) && where(a));
  expect(hits, `${subtype} ${color}`).toHaveLength(1);
  return hits[0]!;
}

/** Judges the file the first test saved: every item with its subtype, colour and place, drawn by both readers. */
function judgeSaved(saved: string, dir: string, source: string) {
  expect(tool("qpdf", ["--check", saved])).toMatch(/No syntax or stream encoding errors/);
  const annots = annotationsOf(saved);
  const words = wordBoxes(source);
  const lines = [...new Set(words.map((w) => w.yMin))];
  const lineBox = (n: number) => {
    const ws = words.filter((w) => w.yMin === lines[n]).slice(0, 3);
    return { x0: ws[0]!.xMin, x1: ws[2]!.xMax, top: H - ws[0]!.yMin, bottom: H - ws[0]!.yMax };
  };
  const { poppler, mupdf } = renderings(saved, dir);
  const drawn = (what: string, rect: readonly number[], color: readonly number[], tolerance?: number) => {
    expect(colourIn(poppler, rect, color, tolerance), `${what} in poppler's rendering`).toBe(true);
    expect(colourIn(mupdf, rect, color, tolerance), `${what} in mupdf's rendering`).toBe(true);
  };

  // markups over their lines: the highlight covers the line, the others are thin bands at its foot or middle
  const marks: Array<[string, number[], number, "box" | "foot" | "middle"]> = [
    ["/Highlight", YELLOW, 0, "box"],
    ["/Underline", RED, 1, "foot"],
    ["/StrikeOut", RED, 2, "middle"],
    ["/Squiggly", RED, 3, "foot"],
  ];
  for (const [subtype, color, n, band] of marks) {
    const a = one(annots, subtype, color);
    const line = lineBox(n);
    expect(near(a.rect[0], line.x0) && near(a.rect[2], line.x1), `${subtype} x`).toBe(true);
    if (band === "box") expect(near(a.rect[1], line.bottom) && near(a.rect[3], line.top), `${subtype} y`).toBe(true);
    else {
      expect(near(a.rect[3] - a.rect[1], 2.2, 0.3), `${subtype} band`).toBe(true);
      const y = band === "foot" ? line.bottom : (line.top + line.bottom) / 2;
      expect(near(a.rect[1], band === "foot" ? y : y - 1.1), `${subtype} y`).toBe(true);
    }
    const at = [a.rect[0], a.rect[1] - 2, a.rect[2], a.rect[3] + 2];
    for (const [reader, picture] of [["poppler", poppler], ["mupdf", mupdf]] as const) {
      expect(tintIn(picture, at, color), `${subtype} in ${reader}'s rendering`).toBe(true);
    }
  }

  // one stroke per brush: where it was drawn, in its colour (the marker's at its opacity over white)
  const inks = annots.filter((a) => a.subtype === "/Ink");
  const strokeAt = (x: number) => (a: SavedAnnotation) => near(a.rect[0], x, 15) && near(H - a.rect[3], 200, 15) && near(H - a.rect[1], 260, 15);
  one(inks, "/Ink", RED, strokeAt(60));
  for (const x of [160, 260, 360]) one(inks, "/Ink", GREEN, strokeAt(x));
  const widths = [60, 160, 260, 360].map((x) => inks.find(strokeAt(x))!);
  drawn("the pencil stroke", widths[0]!.rect, RED);
  drawn("the pen stroke", widths[1]!.rect, GREEN);
  drawn("the felt-tip stroke", widths[2]!.rect, GREEN);
  for (const picture of [poppler, mupdf]) expect(tintIn(picture, widths[3]!.rect, GREEN, 0.3), "the marker stroke").toBe(true);

  // the shapes: the Shift line at 45° recoloured blue, the arrow, the moved rectangle, the fan-coloured ellipse
  const line = one(inks, "/Ink", BLUE);
  expect(near(line.rect[2] - line.rect[0], line.rect[3] - line.rect[1], 1.5), "the line at 45°").toBe(true);
  drawn("the line", [95, H - 350, 105, H - 330], BLUE);
  const arrow = one(inks, "/Ink", RED, (a) => near(H - (a.rect[1] + a.rect[3]) / 2, 340, 3) && near(a.rect[2], 241, 3));
  drawn("the arrow", [195, H - 343, 205, H - 337], RED);
  expect(arrow.rect[3] - arrow.rect[1], "the arrow head").toBeGreaterThan(8);
  const rect = one(inks, "/Ink", RED, (a) => near(a.rect[0], 299, 3) && near(a.rect[2], 381, 3));
  drawn("the moved rectangle", [298, H - 345, 302, H - 335], RED);
  expect(near(H - rect.rect[3], 299, 3)).toBe(true);
  one(inks, "/Ink", RAL_5015, (a) => near(a.rect[0], 359, 3) && near(a.rect[2], 441, 3));
  drawn("the ellipse", [436, H - 345, 442, H - 335], RAL_5015);

  // the stroke cut by the eraser: one drawing, a gap at the cut, both halves drawn
  const cut = one(inks, "/Ink", GREEN, (a) => near(H - a.rect[1], 522, 6));
  expect(near(cut.rect[0], 60, 3) && near(cut.rect[2], 300, 3)).toBe(true);
  drawn("the stroke's left half", [100, H - 524, 110, H - 516], GREEN);
  drawn("the stroke's right half", [250, H - 524, 260, H - 516], GREEN);
  for (const picture of [poppler, mupdf]) expect(colourIn(picture, [178, H - 524, 182, H - 516], GREEN), "the erased gap").toBe(false);

  // the callout with its Cyrillic text and its box, the note
  const callout = one(annots, "/FreeText", RED);
  expect(callout.contents).toBe("Проверить размер");
  expect(formFontNames(saved), "the font the callout's /DA names is in the file").toContain(callout.daFont);
  expect(near(callout.rect[0], 150 + 0.02 * W, 3), "the callout right of the click").toBe(true);
  expect(callout.rect[2] - callout.rect[0], "the widened callout").toBeGreaterThan(0.3 * W + 20);
  drawn("the callout's border", [callout.rect[0], callout.rect[1], callout.rect[0] + 3, callout.rect[3]], RED);
  const noteAnnot = one(annots, "/Text", YELLOW);
  expect(noteAnnot.contents).toBe("Записка к странице");
  expect(near(noteAnnot.rect[0], 500, 2) && near(H - noteAnnot.rect[1], 450, 22)).toBe(true);
  drawn("the note", noteAnnot.rect, YELLOW, 60);

  // the cover took its word out of the file
  const count = (text: string, word: string) => text.split(/\s+/).filter((w) => w === word).length;
  expect(count(pdfText(source), "kasd")).toBe(2);
  expect(count(pdfText(saved), "kasd")).toBe(1);
  expect(pdfText(saved)).toContain("Stet clita kasd gubergren, no sea takimata");
  // ...and only its word: the rest of the covered line stays in the file, at its place
  const savedWords = wordBoxes(saved);
  const neighbours = words.filter((w) => w.yMin === lines[5] && w.word !== "kasd");
  expect(neighbours.length).toBeGreaterThan(2);
  for (const w of neighbours) {
    const kept = savedWords.some((s) => s.word === w.word && near(s.xMin, w.xMin, 1) && near(s.yMin, w.yMin, 1));
    expect(kept, `"${w.word}" beside the cover`).toBe(true);
  }
}

// Many gestures and two renderings in one test: a generous hang guard for a loaded machine.
describe("annotate tools", { timeout: 240_000 }, () => {
  it("marks, draws, shapes, covers and comments with the pointer, edits placed items, undoes and saves", async () => {
    app = await openApp();
    const { page, shell } = app;
    const sheet = await openAnnotating(app, "Пометки", "Выбрать файлы");
    const source = join(app.dir, FILE);
    const words = wordBoxes(source);
    const line = (n: number) => words.filter((w) => w.yMin === [...new Set(words.map((x) => x.yMin))][n]);

    // the four markups along text lines
    const marks: Array<[string, number]> = [["highlight", 0], ["underline", 1], ["strike", 2], ["squiggly", 3]];
    for (const [id, n] of marks) {
      await chooseTool(page, id);
      const ws = line(n).slice(0, 3);
      await drag(page, sheet, [ws[0]!.xMin, ws[0]!.yMin], [ws[2]!.xMax, ws[2]!.yMax]);
    }
    await until("four marks", async () => /пометок 4/.test(await counts(page)));

    // a stroke with every brush; the second brush's colour typed into the picker's code field
    await chooseTool(page, "draw");
    const brushes = ["Карандаш", "Ручка", "Фломастер", "Маркер"];
    for (const [i, name] of brushes.entries()) {
      await page.locator(".settings-brush", { hasText: name }).click();
      if (i === 1) {
        await page.locator(".swatch.custom").click();
        await page.locator(".cp-hex").fill("#00A050");
        await page.keyboard.press("Escape");
        await until("the picker closed", async () => (await page.locator(".cp-pop").count()) === 0);
      }
      const x = 60 + i * 100;
      await drag(page, sheet, [x, 200], [x + 70, 260], { via: [[x + 20, 240], [x + 45, 215]] });
    }
    await until("four drawings", async () => /рисунков 4/.test(await counts(page)));

    // the four shapes; the ellipse's colour from the RAL Classic fan; the line drawn at 47° with Shift
    await chooseTool(page, "shape");
    const kinds: Array<[string, [number, number], [number, number]]> = [
      ["Линия", [60, 380], [140, 380 - 80 * Math.tan((47 * Math.PI) / 180)]],
      ["Стрелка", [160, 340], [240, 340]],
      ["Прямоугольник", [260, 300], [340, 380]],
      ["Овал", [360, 300], [440, 380]],
    ];
    for (const [name, from, to] of kinds) {
      await page.locator(`.settings-shape[title="${name}"]`).click();
      if (name === "Овал") {
        await page.locator(".swatch.custom").click();
        await page.locator(".cp-fan", { hasText: "RAL Classic" }).click();
        await page.locator(".cp-search").fill("5015");
        await page.locator('.cp-grid .cp-chip[aria-label="RAL 5015"]').click();
        await until("the fan colour", async () => (await page.locator(".cp-name").textContent()) === "RAL 5015");
        await page.mouse.click(5, 5);
      }
      await drag(page, sheet, from, to, { shift: name === "Линия" });
      await waitStatus(page, new RegExp(`^${name}$`));
    }

    // a callout in Russian and a note
    await chooseTool(page, "callout");
    await click(page, sheet, [150, 450]);
    await page.locator(".text-editor textarea").fill("Проверить размер");
    await page.locator(".text-editor button", { hasText: "Добавить" }).click();
    await waitStatus(page, /^Выноска поставлена$/);
    await chooseTool(page, "note");
    await click(page, sheet, [500, 450]);
    await page.locator(".text-editor textarea").fill("Записка к странице");
    await page.locator(".text-editor button", { hasText: "Добавить" }).click();
    await waitStatus(page, /^Записка оставлена$/);

    // a cover over one word
    await chooseTool(page, "cover");
    const kasd = line(5).find((w) => w.word === "kasd")!;
    await drag(page, sheet, [kasd.xMin - 0.5, kasd.yMin - 0.5], [kasd.xMax + 0.5, kasd.yMax + 0.5]);
    await waitStatus(page, /^Замазано/);

    // recolour the line, move the rectangle, widen the callout
    await page.keyboard.press("Escape");
    await click(page, sheet, [100, 380 - 40 * Math.tan((47 * Math.PI) / 180)]);
    await until("the line selected", async () => /Фигура выделено/.test((await page.locator(".settings-bar").textContent()) ?? ""));
    await page.locator('.settings-bar .swatch[aria-label="Синий"]').click();
    await waitStatus(page, /^Цвет изменён$/);
    await drag(page, sheet, [300, 300], [340, 300]);
    await waitStatus(page, /^Рисунок передвинут$/);
    await page.locator(".callout").click();
    const handle = (await page.locator(".callout-size").boundingBox())!;
    await page.mouse.move(handle.x + 5, handle.y + 5);
    await page.mouse.down();
    for (let k = 1; k <= 5; k++) await page.mouse.move(handle.x + 5 + 12 * k, handle.y + 5);
    await page.mouse.up();
    await waitStatus(page, /^Выноска передвинута$/);

    // a stroke cut in two by the eraser, undone and redone
    await click(page, sheet, [500, 700]);
    await chooseTool(page, "draw");
    await page.locator(".settings-brush", { hasText: "Ручка" }).click();
    await drag(page, sheet, [60, 520], [300, 521], { via: [[180, 520.5]] });
    await chooseTool(page, "erase");
    await drag(page, sheet, [180, 505], [180, 535]);
    await waitStatus(page, /^Стёрто$/);
    const lastPaths = () => page.locator(".ink").last().locator("path:not(.ink-hit)").count();
    expect(await lastPaths()).toBe(2);
    await page.keyboard.press("Control+z");
    await waitStatus(page, /^Отменено: стёрто$/);
    expect(await lastPaths()).toBe(1);
    await page.keyboard.press("Control+Shift+z");
    await waitStatus(page, /^Повторено: стёрто$/);
    expect(await lastPaths()).toBe(2);

    const saved = join(app.dir, "saved.pdf");
    shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitStatus(page, /^Сохранено/);
    judgeSaved(saved, app.dir, source);
  });

  it("leaves no Russian in the toolbar, the settings bar and the picker in English, and works there too", async () => {
    app = await openApp();
    const { page, shell } = app;
    await page.evaluate(() => localStorage.setItem("quorvan.lang", "en"));
    await page.reload();
    const sheet = await openAnnotating(app, "Markup", "Choose files");
    const cyrillic = /[\u0400-\u04ff]/;
    const shown = (selector: string) =>
      page.locator(selector).evaluateAll((els) =>
        els
          .flatMap((el) => [el, ...el.querySelectorAll("*")])
          .flatMap((el) => [el.childElementCount === 0 ? el.textContent ?? "" : "", ...["title", "aria-label", "placeholder"].map((k) => el.getAttribute(k) ?? "")])
          .join(" | "),
      );
    const ids = await page.locator(".tools button[data-tool]").evaluateAll((els) => els.map((el) => el.getAttribute("data-tool")!));
    expect(ids).toHaveLength(11);
    expect(await shown(".settings-bar")).not.toMatch(cyrillic);
    for (const id of ids) {
      await chooseTool(page, id);
      expect(await shown(".toolbar"), `toolbar with ${id}`).not.toMatch(cyrillic);
      expect(await shown(".settings-bar"), `settings bar of ${id}`).not.toMatch(cyrillic);
    }
    await chooseTool(page, "shape");
    await page.locator(".swatch.custom").click();
    for (const fan of ["RAL Classic", "RAL Design", "NCS", "Pantone"]) {
      await page.locator(".cp-fan", { hasText: fan }).click();
      expect(await shown(".cp-pop"), `the picker with ${fan}`).not.toMatch(cyrillic);
    }
    await page.locator(".cp-search").fill("no such colour");
    expect(await page.locator(".cp-empty").textContent()).toBe("Nothing found");
    // the R field: pure blue for the arrow
    await page.locator(".cp-hex").fill("#000000");
    const r = page.locator('.cp-nums input[aria-label="B"]');
    await r.fill("255");
    await r.press("Enter");
    await page.keyboard.press("Escape");
    await page.locator('.settings-shape[title="Arrow"]').click();
    await drag(page, sheet, [100, 400], [300, 400]);
    await waitStatus(page, /^Arrow$/);
    await chooseTool(page, "highlight");
    const first = wordBoxes(join(app.dir, FILE))[0]!;
    await drag(page, sheet, [first.xMin, first.yMin], [first.xMax, first.yMax]);
    await waitStatus(page, /^Highlighted$/);
    await chooseTool(page, "callout");
    await click(page, sheet, [100, 500]);
    await page.locator(".text-editor textarea").fill("Check this");
    await page.locator(".text-editor button", { hasText: "Add" }).click();
    await waitStatus(page, /^Callout placed$/);

    const saved = join(app.dir, "saved-en.pdf");
    shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitStatus(page, /^Saved/);
    expect(tool("qpdf", ["--check", saved])).toMatch(/No syntax or stream encoding errors/);
    const annots = annotationsOf(saved);
    const arrow = one(annots, "/Ink", [0, 0, 255]);
    expect(near(arrow.rect[0], 100, 3) && near(arrow.rect[2], 300, 3)).toBe(true);
    one(annots, "/Highlight", YELLOW);
    const callout = one(annots, "/FreeText", RED);
    expect(callout.contents).toBe("Check this");
    expect(formFontNames(saved), "the font the callout's /DA names is in the file").toContain(callout.daFont);
    const { poppler, mupdf } = renderings(saved, app.dir);
    for (const picture of [poppler, mupdf]) expect(colourIn(picture, [195, H - 403, 205, H - 397], [0, 0, 255])).toBe(true);
  });
});

describe("a drag in the colour picker", { timeout: 180_000 }, () => {
  const words = {
    ru: { mode: "Пометки", pick: "Выбрать файлы", shape: "Прямоугольник", changed: /^Цвет изменён$/, undone: /^Отменено: цвет изменён$/, first: /^Отменено: фигура$/, saved: /^Сохранено/ },
    en: { mode: "Markup", pick: "Choose files", shape: "Rectangle", changed: /^Colour changed$/, undone: /^Undone: colour changed$/, first: /^Undone: shape$/, saved: /^Saved/ },
  } as const;

  it.each(["ru", "en"] as const)("recolours the selected shape in one undo step, to the colour at the release (%s)", async (lang) => {
    const w = words[lang];
    app = await openApp({ lang });
    const { page, shell } = app;
    const sheet = await openAnnotating(app, w.mode, w.pick);
    await chooseTool(page, "shape");
    await page.locator(`.settings-shape[title="${w.shape}"]`).click();
    await drag(page, sheet, [260, 300], [340, 380]);
    await waitLine(page, new RegExp(`^${w.shape}$`));
    await page.keyboard.press("Escape");
    await click(page, sheet, [260, 340]);
    await until("the shape selected", async () => (await page.locator(".settings-bar .settings-mark").count()) > 0);

    // twenty moves across the field with the button held, and one release
    await page.locator(".settings-bar .swatch.custom").click();
    const field = (await page.locator(".cp-sv").boundingBox())!;
    await page.mouse.move(field.x + 0.1 * field.width, field.y + 0.1 * field.height);
    await page.mouse.down();
    for (let k = 1; k <= 20; k++) await page.mouse.move(field.x + (0.1 + 0.04 * k) * field.width, field.y + (0.1 + 0.035 * k) * field.height);
    await page.mouse.up();
    await waitLine(page, w.changed);
    const released = (await page.locator(".cp-hex").inputValue()).toLowerCase();
    await page.keyboard.press("Escape");
    await until("the picker closed", async () => (await page.locator(".cp-pop").count()) === 0);

    await page.keyboard.press("Control+z");
    await waitLine(page, w.undone);
    await page.keyboard.press("Control+z");
    await waitLine(page, w.first);
    await page.keyboard.press("Control+Shift+z");
    await page.keyboard.press("Control+Shift+z");
    await waitLine(page, /: (цвет изменён|colour changed)$/);

    const saved = join(app.dir, `dragged-${lang}.pdf`);
    shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitLine(page, w.saved);
    const annots = annotationsOf(saved);
    expect(annots).toHaveLength(1);
    const hex = `#${bytes(annots[0]!.color).map((c) => c.toString(16).padStart(2, "0")).join("")}`;
    expect(hex).toBe(released);
  });
});

describe("a stroke that turns back along its own line", { timeout: 180_000 }, () => {
  it.each(["ru", "en"] as const)("is saved whole, its far end in the /InkList (%s)", async (lang) => {
    app = await openApp({ lang });
    const { page, shell } = app;
    const sheet = await openAnnotating(app, lang === "en" ? "Markup" : "Пометки", lang === "en" ? "Choose files" : "Выбрать файлы");
    await chooseTool(page, "draw");
    // out to x 400 along y 600 and back to x 200
    await drag(page, sheet, [100, 600], [200, 600], { via: [[400, 600]] });
    await until("the drawing", async () => /(рисунков|drawings?) 1|1 drawing/.test(await counts(page)));
    const saved = join(app.dir, `back-${lang}.pdf`);
    shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitLine(page, lang === "en" ? /^Saved/ : /^Сохранено/);
    const inks = inkListsOf(saved);
    expect(inks).toHaveLength(1);
    const xs = inks[0]!.flat().map(([x]) => x);
    expect(Math.min(...xs)).toBeLessThan(110);
    // the turn is smoothed a little, never cut off
    expect(Math.max(...xs), "the far end of the stroke").toBeGreaterThan(350);
  });
});

describe("a page turned with its marks", { timeout: 180_000 }, () => {
  it.each(["ru", "en"] as const)("takes its rectangle along a quarter turn, on screen and in the saved file (%s)", async (lang) => {
    app = await openApp({ lang });
    const { page, shell } = app;
    const sheet = await openAnnotating(app, lang === "en" ? "Markup" : "Пометки", lang === "en" ? "Choose files" : "Выбрать файлы");
    await chooseTool(page, "shape");
    await page.locator(`.settings-shape[title="${lang === "en" ? "Rectangle" : "Прямоугольник"}"]`).click();
    // near the top left corner: x 60..160, 60..120 from the top
    await drag(page, sheet, [60, 60], [160, 120]);
    await waitLine(page, lang === "en" ? /^Rectangle$/ : /^Прямоугольник$/);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
    await page.keyboard.press("]");
    await until("the sheet turned", async () => {
      const box = await sheet.boundingBox();
      return box !== null && box.width > box.height;
    });
    // turned clockwise, the top left corner is at the top right: x 722..782 of 842, 60..160 of 595 from the top
    await until("the rectangle taken along", async () => {
      const s = (await sheet.boundingBox())!;
      const ink = (await page.locator('.page-cell[data-page="1"] .ink path:not(.ink-hit)').first().boundingBox())!;
      const fx = (ink.x + ink.width / 2 - s.x) / s.width;
      const fy = (ink.y + ink.height / 2 - s.y) / s.height;
      return Math.abs(fx - 752 / 842) < 0.03 && Math.abs(fy - 110 / 595) < 0.03;
    });

    const saved = join(app.dir, `turned-${lang}.pdf`);
    shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitLine(page, lang === "en" ? /^Saved/ : /^Сохранено/);
    const { poppler, mupdf } = renderings(saved, app.dir);
    for (const [name, picture] of [["poppler", poppler], ["mupdf", mupdf]] as const) {
      expect(picture.width, name).toBeCloseTo(842, 0);
      // y up from the turned page's foot: 595 − 160 .. 595 − 60
      expect(tintIn(picture, [715, 430, 790, 540], RED), `${name}: the rectangle with the content`).toBe(true);
      expect(tintIn(picture, [80, 505, 230, 555], RED), `${name}: nothing left where the sheet had it`).toBe(false);
    }
  });
});

describe("the text editor near the view's edge", () => {
  it.each([
    { lang: "ru" as const, mode: "Пометки", pick: "Выбрать файлы", left: /^Записка оставлена$/, cancelled: "Записка" },
    { lang: "en" as const, mode: "Markup", pick: "Choose files", left: /^Note left$/, cancelled: "Note" },
  ])("opens inside the view with its buttons in sight, Ctrl+Enter adds the note and Escape cancels ($lang)", async (w) => {
    app = await openApp({ lang: w.lang });
    const { page } = app;
    const sheet = await openAnnotating(app, w.mode, w.pick);
    const view = (await page.locator(".page-scroll").first().boundingBox())!;
    // zoomed in until the sheet runs past the view's right and bottom edges
    await page.locator(".page-scroll").first().click({ position: { x: 5, y: 5 } });
    await until("the sheet wider than the view", async () => {
      const box = (await sheet.boundingBox())!;
      if (box.x + box.width > view.x + view.width && box.y + box.height > view.y + view.height) return true;
      await page.keyboard.press("Control+=");
      return false;
    });
    const paper = (await sheet.boundingBox())!;
    const corner = {
      x: Math.min(paper.x + paper.width, view.x + view.width) - 6,
      y: Math.min(paper.y + paper.height, view.y + view.height) - 6,
    };
    for (const finish of ["Escape", "Control+Enter"]) {
      const noteTool = page.locator('.tools button[data-tool="note"]');
      if ((await noteTool.getAttribute("aria-pressed")) !== "true") await noteTool.click();
      await page.mouse.click(corner.x, corner.y);
      const editor = page.locator(".text-editor");
      await editor.waitFor();
      for (const part of [editor, editor.locator("button").last()]) {
        const box = (await part.boundingBox())!;
        expect(box.x + box.width, "right edge").toBeLessThanOrEqual(view.x + view.width);
        expect(box.y + box.height, "bottom edge").toBeLessThanOrEqual(view.y + view.height);
      }
      await page.keyboard.type("У края");
      await page.keyboard.press(finish);
      await until("the editor closed", async () => (await editor.count()) === 0);
    }
    await waitStatus(page, w.left);
    expect(await page.locator(".annot-note").count()).toBe(1);
    expect(await page.locator(".annot-note").getAttribute("title")).toBe("У края");
  });
});

describe("marks laid over words and marks", { timeout: 180_000 }, () => {
  const words = {
    ru: {
      mode: "Пометки", pick: "Выбрать файлы", underline: "Подчеркнуть", underlined: /^Подчёркнуто$/, rect: "Прямоугольник", blue: "Синий",
      highlighted: /^Выделено маркером$/, save: /^Сохранить$/, saved: /^Сохранено/,
    },
    en: {
      mode: "Markup", pick: "Choose files", underline: "Underline", underlined: /^Underlined$/, rect: "Rectangle", blue: "Blue",
      highlighted: /^Highlighted$/, save: /^Save$/, saved: /^Saved/,
    },
  } as const;

  /** Saves with Ctrl+S, or with the head's button of the text `button` when given. */
  async function save(page: Page, a: App, name: string, saved: RegExp, button?: RegExp): Promise<string> {
    const path = join(a.dir, name);
    a.shell.saveAnswers.push(path);
    if (button) await page.locator("header button", { hasText: button }).click();
    else await page.keyboard.press("Control+s");
    await waitLine(page, saved);
    expect(tool("qpdf", ["--check", path])).toMatch(/No syntax or stream encoding errors/);
    return path;
  }

  /** A thin red band at the word's foot in both readers, and none through its middle. */
  function underlinedInReaders(saved: string, dir: string, word: { xMin: number; xMax: number; yMin: number; yMax: number }) {
    const { poppler, mupdf } = renderings(saved, dir);
    const middle = H - (word.yMin + word.yMax) / 2;
    for (const [name, picture] of [["poppler", poppler], ["mupdf", mupdf]] as const) {
      expect(tintIn(picture, [word.xMin, H - word.yMax - 4, word.xMax, H - word.yMax + 2], RED), `${name}: the line at the foot`).toBe(true);
      expect(colourIn(picture, [word.xMin + 1, middle - 1.5, word.xMax - 1, middle + 1.5], RED), `${name}: nothing through the words`).toBe(false);
    }
  }

  it.each(["ru", "en"] as const)("the page menu's underline is a thin line under the selected word, on screen and in the saved file (%s)", async (lang) => {
    const w = words[lang];
    app = await openApp({ lang });
    const { page } = app;
    await openAnnotating(app, w.mode, w.pick);
    const layer = page.locator('.page-cell[data-page="1"] .text-layer');
    await until("the page's text", async () => (await layer.locator(".text-run").count()) > 0);
    const box = await layer.evaluate((el) => {
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const i = node.textContent!.indexOf("invidunt");
        if (i < 0) continue;
        const range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + "invidunt".length);
        const r = range.getBoundingClientRect();
        return { x: r.x, y: r.y, width: r.width, height: r.height };
      }
      return null;
    });
    expect(box).not.toBeNull();
    await page.mouse.dblclick(box!.x + box!.width / 2, box!.y + box!.height / 2);
    await until("the word selected", async () => (await page.evaluate(() => String(getSelection()).trim())) === "invidunt");
    await page.mouse.click(box!.x + box!.width / 2, box!.y + box!.height / 2, { button: "right" });
    await page.locator(".popup-menu .popup-item", { hasText: w.underline }).click();
    await waitLine(page, w.underlined);
    const drawn = (await page.locator(".annot-underline").boundingBox())!;
    expect(drawn.height, "the line on screen, not a block over the word").toBeLessThan(0.35 * box!.height);
    expect(Math.abs(drawn.y + drawn.height - (box!.y + box!.height)), "at the word's foot").toBeLessThan(2);

    const saved = await save(page, app, `menu-underline-${lang}.pdf`, w.saved);
    const [under] = annotationsOf(saved);
    expect(under!.subtype).toBe("/Underline");
    expect(under!.rect[3] - under!.rect[1], "a band as thin as the tool's").toBeCloseTo(2.2, 0);
    const word = wordBoxes(saved).find((x) => x.word === "invidunt")!;
    expect(near(under!.rect[0], word.xMin, 2) && near(under!.rect[2], word.xMax, 2)).toBe(true);
    underlinedInReaders(saved, app.dir, word);
  });

  it.each(["ru", "en"] as const)("an underline dragged from inside a highlight is made beside it and leaves the highlight where it was (%s)", async (lang) => {
    const w = words[lang];
    app = await openApp({ lang });
    const { page } = app;
    const sheet = await openAnnotating(app, w.mode, w.pick);
    const ws = wordBoxes(app.fixture(FILE)).filter((x, _, all) => x.yMin === all[0]!.yMin).slice(0, 3);
    const [from, to]: Array<[number, number]> = [[ws[0]!.xMin, ws[0]!.yMin], [ws[2]!.xMax, ws[2]!.yMax]];
    await chooseTool(page, "highlight");
    await drag(page, sheet, from, to);
    const highlight = page.locator(".annot-highlight");
    await highlight.waitFor();
    const before = (await highlight.boundingBox())!;
    await chooseTool(page, "underline");
    await drag(page, sheet, [from[0] + 4, from[1] + 2], to);
    await waitLine(page, w.underlined);
    expect(await page.locator(".annot-underline").count()).toBe(1);
    expect(await highlight.boundingBox(), "the highlight did not move").toEqual(before);

    const saved = await save(page, app, `over-highlight-${lang}.pdf`, w.saved);
    const annots = annotationsOf(saved);
    expect(annots.map((a) => a.subtype).sort()).toEqual(["/Highlight", "/Underline"]);
    const lit = annots.find((a) => a.subtype === "/Highlight")!;
    expect(near(lit.rect[0], ws[0]!.xMin) && near(lit.rect[3], H - ws[0]!.yMin), "the highlight where it was drawn").toBe(true);
    underlinedInReaders(saved, app.dir, { xMin: ws[0]!.xMin + 6, xMax: ws[2]!.xMax, yMin: ws[0]!.yMin, yMax: ws[0]!.yMax });
  });

  it.each(["ru", "en"] as const)("a shape tool chosen after a callout speaks of the shape: its colour goes to the new shape, the callout keeps its own (%s)", async (lang) => {
    const w = words[lang];
    app = await openApp({ lang });
    const { page } = app;
    const sheet = await openAnnotating(app, w.mode, w.pick);
    await chooseTool(page, "callout");
    await click(page, sheet, [150, 450]);
    await page.locator(".text-editor textarea").fill("Callout");
    await page.keyboard.press("Control+Enter");
    await until("the callout", async () => (await page.locator(".callout").count()) === 1);
    // the placed callout is selected, the callout tool put down
    await until("the callout selected", async () => (await page.locator(".settings-bar .settings-mark").count()) === 1);

    await chooseTool(page, "shape");
    expect(await page.locator(".settings-bar .settings-mark").count(), "no callout shown as selected").toBe(0);
    await page.locator(`.settings-shape[title="${w.rect}"]`).click();
    await page.locator(`.settings-bar .swatch[aria-label="${w.blue}"]`).click();
    // a press on the callout with the shape tool starts a shape there
    const callout = (await page.locator(".callout").boundingBox())!;
    const paper = (await sheet.boundingBox())!;
    const [x0, y0] = [((callout.x + 5 - paper.x) / paper.width) * W, ((callout.y + 5 - paper.y) / paper.height) * H];
    await drag(page, sheet, [x0, y0], [x0 + 90, y0 + 60]);
    await waitLine(page, new RegExp(`^${w.rect}$`));
    await page.keyboard.press("Escape");
    expect(await page.locator(".settings-bar .settings-mark").count(), "Escape leaves nothing selected").toBe(0);

    const saved = await save(page, app, `callout-then-shape-${lang}.pdf`, w.saved);
    const annots = annotationsOf(saved);
    one(annots, "/FreeText", RED);
    const shape = one(annots, "/Ink", BLUE);
    expect(near(shape.rect[0], x0, 4) && near(H - shape.rect[3], y0, 4), "the shape from the press on the callout").toBe(true);
    const { poppler, mupdf } = renderings(saved, app.dir);
    for (const picture of [poppler, mupdf]) expect(colourIn(picture, [shape.rect[0], shape.rect[1] + 10, shape.rect[0] + 3, shape.rect[3] - 10], BLUE)).toBe(true);
  });

  it.each([
    { lang: "ru" as const, by: "the save button" },
    { lang: "en" as const, by: "Ctrl+S" },
  ])("a highlight dragged over words leaves them readable in the saved file, saved with $by: dark on its colour and in the text of both readers ($lang)", async ({ lang, by }) => {
    const w = words[lang];
    app = await openApp({ lang });
    const { page } = app;
    const sheet = await openAnnotating(app, w.mode, w.pick);
    const source = join(app.dir, FILE);
    // three words of the page's third line, from the top left of the first to the foot of the last
    const ws = wordBoxes(source).filter((x, _, all) => x.yMin === [...new Set(all.map((b) => b.yMin))][2]).slice(0, 3);
    await chooseTool(page, "highlight");
    await drag(page, sheet, [ws[0]!.xMin, ws[0]!.yMin], [ws[2]!.xMax, ws[2]!.yMax]);
    await waitLine(page, w.highlighted);

    const saved = await save(page, app, `highlight-${lang}.pdf`, w.saved, by === "Ctrl+S" ? undefined : w.save);
    const lit = one(annotationsOf(saved), "/Highlight", YELLOW);
    expect(near(lit.rect[0], ws[0]!.xMin) && near(lit.rect[2], ws[2]!.xMax), "the highlight over the words").toBe(true);
    // the same page drawn by each reader without the highlight and with it, inside the highlight's box
    const before = renderings(source, app.dir);
    const after = renderings(saved, app.dir);
    const inside = [lit.rect[0] + 0.5, lit.rect[1] + 0.5, lit.rect[2] - 0.5, lit.rect[3] - 0.5];
    for (const reader of ["poppler", "mupdf"] as const) {
      const seen = underMark(before[reader], after[reader], inside, YELLOW);
      expect(seen.ink, `${reader}: the words' ink under the highlight`).toBeGreaterThan(300);
      expect(seen.inkKept / seen.ink, `${reader}: the words as dark as before`).toBeGreaterThan(0.95);
      expect(seen.paperTinted / seen.paper, `${reader}: the highlight's colour around them`).toBeGreaterThan(0.9);
    }
    const covered = ws.map((x) => x.word).join(" ");
    const oneLine = (text: string) => text.replace(/\s+/g, " ");
    expect(oneLine(pdfText(saved)), "poppler's text").toContain(covered);
    expect(oneLine(tool("mutool", ["draw", "-q", "-F", "txt", saved, "1"])), "mupdf's text").toContain(covered);
  });
});
