// Signatures and stamps as a user makes them: the pad, loaded pictures, placing, turning, scaling, moving, a
// text stamp, the watermark over appended pages, and the saved signatures after a restart. The saved files
// are judged by qpdf, pdfimages and the pixels of pdftoppm's and mutool's renderings.

import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, extname, join } from "node:path";
import type { Locator, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { App } from "./harness";
import { openApp, pageCount, repoDir, tool } from "./harness";
import { startBrowserTests, until } from "./steps";

const homes: string[] = [];

startBrowserTests({ beforeAll, afterAll, afterEach });
afterAll(() => {
  for (const home of homes) rmSync(home, { recursive: true, force: true });
});

const statusOf = async (page: Page) => {
  const bar = page.locator(".tab-panel:not([hidden]) .statusbar, .statusbar").first();
  return (await bar.textContent()) ?? "";
};
const waitStatus = (page: Page, pattern: RegExp, timeout = 20_000) =>
  until(`status ${pattern}`, async () => pattern.test(await statusOf(page)), timeout);

const pictures = (name: string) => join(repoDir, "tests/fixtures/pictures", name);

async function start(options: { home?: string; doc?: string; lang?: "en" } = {}): Promise<App> {
  const app = await openApp({ ...(options.home ? { home: options.home } : {}), ...(options.lang ? { lang: options.lang } : {}) });
  if (options.doc) {
    app.shell.openAnswers.push([app.fixture(options.doc)]);
    await app.page.locator(".start button", { hasText: options.lang === "en" ? "Choose files" : "Выбрать файлы" }).click();
    await app.page.locator('.page-cell[data-page="1"] .page-paper').waitFor();
  }
  return app;
}

async function sheet(page: Page, number: number): Promise<Locator> {
  const field = page.locator(".page-input").first();
  await field.fill(String(number));
  await field.press("Enter");
  const s = page.locator(`.page-cell[data-page="${number}"] .page-paper`);
  await s.waitFor();
  await s.scrollIntoViewIfNeeded();
  return s;
}

async function clickSheet(page: Page, number: number, fx: number, fy: number): Promise<void> {
  const s = await sheet(page, number);
  const box = (await s.boundingBox())!;
  await page.mouse.click(box.x + fx * box.width, box.y + fy * box.height);
}

/** A stamp's centre in fractions of its sheet, top-left origin, as the page column shows it. */
async function stampCentre(page: Page, number: number, stamp: Locator) {
  const s = (await (await sheet(page, number)).boundingBox())!;
  const b = (await stamp.boundingBox())!;
  return { x: (b.x + b.width / 2 - s.x) / s.width, y: (b.y + b.height / 2 - s.y) / s.height };
}

async function openPanel(page: Page, label = "Библиотека подписей"): Promise<Locator> {
  await page.locator("button.sig-open").click();
  const panel = page.locator(`[role="dialog"][aria-label="${label}"]`);
  await panel.waitFor();
  return panel;
}

function savedSignatureFiles(dataDir: string): string[] {
  const found: string[] = [];
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (/signatures$/.test(dir) && name.endsWith(".json")) found.push(path);
    }
  };
  walk(dataDir);
  return found;
}

// ---- judges of the saved file

/** Images per page (1-based) as pdfimages lists them, without their soft masks, and the number of masks. */
function imagesByPage(path: string): { images: Map<number, number>; masks: number } {
  const images = new Map<number, number>();
  let masks = 0;
  for (const line of tool("pdfimages", ["-list", path]).split("\n").slice(2)) {
    const cols = line.trim().split(/\s+/);
    if (cols.length < 3) continue;
    if (cols[2] === "smask") masks++;
    else images.set(Number(cols[0]), (images.get(Number(cols[0])) ?? 0) + 1);
  }
  return { images, masks };
}

interface Gray {
  width: number;
  height: number;
  pixels: Uint8Array;
}

