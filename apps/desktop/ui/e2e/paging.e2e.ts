// Paging through a long file by keys: the pixels of pages left behind are let go as the column moves on (the
// canvases of pages and thumbnails scrolled away, the cached bitmaps beyond the pages mounted and read ahead),
// and the pages still draw, those let go drawn again when paged back to.

import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { App } from "./harness";
import { openApp } from "./harness";
import { shareIn } from "./probes";
import { currentPageNumber, startBrowserTests, textOf, until } from "./steps";

let app: App | null = null;

startBrowserTests({ beforeAll, afterAll, afterEach });

const MANUAL = "large-r-refman-2415p.pdf";
const PAGED = 60;
/** The pixels the whole-page cache may hold of pages neither mounted nor read ahead. */
const SPARE_PIXELS = 2_000_000;

interface Held {
  /** Pixels of the ImageBitmaps made and neither closed nor handed to a canvas. */
  bitmaps: number;
  /** Pixels still held by canvases no longer in the document. */
  detached: number;
  /** The pages mounted, and the largest page bitmap shown. */
  mounted: number;
  pagePixels: number;
}

/**
 * Follows in the page every ImageBitmap made (by createImageBitmap or an offscreen canvas), closed or handed
 * to a bitmap renderer, and every canvas drawn on, so a test can sum what is held.
 */
async function followPixels(page: Page): Promise<void> {
  await page.evaluate(() => {
    const live = new Map<ImageBitmap, number>();
    const drawn = new Set<HTMLCanvasElement>();
    const shown = new Map<HTMLCanvasElement, number>();
    const note = (b: ImageBitmap) => (live.set(b, b.width * b.height), b);
    const make = window.createImageBitmap.bind(window) as (...args: unknown[]) => Promise<ImageBitmap>;
    (window as unknown as { createImageBitmap: unknown }).createImageBitmap = (...args: unknown[]) => make(...args).then(note);
    const transfer = OffscreenCanvas.prototype.transferToImageBitmap;
    OffscreenCanvas.prototype.transferToImageBitmap = function (this: OffscreenCanvas) {
      return note(transfer.call(this));
    };
    const close = ImageBitmap.prototype.close;
    ImageBitmap.prototype.close = function (this: ImageBitmap) {
      live.delete(this);
      close.call(this);
    };
    const take = ImageBitmapRenderingContext.prototype.transferFromImageBitmap;
    ImageBitmapRenderingContext.prototype.transferFromImageBitmap = function (this: ImageBitmapRenderingContext, b: ImageBitmap | null) {
      if (b) live.delete(b);
      shown.set(this.canvas as HTMLCanvasElement, b ? b.width * b.height : 0);
      take.call(this, b);
    };
    const put = CanvasRenderingContext2D.prototype.putImageData as (this: CanvasRenderingContext2D, ...args: unknown[]) => void;
    CanvasRenderingContext2D.prototype.putImageData = function (this: CanvasRenderingContext2D, ...args: unknown[]) {
      drawn.add(this.canvas);
      put.apply(this, args);
    } as typeof CanvasRenderingContext2D.prototype.putImageData;
    (window as unknown as { heldPixels: () => Held }).heldPixels = () => {
      let bitmaps = 0;
      for (const px of live.values()) bitmaps += px;
      let detached = 0;
      for (const [canvas, px] of shown) if (!canvas.isConnected) detached += px;
      for (const canvas of drawn) if (!canvas.isConnected && !shown.has(canvas)) detached += canvas.width * canvas.height;
      // A canvas shown by bitmaps keeps its own size attributes: the bitmap it was given tells the page's.
      let pagePixels = 0;
      for (const [canvas, px] of shown) if (canvas.isConnected && canvas.matches(".page-bitmap")) pagePixels = Math.max(pagePixels, px);
      return { bitmaps, detached, mounted: document.querySelectorAll(".page-cell").length, pagePixels };
    };
  });
}

const heldPixels = (page: Page) => page.evaluate(() => (window as unknown as { heldPixels: () => Held }).heldPixels());

