// The search panel's speed in the 2415-page manual, in Chromium against the real back end (the e2e harness):
//  - from the query handed to the back end to the first hit on screen (goal: 100 ms), split into the back end's
//    first answer (waiting behind earlier requests on its one road, then its own work) and the page's part after
//    it; in the page's own clock, the first row and the first mark on a page;
//  - the panel's whole result, and meanwhile the longest gap between animation frames and the longest
//    main-thread task (the page stays responsive while the hits arrive);
//  - the back end's search for every hit of the word in the whole document;
//  - beside them, pdftotext's time to extract the same document's text.
// Run by scripts/search-bench.sh; QUORVAN_BENCH_WORD sets the word ("function"), QUORVAN_BENCH_RUNS the runs (3),
// QUORVAN_BENCH_TRACE=1 prints each run's requests around the query and the page's long tasks.

import { spawnSync } from "node:child_process";
import { loadavg } from "node:os";
import { join } from "node:path";
import { corpusDir, openApp, startSuite, stopSuite } from "../harness";

const LARGE = "large-r-refman-2415p.pdf";
const WORD = process.env.QUORVAN_BENCH_WORD ?? "function";
const RUNS = Number(process.env.QUORVAN_BENCH_RUNS ?? 3);
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

interface Run {
  firstHit: number;
  firstAnswer: number;
  /** In the page's clock from the request's fetch: its answer, the first row and the first page mark in the document. */
  answerInPage: number;
  rowInPage: number;
  markInPage: number;
  /** The panel's whole result (the count no longer "Ищу…"), from the request. */
  panelWhole: number;
  panelHits: string;
  longestFrame: number;
  longestTask: number;
  /** The back end's road for the first span: waiting behind earlier requests, then its own work. */
  queued: number;
  served: number;
  spans: number;
  whole: number;
  wholeHits: number;
}

interface Trace {
  sent: number;
  answered: number;
  row: number;
  mark: number;
  tasks: Array<[number, number]>;
  gaps: Array<[number, number]>;
}

async function run(): Promise<Run> {
  const app = await openApp();
  try {
    const { page, shell } = app;
    shell.openAnswers.push([app.fixture(LARGE)]);
    await page.locator(".start button", { hasText: "Выбрать файлы" }).click();
    await page.locator(".page-cell").first().waitFor({ timeout: 60_000 });
    await page.keyboard.press("Control+f");
    const field = page.locator(".search-panel input[type=search]");
    await field.waitFor();
    // watched from the page itself: frames, long tasks, the search request's fetch and the first row and mark
    await page.evaluate(() => {
      const trace: Trace = { sent: 0, answered: 0, row: 0, mark: 0, tasks: [], gaps: [] };
      (window as unknown as { __trace: Trace }).__trace = trace;
      let last = performance.now();
      const tick = (now: number) => {
        trace.gaps.push([now, now - last]);
        last = now;
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) trace.tasks.push([e.startTime, e.duration]);
      }).observe({ type: "longtask" });
      const fetchOf = window.fetch.bind(window);
      window.fetch = (input, init) => {
        const answer = fetchOf(input, init);
        if (String(input).endsWith("search_text") && trace.sent === 0) {
          trace.sent = performance.now();
          void answer.then(() => (trace.answered = performance.now()));
        }
        return answer;
      };
      // on screen: the animation frame after the element came, the one that paints it
      const seen = new Set<string>();
      const drawn = (selector: string, set: (at: number) => void) => {
        if (seen.has(selector) || !document.querySelector(selector)) return;
        seen.add(selector);
        requestAnimationFrame(() => set(performance.now()));
      };
      new MutationObserver(() => {
        drawn(".search-hit", (at) => (trace.row = at));
        drawn(".search-mark", (at) => (trace.mark = at));
      }).observe(document.body, { subtree: true, childList: true });
    });
    const sent = page.waitForRequest(/\/ipc\/search_text$/, { timeout: 60_000 });
    let answeredAt = 0;
    const answered = page.waitForResponse(/\/ipc\/search_text$/, { timeout: 60_000 }).then(() => (answeredAt = Date.now()));
    const before = app.requests.length;
    await field.fill(WORD);
    await sent;
    const t0 = Date.now();
    await page.locator(".search-hit").first().waitFor({ timeout: 60_000 });
    const shown = Date.now();
    await answered;
    const count = page.locator(".search-count");
    await page.waitForFunction(() => /^\d+ \/ /.test(document.querySelector(".search-count")?.textContent ?? ""), null, {
      timeout: 120_000,
      polling: "raf",
    });
    const panelWhole = Date.now() - t0;
    const panelHits = (await count.textContent()) ?? "";
    const trace = await page.evaluate(() => (window as unknown as { __trace: Trace }).__trace);
    const mark = trace.mark > 0 ? trace.mark : await page.evaluate(async () => {
      // the mark follows the row a frame later: wait for it
      const t = (window as unknown as { __trace: Trace }).__trace;
      while (t.mark === 0) await new Promise((r) => requestAnimationFrame(r));
      return t.mark;
    });
    const end = trace.sent + panelWhole;
    const during = <T extends [number, number]>(list: T[]) => list.filter(([at]) => at > trace.sent && at <= end).map(([, d]) => d);
    // the back end's road: the runner answers one request at a time, in order
    const asked = app.requests.slice(before);
    const firstSearch = asked.findIndex((r) => r.command === "search_text");
    const search = asked[firstSearch]!;
    const ahead = Math.max(search.at, ...app.requests.slice(0, before + firstSearch).map((r) => r.answered ?? search.at));
    if (process.env.QUORVAN_BENCH_TRACE) {
      // the back end's road around the query, in ms from the first search request
      for (const r of app.requests.slice(Math.max(0, before - 10)))
        console.log(`    ${r.command.padEnd(14)} at ${r.at - search.at} answered ${(r.answered ?? NaN) - search.at}`);
      console.log(`    page: sent ${Math.round(trace.sent)} answer +${Math.round(trace.answered - trace.sent)} row +${Math.round(trace.row - trace.sent)}`);
      for (const [at, d] of trace.tasks.filter(([at]) => at > trace.sent - 500 && at <= end)) console.log(`    long task at +${Math.round(at - trace.sent)}: ${Math.round(d)} ms`);
    }
    // every hit of the document, from the back end, as one answer
    const whole = await page.evaluate(async (word) => {
      const start = performance.now();
      const r = await fetch("ipc/search_text", {
        method: "POST",
        body: JSON.stringify({ docId: 1, query: word, options: { matchCase: false, wholeWord: false }, limit: 1_000_000 }),
      });
      const hits = (await r.json()) as unknown[];
      return { ms: performance.now() - start, hits: hits.length };
    }, WORD);
    return {
      firstHit: shown - t0,
      firstAnswer: answeredAt - t0,
      answerInPage: trace.answered - trace.sent,
      rowInPage: trace.row - trace.sent,
      markInPage: mark - trace.sent,
      panelWhole,
      panelHits,
      longestFrame: Math.max(0, ...during(trace.gaps)),
      longestTask: Math.max(0, ...during(trace.tasks)),
      queued: ahead - search.at,
      served: (search.answered ?? ahead) - ahead,
      spans: asked.filter((r) => r.command === "search_text").length,
      whole: whole.ms,
      wholeHits: whole.hits,
    };
  } finally {
    await app.close();
  }
}