function readPgm(path: string): Gray {
  const bytes = readFileSync(path);
  const fields: string[] = [];
  let at = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(bytes[at]!))) at++;
    if (bytes[at] === 0x23) {
      while (bytes[at] !== 0x0a) at++;
      continue;
    }
    let word = "";
    while (!/\s/.test(String.fromCharCode(bytes[at]!))) word += String.fromCharCode(bytes[at++]!);
    fields.push(word);
  }
  at++;
  const [, w, h] = fields;
  return { width: Number(w), height: Number(h), pixels: bytes.subarray(at) };
}

/** Grey renderings of one page by pdftoppm and by mutool, at 72 dpi. */
function renders(pdf: string, number: number, dir: string): Gray[] {
  const stem = join(dir, `p${number}-${Math.random().toString(36).slice(2)}`);
  tool("pdftoppm", ["-gray", "-r", "72", "-f", String(number), "-l", String(number), "-singlefile", pdf, stem]);
  tool("mutool", ["draw", "-q", "-r", "72", "-c", "gray", "-o", `${stem}-mu.pgm`, pdf, String(number)]);
  return [readPgm(`${stem}.pgm`), readPgm(`${stem}-mu.pgm`)];
}

/** Pixels darker than `below` in a square of side 2r + 1 about a point given in fractions of the page. */
function inkAt(image: Gray, fx: number, fy: number, r = 3, below = 160): number {
  const cx = Math.round(fx * image.width);
  const cy = Math.round(fy * image.height);
  let dark = 0;
  for (let y = cy - r; y <= cy + r; y++) {
    for (let x = cx - r; x <= cx + r; x++) {
      if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
      if (image.pixels[y * image.width + x]! < below) dark++;
    }
  }
  return dark;
}

// ---- the tests

