// The page's own speed, in Chromium against the real back end (the e2e harness):
//  (a) opening the largest corpus file: from the click in the open dialog to its first page drawn;
//  (b) render requests while scrolling the 100-page sample once from top to bottom, at "fit-page" (the wheel
//      pages) and at "fit-width" (the wheel scrolls), checking that no page is rendered twice at one zoom.
// Run by scripts/ui-bench.sh; prints its figures and exits 1 when a page was rendered twice.

import { statSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import type { App, IpcRequest } from "../harness";
import { corpusDir, openApp, startSuite, stopSuite } from "../harness";
import { settle } from "../steps";

const LARGE = "large-r-refman-2415p.pdf";
const OPEN_RUNS = Number(process.env.QUORVAN_BENCH_RUNS ?? 3);

async function until<T>(what: string, probe: () => Promise<T | null | undefined | false>, timeout = 60_000): Promise<T> {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await probe().catch(() => null);
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

const since = (app: App) => Date.now() - app.startedAt;
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

interface RegionArgs {
  index: number;
  fullWidth: number;
  y: number;
  height: number;
}
interface WidthArgs {
  index: number;
  width: number;
}

async function currentPage(page: Page): Promise<number> {
  return Number(await page.locator(".page-input").first().inputValue());
}

// ---- (a) opening the largest file

async function openLarge(run: number): Promise<Record<string, number>> {
  const app = await openApp();
  try {
    const { page, shell } = app;
    const path = app.fixture(LARGE);
    await page.locator(".start").waitFor();
    shell.openAnswers.push([path]);
    const clicked = since(app);
    const askedBefore = app.requests.length;
    await page.locator(".start button", { hasText: "Выбрать файлы" }).click();
    await page.locator('.page-cell[data-page="1"] .page-paper:not(.busy)').waitFor({ timeout: 60_000 });
    const firstPixels = since(app) - clicked;
    // The whole first page: every band of its bitmap answered.
    const whole = await until("the first page's last band", async () => {
      const bands = app.requests.filter((r) => r.command === "render_region" && (r.args as RegionArgs).index === 0);
      const width = bands[0] ? (bands[0].args as RegionArgs).fullWidth : 0;
      const ofWidth = bands.filter((r) => (r.args as RegionArgs).fullWidth === width);
      const rows = ofWidth.reduce((sum, r) => sum + (r.args as RegionArgs).height, 0);
      const height = Math.round((width * 792) / 612);
      if (width === 0 || rows < height || ofWidth.some((r) => r.answered === undefined)) return null;
      return Math.max(...ofWidth.map((r) => r.answered!)) - clicked;
    });
    // Everything asked of the back end from the click until the first page was whole.
    const requestsBeforeWhole = app.requests.slice(askedBefore).filter((r) => r.at - clicked <= whole).length;
    const opened = app.requests.find((r) => r.command === "open_document")!;
    const firstRender = app.requests.find((r) => r.command === "render_region" || r.command === "render_page");
    const figures = {
      firstPixels,
      wholePage: whole,
      requestsBeforeWhole,
      openAsked: opened.at - clicked,
      openAnswered: opened.answered! - clicked,
      firstRenderAsked: firstRender ? firstRender.at - clicked : NaN,
    };
    console.log(
      `  run ${run}: first pixels ${figures.firstPixels} ms, whole first page ${figures.wholePage} ms ` +
        `after ${figures.requestsBeforeWhole} requests ` +
        `(open_document asked at ${figures.openAsked} ms, answered at ${figures.openAnswered} ms; ` +
        `first render asked at ${figures.firstRenderAsked} ms)`,
    );
    return figures;
  } finally {
    await app.close();
  }
}

// ---- (b) scrolling the sample

interface ScrollFigures {
  zoom: string;
  bandRequests: number;
  pageRuns: number;
  pagesRendered: number;
  /** Pages whose bitmap came whole (every row of one run answered). */
  pagesComplete: number;
  renderedTwice: string[];
  thumbRequests: number;
  thumbsTwice: string[];
  ms: number;
}

/** Counts what was asked from `from` on: page-column bands and runs (a run starts at row 0), thumbnails. */
function countRenders(requests: readonly IpcRequest[], from: number, zoom: string, ms: number): ScrollFigures {
  // A request the page withdrew before its turn was never rendered.
  const asked = requests.slice(from).filter((r) => !r.dropped);
  const bands = asked.filter((r) => r.command === "render_region").map((r) => r.args as RegionArgs);
  const runs = new Map<string, number>();
  for (const band of bands) {
    if (band.y !== 0) continue;
    const key = `page ${band.index + 1} at ${band.fullWidth} px`;
    runs.set(key, (runs.get(key) ?? 0) + 1);
  }
  const thumbs = new Map<string, number>();
  for (const r of asked.filter((q) => q.command === "render_page")) {
    const { index, width } = r.args as WidthArgs;
    const key = `page ${index + 1} at ${width} px`;
    thumbs.set(key, (thumbs.get(key) ?? 0) + 1);
  }
  const rows = new Map<string, number>();
  for (const band of bands) rows.set(`${band.index}@${band.fullWidth}`, (rows.get(`${band.index}@${band.fullWidth}`) ?? 0) + band.height);
  const complete = [...rows].filter(([key, sum]) => {
    const width = Number(key.split("@")[1]);
    return sum >= Math.round((width * 842) / 595);
  }).length;
  const twice = (counts: Map<string, number>) => [...counts].filter(([, n]) => n > 1).map(([key, n]) => `${key} ×${n}`);
  return {
    zoom,
    bandRequests: bands.length,
    pageRuns: [...runs.values()].reduce((a, b) => a + b, 0),
    pagesRendered: new Set(bands.map((b) => b.index)).size,
    pagesComplete: complete,
    renderedTwice: twice(runs),
    thumbRequests: [...thumbs.values()].reduce((a, b) => a + b, 0),
    thumbsTwice: twice(thumbs),
    ms,
  };
}

async function scrollSample(): Promise<ScrollFigures[]> {
  const app = await openApp();
  try {
    const { page } = app;
    await page.locator(".start .link-button", { hasText: "Открыть пример" }).click();
    await until("the sample", async () => /^Пример: 100 стр\./.test((await page.locator(".status-note").first().textContent()) ?? ""));
    const column = page.locator(".page-scroll").first();
    const box = (await column.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    const figures: ScrollFigures[] = [];

    // fit-page: every wheel notch past the pager's rest pages once.
    await settle(app);
    let started = Date.now();
    for (let guard = 0; (await currentPage(page)) < 100 && guard < 400; guard++) {
      await page.mouse.wheel(0, 100);
      await page.waitForTimeout(170);
    }
    await settle(app);
    figures.push(countRenders(app.requests, 0, "fit-page", Date.now() - started));

    // fit-width from the top: the wheel scrolls the column down to its end.
    await page.locator(".page-input").first().fill("1");
    await page.locator(".page-input").first().press("Enter");
    await until("the first page", async () => (await currentPage(page)) === 1);
    await settle(app);
    const from = app.requests.length;
    await page.locator(".status-zoom").first().click();
    await until("fit-width", async () => (await page.locator(".status-zoom").first().textContent()) === "По ширине");
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    started = Date.now();
    for (let guard = 0; guard < 5000; guard++) {
      const end = await column.evaluate((el) => el.scrollTop + el.clientHeight >= el.scrollHeight - 2);
      if (end) break;
      await page.mouse.wheel(0, 400);
    }
    await settle(app);
    figures.push(countRenders(app.requests, from, "fit-width", Date.now() - started));
    return figures;
  } finally {
    await app.close();
  }
}

async function main(): Promise<number> {
  await startSuite();
  try {
    const size = (statSync(join(corpusDir, LARGE)).size / 1_048_576).toFixed(1);
    console.log(`(a) opening ${LARGE} (${size} MB, 2415 pages) to its first page drawn, ${OPEN_RUNS} runs, a fresh back end each:`);
    const runs: Array<Record<string, number>> = [];
    for (let run = 1; run <= OPEN_RUNS; run++) runs.push(await openLarge(run));
    console.log(
      `  median: first pixels ${median(runs.map((r) => r.firstPixels!))} ms, ` +
        `whole first page ${median(runs.map((r) => r.wholePage!))} ms, ` +
        `page's work from the open answer to the first render request ${median(runs.map((r) => r.firstRenderAsked! - r.openAnswered!))} ms`,
    );

    console.log("(b) scrolling the 100-page sample once, top to bottom:");
    const scrolls = await scrollSample();
    let twice = 0;
    for (const f of scrolls) {
      console.log(
        `  ${f.zoom}: ${f.pageRuns} page renders (${f.bandRequests} band requests) for ${f.pagesRendered} pages, ` +
          `${f.pagesComplete} of them rendered whole; ` +
          `${f.thumbRequests} thumbnail renders; ${(f.ms / 1000).toFixed(1)} s of scrolling`,
      );
      const repeated = [...f.renderedTwice, ...f.thumbsTwice.map((t) => `thumbnail ${t}`)];
      console.log(`  ${f.zoom}: each page rendered at most once: ${repeated.length === 0 ? "yes" : `NO: ${repeated.join(", ")}`}`);
      twice += repeated.length;
    }
    return twice === 0 ? 0 : 1;
  } finally {
    await stopSuite();
  }
}

main().then(
  (code) => process.exit(code),
  (error) => {
    console.error(error);
    process.exit(2);
  },
);
