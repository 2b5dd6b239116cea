// The page against PDF.js (pdfjs-dist) in the same Chromium, on the 2415-page manual, side by side:
//  open      from the click in the open dialog (PDF.js: from getDocument) to the whole first page drawn;
//  jump      from Enter in the page field to page 2000 whole;
//  400%      from the first "+" to the visible part of page 2000 sharp at 400 % (PDF.js draws the whole page at
//            that width, as its viewer does below its canvas limit);
//  paging    pages per second through 100 pages, each turned by a key and waited for until it is whole; both
//            sides open at once and turning the same pages in alternating blocks of 20, each resting before
//            the other turns (a loaded machine's load moves within a run).
// Both sides draw at the same bitmap widths (the ones the page asked for) and are timed by the page's own clock
// from the step's start to the frame after the pixels. Each of our steps starts inside the page, as each of the
// peer's does: its keys are dispatched there and its end waited for there, one evaluation a step, so neither side
// pays the driver's round trips (traced at 30-50 ms a key press, more than a page turn itself). Paging is also
// shown turned by the driver's own key presses. Run by scripts/ui-bench.sh; medians of QUORVAN_BENCH_RUNS
// runs (3), each with a fresh page, back end and PDF.js document.

import { createReadStream, existsSync, statSync } from "node:fs";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, join, normalize } from "node:path";
import type { Page } from "playwright-core";
import { chromium } from "playwright-core";
import type { App } from "../harness";
import { CHROMIUM, CHROMIUM_FLAGS, corpusDir, openApp, startSuite, stopSuite, uiDir } from "../harness";
import { settle } from "../steps";

const LARGE = "large-r-refman-2415p.pdf";
const JUMP_TO = 2000;
const PAGED = 100;
/** Pages a side turns before the other side's turn. */
const BLOCK = 20;
const RUNS = Number(process.env.QUORVAN_BENCH_RUNS ?? 3);
const LIMIT = 120_000;
const VIEWPORT = { width: 1280, height: 900 };

interface Figures {
  open: number;
  jump: number;
  zoom: number;
  /** Pages per second. */
  paging: number;
  /** Pages per second, each turned by the driver's key press (ours only). */
  pagingByDriver?: number;
}

interface Widths {
  page: number;
  zoomed: number;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const pageNow = (page: Page) => page.evaluate(() => performance.now());

async function until(what: string, probe: () => Promise<boolean>): Promise<void> {
  for (const end = Date.now() + LIMIT; !(await probe()); await new Promise((resolve) => setTimeout(resolve, 20)))
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
}

/** The page's clock when `selector` first matches, polled every frame. */
async function whenShown(page: Page, selector: string): Promise<number> {
  const shown = await page.waitForFunction((s) => (document.querySelector(s) ? performance.now() : 0), selector, {
    polling: "raf",
    timeout: LIMIT,
  });
  return (await shown.jsonValue()) as number;
}

const wholePage = (n: number) => `.page-cell[data-page="${n}"] .page-paper:not(.busy)`;

/**
 * Presses `key` inside the page on the element of `selector` (else the focused one), and with `until` waits
 * there until that selector matches, and one frame more (the peer's rule); the page's clock at the press. The
 * match is watched as the page changes, not polled each frame: the peer's step ends as its render does, not at
 * the next frame after it.
 */
function keyInPage(page: Page, key: string, options: { selector?: string; until?: string } = {}): Promise<number> {
  return page.evaluate(
    async ([k, s, until]) => {
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      const target = (s ? document.querySelector(s) : document.activeElement) ?? document.body;
      const start = performance.now();
      for (const type of ["keydown", "keyup"])
        target.dispatchEvent(new KeyboardEvent(type, { key: k, bubbles: true, cancelable: true }));
      if (until) {
        await new Promise<void>((resolve) => {
          if (document.querySelector(until)) return resolve();
          const watch = new MutationObserver(() => {
            if (!document.querySelector(until)) return;
            watch.disconnect();
            resolve();
          });
          watch.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["class"] });
        });
        await frame();
      }
      return start;
    },
    [key, options.selector ?? null, options.until ?? null] as const,
  );
}

/** Steps the zoom inside the page by "+" until its label reads `label`, a frame a step; the page's clock at the first. */
function zoomInPage(page: Page, label: string): Promise<number> {
  return page.evaluate(async (wanted) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const shown = () => document.querySelector(".status-zoom")?.textContent ?? "";
    const start = performance.now();
    for (let guard = 0; shown() !== wanted; guard++) {
      if (guard > 20) throw new Error(`zoom stopped at ${shown()}`);
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "+", bubbles: true, cancelable: true }));
      window.dispatchEvent(new KeyboardEvent("keyup", { key: "+", bubbles: true, cancelable: true }));
      await frame();
    }
    return start;
  }, label);
}
const sharpRegion = (n: number) => `.page-cell[data-page="${n}"] canvas.page-region:not([hidden])`;