describe("signatures drawn on the pad", () => {
  it("are saved to the library, placed on two pages, turned, scaled, moved, undone and redone, and saved", async () => {
    const app = await start({ doc: "text-libreoffice-1page-truetype.pdf" });
    const { page } = app;
    // A second page to sign: the document appended to itself.
    await page.locator('.modes [role="tab"]', { hasText: "Страницы" }).click();
    app.shell.openAnswers.push([app.fixture("text-libreoffice-1page-truetype.pdf", "again.pdf")]);
    await page.locator(".toolbar button", { hasText: "Добавить файл" }).click();
    await until("two pages", async () => /2 стр/.test(await statusOf(page)));
    await page.locator('.modes [role="tab"]', { hasText: "Пометки" }).click();

    // One straight stroke corner to corner: the picture's centre lies on the ink.
    const panel = await openPanel(page);
    await panel.locator("button", { hasText: "Нарисовать подпись" }).click();
    const pad = (await panel.locator(".sig-pad-sheet canvas").boundingBox())!;
    await page.mouse.move(pad.x + 0.1 * pad.width, pad.y + 0.3 * pad.height);
    await page.mouse.down();
    for (let k = 1; k <= 12; k++) {
      await page.mouse.move(pad.x + (0.1 + 0.06 * k) * pad.width, pad.y + (0.3 + 0.03 * k) * pad.height);
    }
    await page.mouse.up();
    await panel.locator("button", { hasText: "Готово" }).click();
    await until("the panel closed with a waiting signature", async () => {
      const error = page.locator(".sig-error");
      if ((await error.count()) > 0) throw new Error(`the panel says: ${await error.textContent()}`);
      return (await page.locator(".sig-panel").count()) === 0;
    }, 60_000);
    expect(savedSignatureFiles(app.dataDir)).toHaveLength(1);

    await clickSheet(page, 1, 0.3, 0.3);
    await waitStatus(page, /Подпись поставлена/);
    const chooser = await openPanel(page);
    await chooser.locator(".sig-choose").first().click();
    await clickSheet(page, 2, 0.5, 0.5);
    await waitStatus(page, /Подпись поставлена/);
    const second = page.locator('.page-cell[data-page="2"] .stamp');
    await expect.poll(() => second.count()).toBe(1);
    const placedAt = await stampCentre(page, 2, second);

    // Turned by the handle with Shift: a pull 50° right of straight up snaps to 45°.
    const handle = second.locator(".stamp-rotate");
    const hb = (await handle.boundingBox())!;
    const sb = (await second.boundingBox())!;
    const centre = { x: sb.x + sb.width / 2, y: sb.y + sb.height / 2 };
    const reach = Math.hypot(hb.x + hb.width / 2 - centre.x, hb.y + hb.height / 2 - centre.y);
    await page.mouse.move(hb.x + hb.width / 2, hb.y + hb.height / 2);
    await page.mouse.down();
    await page.keyboard.down("Shift");
    const turnTo = (deg: number) => {
      const a = (deg * Math.PI) / 180;
      return page.mouse.move(centre.x + reach * Math.sin(a), centre.y - reach * Math.cos(a));
    };
    for (const deg of [10, 30, 50]) await turnTo(deg);
    await page.mouse.up();
    await page.keyboard.up("Shift");
    await waitStatus(page, /Штамп повёрнут/);
    expect(await second.locator(".stamp-rotate").getAttribute("aria-valuenow")).toBe("45");

    // Wider by the corner handle, then dragged down and right.
    const turned = (await second.boundingBox())!;
    const corner = (await second.locator(".stamp-handle").boundingBox())!;
    await page.mouse.move(corner.x + corner.width / 2, corner.y + corner.height / 2);
    await page.mouse.down();
    await page.mouse.move(corner.x + 20, corner.y + corner.height / 2, { steps: 4 });
    await page.mouse.up();
    const wide = (await second.boundingBox())!;
    expect(wide.width).toBeGreaterThan(turned.width + 5);
    const resizedAt = await stampCentre(page, 2, second);
    await page.mouse.move(wide.x + wide.width / 2, wide.y + wide.height / 2);
    await page.mouse.down();
    await page.mouse.move(wide.x + wide.width / 2 + 60, wide.y + wide.height / 2 + 140, { steps: 6 });
    await page.mouse.up();
    await waitStatus(page, /Штамп передвинут/);
    const movedAt = await stampCentre(page, 2, second);
    expect(movedAt.y - placedAt.y).toBeGreaterThan(0.1);

    await page.keyboard.press("Control+z");
    await waitStatus(page, /Отменено: штамп передвинут/);
    const undone = await stampCentre(page, 2, second);
    expect(undone.x).toBeCloseTo(resizedAt.x, 3);
    expect(undone.y).toBeCloseTo(resizedAt.y, 3);
    await page.keyboard.press("Control+Shift+z");
    await waitStatus(page, /Повторено: штамп передвинут/);
    const finalAt = await stampCentre(page, 2, second);
    expect(finalAt.x).toBeCloseTo(movedAt.x, 3);
    expect(finalAt.y).toBeCloseTo(movedAt.y, 3);
    const firstAt = await stampCentre(page, 1, page.locator('.page-cell[data-page="1"] .stamp'));

    // Copied from page 2 and pasted onto page 1 at the same place.
    await sheet(page, 2);
    await second.click();
    await page.keyboard.press("Control+c");
    await waitStatus(page, /Подпись скопирована/);
    await sheet(page, 1);
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press("Control+v");
    await waitStatus(page, /Подпись вставлена/);
    await expect.poll(() => page.locator('.page-cell[data-page="1"] .stamp').count()).toBe(2);

    // The settings bar turns the pasted stamp: a quarter right, an entered 270°, then straight.
    const pasted = page.locator('.page-cell[data-page="1"] .stamp.selected .stamp-rotate');
    await page.locator('button[aria-label="Повернуть на четверть вправо"]').click();
    await waitStatus(page, /Штамп повёрнут/);
    expect(await pasted.getAttribute("aria-valuenow")).toBe("135");
    const angle = page.locator(".settings-angle-field");
    await angle.fill("270");
    await angle.press("Enter");
    await until("−90°", async () => (await pasted.getAttribute("aria-valuenow")) === "-90");
    await page.locator("button", { hasText: "Прямо" }).click();
    await until("straight", async () => (await pasted.getAttribute("aria-valuenow")) === "0");
    // A point of the stroke a quarter of the diagonal from the centre, turned 45° clockwise, and where it
    // would lie unturned: in sheet fractions.
    const paper = (await (await sheet(page, 2)).boundingBox())!;
    const [bw, bh] = await second.evaluate((e) => [(e as HTMLElement).offsetWidth, (e as HTMLElement).offsetHeight]);
    const off = { x: 0.25 * bw!, y: 0.25 * bh! };
    const c45 = Math.SQRT1_2;
    const turnedPoint = {
      x: finalAt.x + (off.x * c45 - off.y * c45) / paper.width,
      y: finalAt.y + (off.x * c45 + off.y * c45) / paper.height,
    };
    const unturnedPoint = { x: finalAt.x + off.x / paper.width, y: finalAt.y + off.y / paper.height };

    const saved = join(app.dir, "signed.pdf");
    app.shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitStatus(page, /Сохранено/);

    expect(tool("qpdf", ["--check", saved])).toMatch(/No syntax or stream encoding errors/);
    const { images } = imagesByPage(saved);
    expect(images.get(1)).toBeGreaterThanOrEqual(2);
    expect(images.get(2)).toBeGreaterThanOrEqual(1);
    const source = app.fixture("text-libreoffice-1page-truetype.pdf", "source.pdf");
    const [before] = renders(source, 1, app.dir);
    for (const [n, at] of [[1, firstAt], [1, finalAt], [2, finalAt]] as const) {
      for (const image of renders(saved, n, app.dir)) {
        expect(inkAt(image, at.x, at.y), `ink of the stamp on page ${n}`).toBeGreaterThan(inkAt(before!, at.x, at.y) + 3);
      }
    }
    // Nothing is left where the stamp stood before it was moved; the stroke lies along its turned diagonal.
    for (const image of renders(saved, 2, app.dir)) {
      expect(inkAt(image, placedAt.x, placedAt.y, 2)).toBeLessThanOrEqual(inkAt(before!, placedAt.x, placedAt.y, 2));
      expect(inkAt(image, turnedPoint.x, turnedPoint.y), "ink along the turned stroke").toBeGreaterThan(
        inkAt(before!, turnedPoint.x, turnedPoint.y) + 3,
      );
      expect(inkAt(image, unturnedPoint.x, unturnedPoint.y, 2)).toBeLessThanOrEqual(inkAt(before!, unturnedPoint.x, unturnedPoint.y, 2));
    }
  }, 300_000);
});

