// Edit mode's grouping on the densest corpus page: the back end's brief object listing, then text runs
// grouped into lines and path segments merged into drawings, each timed beside the listing.
// Goal: grouping and merging together under 16 ms (one frame). Run by scripts/edit-bench.sh.

import { readdirSync } from "node:fs";
import { join } from "node:path";
import { performance } from "node:perf_hooks";
import { groupTextRuns, mergeContours } from "../../src/edit/grouping";
import type { PageObject } from "../../src/edit/objects";
import type { RunnerAnswer } from "../harness";
import { Runner, corpusDir } from "../harness";

const PAGES_LOOKED_AT = Number(process.env.QUORVAN_BENCH_PAGES ?? 40);
const RUNS = Number(process.env.QUORVAN_BENCH_RUNS ?? 15);
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

function ok<T>(answer: RunnerAnswer): T {
  if (!("ok" in answer)) throw new Error(JSON.stringify(answer));
  return answer.ok as T;
}

async function main() {
  const runner = new Runner({ PATH: process.env.PATH, QUORVAN_PDFIUM_LIB: process.env.QUORVAN_PDFIUM_LIB });
  let densest = { file: "", docId: 0, page: 0, count: -1, width: 0, height: 0 };
  for (const file of readdirSync(corpusDir).filter((name) => name.endsWith(".pdf")).sort()) {
    const answer = await runner.call("open_document", { path: join(corpusDir, file) });
    if (!("ok" in answer)) continue;
    const opened = answer.ok as { docId: number; info: { pages: Array<{ widthPt: number; heightPt: number; rotationDeg: number }> } };
    const pages = opened.info.pages.slice(0, PAGES_LOOKED_AT);
    for (let page = 0; page < pages.length; page++) {
      const listed = await runner.call("list_objects", { docId: opened.docId, page, brief: true });
      if (!("ok" in listed)) continue;
      const count = (listed.ok as unknown[]).length;
      if (count > densest.count) {
        const p = pages[page]!;
        const odd = p.rotationDeg % 180 !== 0;
        densest = { file, docId: opened.docId, page, count, width: odd ? p.heightPt : p.widthPt, height: odd ? p.widthPt : p.heightPt };
      }
    }
  }
  const listing: number[] = [];
  const grouping: number[] = [];
  const merging: number[] = [];
  let objects: PageObject[] = [];
  let groups = 0;
  // The first runs warm the JavaScript engine up, as a page does by the time its user picks something.
  const WARM = 5;
  for (let run = -WARM; run < RUNS; run++) {
    let t = performance.now();
    objects = ok<PageObject[]>(await runner.call("list_objects", { docId: densest.docId, page: densest.page, brief: true }));
    const listed = performance.now() - t;
    t = performance.now();
    const lines = groupTextRuns(objects);
    const grouped = performance.now() - t;
    t = performance.now();
    groups = mergeContours(lines, densest.width, densest.height).length;
    const merged = performance.now() - t;
    if (run < 0) continue;
    listing.push(listed);
    grouping.push(grouped);
    merging.push(merged);
  }
  await runner.stop();
  const both = median(grouping.map((g, i) => g + merging[i]!));
  console.log(`densest page: ${densest.file} page ${densest.page + 1}, ${densest.count} objects → ${groups} groups`);
  console.log(`listing (back end, brief): ${median(listing).toFixed(2)} ms`);
  console.log(`grouping text runs:        ${median(grouping).toFixed(2)} ms`);
  console.log(`merging contours:          ${median(merging).toFixed(2)} ms`);
  console.log(`grouping + merging:        ${both.toFixed(2)} ms (goal under 16 ms)`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