describe("paging through a long file", () => {
  it.each([
    { lang: "ru" as const, choose: "Выбрать файлы", fitted: "Страница" },
    { lang: "en" as const, choose: "Choose files", fitted: "Fit page" },
  ])("lets go of the pixels of pages left behind and draws the pages paged back to ($lang)", async ({ lang, choose, fitted }) => {
    app = await openApp({ lang });
    const { page } = app;
    await followPixels(page);
    app.shell.openAnswers.push([app.fixture(MANUAL)]);
    await page.locator(".start button", { hasText: choose }).click();
    const whole = (n: number) =>
      until(`page ${n} whole`, async () => (await page.locator(`.page-cell[data-page="${n}"] .page-paper:not(.busy)`).count()) === 1, 60_000);
    await whole(1);
    expect(await textOf(page.locator(".status-zoom").first())).toBe(fitted);
    await until("thumbnails shown", async () => (await page.locator(".sidebar .sidebar-item canvas").count()) > 0);
    const renders = (command: string, index: number) =>
      app!.requests.filter((r) => r.command === command && (r.args as { index: number }).index === index).length;

    await page.locator(".page-scroll").first().click({ position: { x: 5, y: 5 } });
    const samples: Array<Held & { at: number }> = [];
    for (let n = 2; n <= PAGED + 1; n++) {
      await page.keyboard.press("PageDown");
      await until(`page ${n} current`, async () => (await currentPageNumber(page)) === n);
      await whole(n);
      // Now and then a rest, as a reader reads: the thumbnails around the page are drawn.
      if (n % 5 === 0) await until(`the thumbnails around page ${n}`, async () => (await page.locator(".sidebar-item .sidebar-pending").count()) === 0, 30_000);
      if (n % 15 === 0) samples.push({ at: n, ...(await heldPixels(page)) });
    }
    // Pages and thumbnails scrolled away hold nothing; the bitmaps held are the mounted pages', the one read
    // ahead and the spare ones of pages just left, not those of every page seen.
    expect(samples.length).toBeGreaterThan(2);
    for (const s of samples) {
      expect(s.detached, `at page ${s.at}`).toBe(0);
      expect(s.pagePixels, `at page ${s.at}`).toBeGreaterThan(100_000);
      expect(s.bitmaps, `at page ${s.at}`).toBeLessThanOrEqual((s.mounted + 1) * s.pagePixels + SPARE_PIXELS);
    }
    const last = await page.locator(`.page-cell[data-page="${PAGED + 1}"] .page-paper`).screenshot();
    expect(await shareIn(page, last, [0, 0, 1, 1], "r + g + b < 200")).toBeGreaterThan(0.002);

    // Back at the first page: let go on the way, its bitmap and its thumbnail are asked for again and drawn.
    expect([renders("render_region", 0), renders("render_page", 0)]).toEqual([1, 1]);
    await page.keyboard.press("Home");
    await until("page 1 current", async () => (await currentPageNumber(page)) === 1);
    await whole(1);
    await until("page 1's thumbnail asked for again", async () => renders("render_page", 0) === 2, 30_000);
    expect(renders("render_region", 0)).toBe(2);
    const first = await page.locator('.page-cell[data-page="1"] .page-paper').screenshot();
    expect(await shareIn(page, first, [0, 0, 1, 1], "r + g + b < 200")).toBeGreaterThan(0.002);
    await until("page 1's thumbnail drawn", async () => (await page.locator(".sidebar-item.active canvas").count()) === 1);
    expect((await heldPixels(page)).detached).toBe(0);
    // The thumbnail shown leads to its page by the pointer.
    await page.locator(".sidebar-item", { hasText: /^3$/ }).click();
    await until("page 3 current", async () => (await currentPageNumber(page)) === 3);
    await whole(3);
  });
});

describe("the paint trace of a shell that asks for it", () => {
  it.each([
    { lang: "ru" as const, choose: "Выбрать файлы" },
    { lang: "en" as const, choose: "Choose files" },
  ])("reports each page turned to by keys once it is whole on screen, and a page come back to ($lang)", async ({ lang, choose }) => {
    app = await openApp({ lang, paintTrace: true });
    const { page, shell } = app;
    shell.openAnswers.push([app.fixture(MANUAL)]);
    await page.locator(".start button", { hasText: choose }).click();
    const whole = (n: number) =>
      until(`page ${n} whole`, async () => (await page.locator(`.page-cell[data-page="${n}"] .page-paper:not(.busy)`).count()) === 1, 60_000);
    const reported = () => (shell.callsOf("pagePainted") as Array<{ page: number; width: number }>).map((r) => r.page);
    const reportedLast = (n: number) => until(`page ${n} reported`, async () => reported().at(-1) === n, 30_000);
    await whole(1);
    await reportedLast(1);
    await page.locator(".page-scroll").first().click({ position: { x: 5, y: 5 } });
    for (const [key, n] of [["PageDown", 2], ["PageDown", 3], ["PageDown", 4], ["PageUp", 3]] as const) {
      await page.keyboard.press(key);
      await until(`page ${n} current`, async () => (await currentPageNumber(page)) === n);
      await reportedLast(n);
    }
    expect(reported()).toEqual([1, 2, 3, 4, 3]);
    // At the width the page was asked for in.
    const widths = new Set((shell.callsOf("pagePainted") as Array<{ width: number }>).map((r) => r.width));
    expect(widths.size).toBe(1);
    expect([...widths][0]).toBeGreaterThan(100);
  });
});