describe("loaded pictures, text stamps and the watermark", () => {
  it("places a transparent PNG and a photo's cut-out, a Cyrillic text, a watermark over appended pages, and keeps the library over a restart", async () => {
    const home = mkdtempSync(join(tmpdir(), "quorvan-e2e-home-"));
    homes.push(home);
    const app = await start({ home, doc: "text-libreoffice-1page-truetype.pdf" });
    const { page } = app;
    await page.locator('.modes [role="tab"]', { hasText: "Пометки" }).click();

    const spots: Array<{ x: number; y: number }> = [];
    for (const [file, fx, fy] of [["signature-transparent.png", 0.3, 0.75], ["signature-photo.jpg", 0.7, 0.88]] as const) {
      const panel = await openPanel(page);
      await panel.locator('input[type="file"]').setInputFiles(pictures(file));
      await until("the picture waiting", async () => (await page.locator(".sig-panel").count()) === 0, 60_000);
      await clickSheet(page, 1, fx, fy);
      await waitStatus(page, /Подпись поставлена/);
      spots.push({ x: fx, y: fy });
    }
    const library = await openPanel(page);
    const shapes = await library.locator(".sig-thumb").evaluateAll((list) => list.map((c) => `${(c as HTMLCanvasElement).width}x${(c as HTMLCanvasElement).height}`));
    expect(shapes).toHaveLength(2);
    await library.locator(".sig-choose").first().click();

    // Each picture kept under its own type: the PNG as .png, the photo as .jpg.
    const kept = savedSignatureFiles(app.dataDir).map((meta) => meta.replace(/\.json$/, ""));
    const keptTypes = readdirSync(dirname(kept[0]!))
      .filter((name) => !name.endsWith(".json"))
      .map((name) => extname(name))
      .sort();
    expect(keptTypes).toEqual([".jpg", ".png"]);

    // A text stamp in Cyrillic from the annotate strip's text tool, then rewritten by a double click.
    await page.locator('.toolbar button[data-tool="text"]').click();
    await clickSheet(page, 1, 0.1, 0.1);
    const editor = page.locator('.page-cell[data-page="1"] .text-editor');
    await editor.locator("textarea").fill("Проверено");
    await editor.locator("button", { hasText: "Добавить" }).click();
    await waitStatus(page, /Текст добавлен/);
    const textStamp = page.locator('.page-cell[data-page="1"] .stamp[title]');
    await expect.poll(() => textStamp.count()).toBe(1);
    const firstText = (await textStamp.boundingBox())!;
    await textStamp.dblclick();
    await editor.locator("textarea").fill("Проверено: Иванов");
    await editor.locator("button", { hasText: "Переписать" }).click();
    await waitStatus(page, /Надпись переписана/);
    await expect.poll(() => textStamp.count()).toBe(1);
    await until("the longer text drawn", async () => ((await textStamp.boundingBox())?.width ?? 0) > firstText.width + 10);
    const rewritten = (await textStamp.boundingBox())!;
    // Rewriting keeps the stamp's place: its bottom-left corner stays.
    expect(rewritten.x).toBeCloseTo(firstText.x, 0);
    expect(rewritten.y + rewritten.height).toBeCloseTo(firstText.y + firstText.height, 0);
    const textAt = await stampCentre(page, 1, textStamp);

    // The watermark, then another document appended: its pages carry it too.
    await page.locator('.modes [role="tab"]', { hasText: "Страницы" }).click();
    await page.locator(".toolbar button", { hasText: "Водяной знак" }).click();
    const dialog = page.locator('[role="dialog"][aria-label="Водяной знак"]');
    // The watermark's picture is large: the page is busy drawing and sending it right after the click.
    await dialog.locator("button", { hasText: "Поставить" }).click({ noWaitAfter: true });
    await waitStatus(page, /Водяной знак поставлен/, 90_000);
    app.shell.openAnswers.push([app.fixture("text-latex-4pages.pdf")]);
    await page.locator(".toolbar button", { hasText: "Добавить файл" }).click();
    await until("five pages", async () => /5 стр/.test(await statusOf(page)));

    const saved = join(app.dir, "stamped.pdf");
    app.shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitStatus(page, /Сохранено/);
    expect(pageCount(saved)).toBe(5);
    expect(tool("qpdf", ["--check", saved])).toMatch(/No syntax or stream encoding errors/);
    const { images, masks } = imagesByPage(saved);
    // page 1: the two signatures, the text and the watermark; every appended page: the watermark
    expect(images.get(1)).toBeGreaterThanOrEqual(4);
    for (const n of [2, 3, 4, 5]) expect(images.get(n), `images on page ${n}`).toBeGreaterThanOrEqual(1);
    // every stamp picture lies over the page through its transparency, the photo's cut-out too
    expect(masks).toBeGreaterThanOrEqual(8);

    const source = app.fixture("text-libreoffice-1page-truetype.pdf", "source.pdf");
    const latex = app.fixture("text-latex-4pages.pdf", "latex.pdf");
    const [before] = renders(source, 1, app.dir);
    for (const image of renders(saved, 1, app.dir)) {
      for (const at of [...spots, textAt]) expect(inkAt(image, at.x, at.y, 4)).toBeGreaterThan(inkAt(before!, at.x, at.y, 4));
    }
    // The watermark's light grey across the middle of every page, appended ones included.
    const grey = (image: { width: number; height: number; pixels: Uint8Array }) => {
      let n = 0;
      for (let y = Math.round(image.height * 0.35); y < image.height * 0.65; y++) {
        for (let x = Math.round(image.width * 0.2); x < image.width * 0.8; x++) {
          const v = image.pixels[y * image.width + x]!;
          if (v > 190 && v < 240) n++;
        }
      }
      return n;
    };
    for (const n of [1, 2, 3, 4, 5]) {
      const [original] = n === 1 ? [before!] : renders(latex, n - 1, app.dir);
      for (const image of renders(saved, n, app.dir)) {
        expect(grey(image), `watermark on page ${n}`).toBeGreaterThan(grey(original!) + 200);
      }
    }

    // A second runner and page over the same data folder, in English: the library again, in the same order.
    await app.close();
    const again = await start({ home, doc: "text-libreoffice-1page-truetype.pdf", lang: "en" });
    await again.page.locator('.modes [role="tab"]', { hasText: "Markup" }).click();
    expect(await again.page.locator("button.sig-open").textContent()).toBe("Signatures");
    const reopened = await openPanel(again.page, "Signature library");
    await expect.poll(() => reopened.locator(".sig-hint").allTextContents()).toContain("Choose a signature and click the page to place it.");
    await until("the saved signatures", async () => (await reopened.locator(".sig-thumb").count()) === 2);
    const shapesAgain = await reopened
      .locator(".sig-thumb")
      .evaluateAll((list) => list.map((c) => `${(c as HTMLCanvasElement).width}x${(c as HTMLCanvasElement).height}`));
    expect(shapesAgain).toEqual(shapes);
  }, 300_000);
});

