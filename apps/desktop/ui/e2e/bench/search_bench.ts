// The search panel's speed in the 2415-page manual, in Chromium against the real back end (the e2e harness):
//  - from the query handed to the back end to the first hit on screen (goal: 100 ms), the part of it after
//    the back end's first answer, and the longest gap between animation frames meanwhile (the page stays
//    responsive while the result arrives);
//  - the back end's search for every hit of the word in the whole document;
//  - beside them, pdftotext's time to extract the same document's text.
// Run by scripts/search-bench.sh; QUORVAN_BENCH_WORD sets the word ("function"), QUORVAN_BENCH_RUNS the runs (3).

import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { corpusDir, openApp, startSuite, stopSuite } from "../harness";

const LARGE = "large-r-refman-2415p.pdf";
const WORD = process.env.QUORVAN_BENCH_WORD ?? "function";
const RUNS = Number(process.env.QUORVAN_BENCH_RUNS ?? 3);
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

async function run(): Promise<{ firstHit: number; firstAnswer: number; longestFrame: number; whole: number; wholeHits: number }> {
  const app = await openApp();
  try {
    const { page, shell } = app;
    shell.openAnswers.push([app.fixture(LARGE)]);
    await page.locator(".start button", { hasText: "Выбрать файлы" }).click();
    await page.locator(".page-cell").first().waitFor({ timeout: 60_000 });
    await page.keyboard.press("Control+f");
    const field = page.locator(".search-panel input[type=search]");
    await field.waitFor();
    // frames are watched from the page itself; the first hit's time counts from the request leaving
    await page.evaluate(() => {
      const w = window as unknown as { __gaps: number[]; __last: number };
      w.__gaps = [];
      w.__last = performance.now();
      const tick = (now: number) => {
        w.__gaps.push(now - w.__last);
        w.__last = now;
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    const sent = page.waitForRequest(/\/ipc\/search_text$/, { timeout: 60_000 });
    let answeredAt = 0;
    const answered = page.waitForResponse(/\/ipc\/search_text$/, { timeout: 60_000 }).then(() => (answeredAt = Date.now()));
    await field.fill(WORD);
    await sent;
    const t0 = Date.now();
    await page.locator(".search-hit").first().waitFor({ timeout: 60_000 });
    const shown = Date.now();
    await answered;
    const firstHit = shown - t0;
    const firstAnswer = answeredAt - t0;
    const longestFrame = await page.evaluate(() => Math.max(...(window as unknown as { __gaps: number[] }).__gaps.slice(1)));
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
    return { firstHit, firstAnswer, longestFrame, whole: whole.ms, wholeHits: whole.hits };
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
  const runs = [];
  try {
    for (let i = 0; i < RUNS; i++) runs.push(await run());
  } finally {
    await stopSuite();
  }
  const extract = [pdftotextMs(), pdftotextMs(), pdftotextMs()];
  const first = median(runs.map((r) => r.firstHit));
  console.log(`search "${WORD}" in ${LARGE}, ${RUNS} runs (medians):`);
  const answer = median(runs.map((r) => r.firstAnswer));
  console.log(`  the back end's first answer:           ${answer} ms`);
  console.log(`  first hit on screen after the request: ${first} ms (goal 100 ms)`);
  console.log(`  first hit on screen after the answer:  ${median(runs.map((r) => r.firstHit - r.firstAnswer))} ms`);
  console.log(`  longest frame gap meanwhile:           ${Math.round(median(runs.map((r) => r.longestFrame)))} ms`);
  console.log(`  whole document, every hit (${runs[0]!.wholeHits}):  ${Math.round(median(runs.map((r) => r.whole)))} ms`);
  console.log(`  pdftotext, the whole text:             ${median(extract)} ms`);
  process.exitCode = first <= 100 ? 0 : 1;
}

void main();