/** The widest whole-page render asked for page `index` (0-based) since request `from`. */
function renderWidth(app: App, index: number, from = 0): number {
  const widths = app.requests
    .slice(from)
    .filter((r) => r.command === "render_region" && (r.args as { index: number }).index === index)
    .map((r) => (r.args as { fullWidth: number }).fullWidth);
  if (widths.length === 0) throw new Error(`no render of page ${index + 1} was asked for`);
  return Math.max(...widths);
}

async function zoomLabel(page: Page): Promise<string> {
  return (await page.locator(".status-zoom").first().textContent()) ?? "";
}

/** One side's paging: turns to pages first..last in a row, in ms by its page's clock; then rests. */
interface Pager {
  turn(first: number, last: number): Promise<number>;
  rest(): Promise<void>;
  close(): Promise<void>;
}

async function ours(): Promise<{ figures: Omit<Figures, "paging" | "pagingByDriver">; widths: Widths; pager: Pager; byDriver: () => Promise<number> }> {
  const app = await openApp();
  try {
    const { page, shell } = app;
    await page.locator(".start").waitFor();
    shell.openAnswers.push([app.fixture(LARGE)]);
    let start = await pageNow(page);
    await page.locator(".start button", { hasText: "Выбрать файлы" }).click();
    const open = (await whenShown(page, wholePage(1))) - start;
    const widths: Widths = { page: renderWidth(app, 0), zoomed: 0 };

    const field = page.locator(".page-input").first();
    await field.fill(String(JUMP_TO));
    start = await keyInPage(page, "Enter", { selector: ".page-input" });
    const jump = (await whenShown(page, wholePage(JUMP_TO))) - start;
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());

    const asked = app.requests.length;
    start = await zoomInPage(page, "400 %");
    const zoom = (await whenShown(page, sharpRegion(JUMP_TO))) - start;
    widths.zoomed = renderWidth(app, JUMP_TO - 1, asked);

    const backToFirst = async () => {
      await page.keyboard.press("0");
      await until("fit-page", async () => (await zoomLabel(page)) === "Страница");
      await field.fill("1");
      await field.press("Enter");
      await whenShown(page, wholePage(1));
      await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    };
    await backToFirst();
    const pager: Pager = {
      turn: async (first, last) => {
        const begin = await pageNow(page);
        for (let n = first; n <= last; n++) await keyInPage(page, "PageDown", { until: wholePage(n) });
        return (await pageNow(page)) - begin;
      },
      rest: () => settle(app),
      close: () => app.close(),
    };
    // The same pages again, turned by the driver's key presses: the whole-page cache holds only the last few.
    const byDriver = async () => {
      await backToFirst();
      const begin = await pageNow(page);
      for (let n = 2; n <= PAGED + 1; n++) {
        await page.keyboard.press("PageDown");
        await whenShown(page, wholePage(n));
      }
      return (PAGED * 1000) / ((await pageNow(page)) - begin);
    };
    return { figures: { open, jump, zoom }, widths, pager, byDriver };
  } catch (error) {
    await app.close();
    throw error;
  }
}

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".pdf": "application/pdf",
};