describe("a signature forgotten in the library", () => {
  const words = {
    ru: { markup: "Пометки", panel: "Библиотека подписей", placed: /Подпись поставлена/, undone: /Отменено/, saved: /Сохранено/, counted: /подпис/ },
    en: { markup: "Markup", panel: "Signature library", placed: /Signature placed/, undone: /Undone/, saved: /Saved/, counted: /signature/ },
  } as const;

  it.each(["ru", "en"] as const)("comes back by no undo and blocks no save (%s)", async (lang) => {
    const w = words[lang];
    const app = await start({ doc: "text-libreoffice-1page-truetype.pdf", ...(lang === "en" ? { lang } : {}) });
    const { page } = app;
    await page.locator('.modes [role="tab"]', { hasText: w.markup }).click();
    const panel = await openPanel(page, w.panel);
    await panel.locator('input[type="file"]').setInputFiles(pictures("signature-transparent.png"));
    await until("the picture waiting", async () => (await page.locator(".sig-panel").count()) === 0, 60_000);
    await clickSheet(page, 1, 0.3, 0.3);
    await waitStatus(page, w.placed);
    const stamps = page.locator('.page-cell[data-page="1"] .stamp');
    await expect.poll(() => stamps.count()).toBe(1);

    // another change after it: a stroke with the pen
    await page.locator('.tools button[data-tool="draw"]').click();
    const box = (await (await sheet(page, 1)).boundingBox())!;
    await page.mouse.move(box.x + 0.6 * box.width, box.y + 0.6 * box.height);
    await page.mouse.down();
    await page.mouse.move(box.x + 0.8 * box.width, box.y + 0.7 * box.height, { steps: 8 });
    await page.mouse.up();
    await expect.poll(() => page.locator('.page-cell[data-page="1"] .ink').count()).toBeGreaterThan(0);

    const library = await openPanel(page, w.panel);
    await library.locator(".sig-remove").click();
    await until("the library empty", async () => (await library.locator(".sig-thumb").count()) === 0);
    await page.mouse.click(4, 896);
    await until("the panel closed", async () => (await page.locator(".sig-panel").count()) === 0);
    await expect.poll(() => stamps.count()).toBe(0);

    await page.keyboard.press("Control+z");
    await waitStatus(page, w.undone);
    expect(await stamps.count()).toBe(0);
    expect(await page.locator(".statusbar .counts").textContent()).not.toMatch(w.counted);

    const saved = join(app.dir, "forgotten.pdf");
    app.shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitStatus(page, w.saved);
    expect(tool("qpdf", ["--check", saved])).toMatch(/No syntax or stream encoding errors/);
    expect(imagesByPage(saved).images.get(1) ?? 0).toBe(0);
  }, 180_000);
});