function pdftotextMs(): number {
  const start = Date.now();
  const r = spawnSync("pdftotext", [join(corpusDir, LARGE), "/dev/null"]);
  if (r.status !== 0) throw new Error("pdftotext failed");
  return Date.now() - start;
}

async function main(): Promise<void> {
  await startSuite();
  const runs: Run[] = [];
  try {
    for (let i = 0; i < RUNS; i++) runs.push(await run());
  } finally {
    await stopSuite();
  }
  const extract = [pdftotextMs(), pdftotextMs(), pdftotextMs()];
  const first = median(runs.map((r) => r.firstHit));
  const ms = (pick: (r: Run) => number) => `${Math.round(median(runs.map(pick)))} ms`;
  console.log(`search "${WORD}" in ${LARGE}, ${RUNS} runs (medians):`);
  console.log(`  the back end's first answer:           ${ms((r) => r.firstAnswer)}`);
  console.log(`    waiting behind earlier requests:     ${ms((r) => r.queued)}`);
  console.log(`    the first span's own work:           ${ms((r) => r.served)}`);
  console.log(`  first hit on screen after the request: ${first} ms, as the test process sees it`);
  console.log(`  first hit on screen after the answer:  ${ms((r) => r.firstHit - r.firstAnswer)}`);
  // the page's own clock has neither the test process's event delays nor its polling
  const drawn = median(runs.map((r) => r.rowInPage));
  console.log(`  in the page, from the request's fetch: answer ${ms((r) => r.answerInPage)}, first row drawn ${Math.round(drawn)} ms (goal 100 ms), first mark drawn ${ms((r) => r.markInPage)}`);
  console.log(`  the panel's whole result (${runs[0]!.panelHits}, ${runs[0]!.spans} requests): ${ms((r) => r.panelWhole)}`);
  console.log(`  meanwhile, longest frame gap:          ${ms((r) => r.longestFrame)}`);
  console.log(`  meanwhile, longest main-thread task:   ${ms((r) => r.longestTask)}`);
  console.log(`  whole document, every hit (${runs[0]!.wholeHits}):  ${ms((r) => r.whole)}`);
  console.log(`  pdftotext, the whole text:             ${median(extract)} ms`);
  console.log(`  load: ${loadavg().map((l) => l.toFixed(1)).join(" ")}`);
  process.exitCode = drawn <= 100 ? 0 : 1;
}

void main();