/** Serves the peer page, pdfjs-dist and the manual on 127.0.0.1. */
async function servePeer(): Promise<{ url: string; close: () => Promise<void> }> {
  const pdfjsDir = join(uiDir, "node_modules/pdfjs-dist");
  const files = (path: string): string | null => {
    if (path === "/") return join(uiDir, "e2e/bench/pdfjs_peer.html");
    if (path === "/doc.pdf") return join(corpusDir, LARGE);
    if (!path.startsWith("/pdfjs/")) return null;
    const file = normalize(join(pdfjsDir, path.slice("/pdfjs/".length)));
    return file.startsWith(pdfjsDir) ? file : null;
  };
  const server = createServer((request, response) => {
    const file = files(decodeURIComponent(new URL(request.url ?? "/", "http://127.0.0.1").pathname));
    if (!file || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(response);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((resolve) => server.close(() => resolve())) };
}

async function peer(url: string, widths: Widths): Promise<{ figures: Omit<Figures, "paging" | "pagingByDriver">; pager: Pager }> {
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
  try {
    const page = await (await browser.newContext({ viewport: VIEWPORT })).newPage();
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(String(error)));
    await page.goto(url);
    await page.waitForFunction(() => (window as unknown as { peerReady?: boolean }).peerReady === true);
    type PeerWindow = {
      peer: { open(url: string, width: number): Promise<number>; draw(n: number, width: number): Promise<number>; rest(): Promise<void> };
    };
    const draw = (n: number, width: number) =>
      page.evaluate(([k, w]) => (window as unknown as PeerWindow).peer.draw(k, w), [n, width] as const);
    const open = await page.evaluate((w) => (window as unknown as PeerWindow).peer.open("/doc.pdf", w), widths.page);
    const jump = await draw(JUMP_TO, widths.page);
    const zoom = await draw(JUMP_TO, widths.zoomed);
    await draw(1, widths.page);
    const pager: Pager = {
      turn: async (first, last) => {
        const begin = await pageNow(page);
        for (let n = first; n <= last; n++) await draw(n, widths.page);
        return (await pageNow(page)) - begin;
      },
      rest: () => page.evaluate(() => (window as unknown as PeerWindow).peer.rest()),
      close: async () => {
        await browser.close();
        if (errors.length > 0) throw new Error(`PDF.js page failed: ${errors.join("; ")}`);
      },
    };
    return { figures: { open, jump, zoom }, pager };
  } catch (error) {
    await browser.close();
    throw error;
  }
}

/**
 * Pages both sides through the same pages in alternating blocks, each side resting before the other turns, so
 * a change of the machine's load falls on both; pages per second each.
 */
async function pageBoth(mine: Pager, theirs: Pager): Promise<[number, number]> {
  let ms = [0, 0];
  for (let first = 2; first <= PAGED + 1; first += BLOCK) {
    const last = Math.min(PAGED + 1, first + BLOCK - 1);
    const sides = (first - 2) / BLOCK % 2 === 0 ? [mine, theirs] : [theirs, mine];
    for (const side of sides) {
      const took = await side.turn(first, last);
      ms = side === mine ? [ms[0]! + took, ms[1]!] : [ms[0]!, ms[1]! + took];
      await side.rest();
    }
  }
  return [(PAGED * 1000) / ms[0]!, (PAGED * 1000) / ms[1]!];
}

function row(what: string, mine: number, theirs: number, unit: string, higherIsBetter = false): string {
  const ratio = higherIsBetter ? theirs / mine : mine / theirs;
  const shown = (v: number) => (unit === "pages/s" ? v.toFixed(1) : v.toFixed(0));
  return `  ${what.padEnd(30)} ${shown(mine).padStart(8)} ${shown(theirs).padStart(8)} ${unit.padEnd(8)} ${ratio.toFixed(2)}x`;
}

async function main(): Promise<number> {
  const site = await servePeer();
  const mine: Figures[] = [];
  const theirs: Figures[] = [];
  /** Each run's PDF.js/ours paging rate: both sides paged under the same load. */
  const ratios: number[] = [];
  try {
    for (let run = 1; run <= RUNS; run++) {
      await startSuite();
      const us = await ours();
      const { widths } = us;
      let them: Awaited<ReturnType<typeof peer>> | null = null;
      try {
        await us.pager.rest();
        them = await peer(`${site.url}`, widths);
        const [paging, theirPaging] = await pageBoth(us.pager, them.pager);
        const pagingByDriver = await us.byDriver();
        mine.push({ ...us.figures, paging, pagingByDriver });
        theirs.push({ ...them.figures, paging: theirPaging });
        ratios.push(theirPaging / paging);
      } finally {
        await us.pager.close();
        await them?.pager.close();
        await stopSuite();
      }
      const figures = mine[mine.length - 1];
      console.log(
        `  run ${run} (widths ${widths.page} and ${widths.zoomed} px): ` +
          `ours ${JSON.stringify(figures, (_, v: unknown) => (typeof v === "number" ? Math.round(v * 10) / 10 : v))}, ` +
          `PDF.js ${JSON.stringify(theirs[theirs.length - 1], (_, v: unknown) => (typeof v === "number" ? Math.round(v * 10) / 10 : v))}`,
      );
    }
  } finally {
    await stopSuite();
    await site.close();
  }
  const m = (list: Figures[], key: keyof Figures) => median(list.map((f) => f[key] ?? 0));
  console.log(`${LARGE} in Chromium ${VIEWPORT.width}x${VIEWPORT.height}, median of ${RUNS} runs: ours, PDF.js, ours/PDF.js (time) or PDF.js/ours (rate)`);
  console.log(row("open to the whole first page", m(mine, "open"), m(theirs, "open"), "ms"));
  console.log(row(`jump to page ${JUMP_TO} until whole`, m(mine, "jump"), m(theirs, "jump"), "ms"));
  console.log(row("400% until the visible part sharp", m(mine, "zoom"), m(theirs, "zoom"), "ms"));
  console.log(row(`paging through ${PAGED} pages`, m(mine, "paging"), m(theirs, "paging"), "pages/s", true));
  console.log(`  ${"  each run's ratio, median".padEnd(30)} ${"".padStart(17)} ${"".padEnd(8)} ${median(ratios).toFixed(2)}x (runs: ${ratios.map((r) => r.toFixed(2)).join(", ")})`);
  console.log(row("  the same, by the driver's keys", m(mine, "pagingByDriver"), m(theirs, "paging"), "pages/s", true));
  return 0;
}

main().then(
  (code) => process.exit(code),
  (error) => {
    console.error(error);
    process.exit(2);
  },
);