/** The lowest contrast ratio among the texts inside `root`, each against the first opaque background behind it. */
async function lowestContrast(root: Locator): Promise<{ ratio: number; text: string }> {
  return root.evaluate((el) => {
    const rgb = (c: string) => (c.match(/[\d.]+/g) ?? []).map(Number);
    const lum = ([r, g, b]: number[]) => {
      const f = (v: number) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
      return 0.2126 * f(r!) + 0.7152 * f(g!) + 0.0722 * f(b!);
    };
    let worst = { ratio: Infinity, text: "" };
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.textContent!.trim();
      if (!text) continue;
      const holder = node.parentElement!;
      let back: Element | null = holder;
      let bg = [255, 255, 255];
      for (; back; back = back.parentElement) {
        const c = rgb(getComputedStyle(back).backgroundColor);
        if (c.length === 3 || (c.length === 4 && c[3]! > 0.9)) {
          bg = c.slice(0, 3);
          break;
        }
      }
      const fg = rgb(getComputedStyle(holder).color).slice(0, 3);
      const [a, b] = [lum(fg), lum(bg)].sort((x, y) => y - x);
      const ratio = (a! + 0.05) / (b! + 0.05);
      if (ratio < worst.ratio) worst = { ratio, text };
    }
    return worst;
  });
}

describe("the watermark dialog and the signature panel at the window's first size", () => {
  it.each([
    { lang: undefined, pages: "Страницы", mark: "Водяной знак", markup: "Пометки", library: "Библиотека подписей", ready: "Копия" },
    { lang: "en" as const, pages: "Pages", mark: "Watermark", markup: "Markup", library: "Signature library", ready: "Copy" },
  ])("show the whole composer bar, readable texts in the default and the dark theme, and the ready text in the interface's language ($lang)", async (w) => {
    const app = await start({ doc: "text-libreoffice-1page-truetype.pdf", ...(w.lang ? { lang: w.lang } : {}) });
    const { page } = app;
    // the window opens at 1240 × 860 the first time
    await page.setViewportSize({ width: 1240, height: 860 });
    await page.locator('.modes [role="tab"]', { hasText: w.pages }).click();
    const button = page.locator(".toolbar button", { hasText: w.mark });
    const whole = await button.evaluate((b) => {
      const box = b.getBoundingClientRect();
      const row = b.closest(".tools")!.getBoundingClientRect();
      return box.right <= row.right + 0.5 && box.bottom <= row.bottom + 0.5 && box.right <= window.innerWidth;
    });
    expect(whole, "the watermark button is whole").toBe(true);

    for (const theme of ["system", "dark"]) {
      await page.evaluate((t) => (t === "dark" ? document.documentElement.setAttribute("data-theme", "dark") : document.documentElement.removeAttribute("data-theme")), theme);
      await page.locator('.modes [role="tab"]', { hasText: w.pages }).click();
      await page.locator(".toolbar button", { hasText: w.mark }).click();
      const dialog = page.locator(`[role="dialog"][aria-label="${w.mark}"]`);
      await dialog.waitFor();
      expect(await dialog.locator('input[type="text"]').inputValue()).toBe(w.ready);
      const inDialog = await lowestContrast(dialog);
      expect(inDialog.ratio, `${theme}: "${inDialog.text}" in the watermark dialog`).toBeGreaterThanOrEqual(4.5);
      await dialog.locator(".settings-head button").click();
      await until("the dialog closed", async () => (await dialog.count()) === 0);

      await page.locator('.modes [role="tab"]', { hasText: w.markup }).click();
      const panel = await openPanel(page, w.library);
      // the picture is picked through the panel's own button, not the browser's input
      expect(await panel.locator("label.file-pick").isVisible()).toBe(true);
      expect(await panel.locator('input[type="file"]').isVisible()).toBe(false);
      const inPanel = await lowestContrast(panel);
      expect(inPanel.ratio, `${theme}: "${inPanel.text}" in the signature panel`).toBeGreaterThanOrEqual(4.5);
      await page.keyboard.press("Escape");
      await until("the panel closed", async () => (await panel.count()) === 0);
    }
  });
});
