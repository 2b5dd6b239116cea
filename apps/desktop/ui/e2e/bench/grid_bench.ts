// The composer grid's scrolling, in Chromium against the real back end: the 2415-page manual scrolled with the
// wheel from its first page to its last. Prints the cells mounted at most at any moment beside the bound (the
// visible rows plus four, times the columns), and the thumbnail renders asked for beside the pages passed.
// Run by scripts/grid-bench.sh; exits 1 when more cells were mounted than the bound or a thumbnail was asked
// for twice at one width.

import type { App } from "../harness";
import { openApp, startSuite, stopSuite } from "../harness";
import { settle, until } from "../steps";

const MANUAL = "large-r-refman-2415p.pdf";
const ROW_STEP = 246;
const WHEEL = Number(process.env.QUORVAN_BENCH_WHEEL ?? 400);

/** Thumbnail renders asked for (width 260) from request `from` on, by page and width. */
function thumbnailAsks(app: App, from: number): Map<string, number> {
  const asked = new Map<string, number>();
  for (const request of app.requests.slice(from)) {
    const args = request.args as { docId?: number; index?: number; width?: number };
    if (request.command !== "render_page" || args.width !== 260) continue;
    const key = `${args.docId}:${args.index}:${args.width}`;
    asked.set(key, (asked.get(key) ?? 0) + 1);
  }
  return asked;
}

async function main(): Promise<number> {
  await startSuite();
  const app = await openApp();
  try {
    const { page, shell } = app;
    await page.locator(".start").waitFor();
    shell.openAnswers.push([app.fixture(MANUAL)]);
    await page.locator(".start button.btn").click();
    await until("the manual open", async () => /2415/.test((await page.locator(".statusbar .counts").textContent()) ?? ""), 60_000);
    const from = app.requests.length;
    await page.locator(".modes button", { hasText: "Страницы" }).click();
    const grid = page.locator(".page-grid");
    await grid.waitFor();
    // Every change of the grid's cells is counted as it happens.
    await grid.evaluate((element) => {
      const w = window as unknown as { __mostCells: number };
      w.__mostCells = element.querySelectorAll(".cell").length;
      new MutationObserver(() => {
        w.__mostCells = Math.max(w.__mostCells, element.querySelectorAll(".cell").length);
      }).observe(element, { childList: true, subtree: true });
    });
    const { width, height } = await grid.evaluate((g) => ({ width: g.clientWidth, height: g.clientHeight }));
    const columns = Math.max(1, Math.floor((width + 14) / 182));
    const bound = (Math.ceil(height / ROW_STEP) + 4) * columns;
    const box = (await grid.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    const started = Date.now();
    let wheels = 0;
    for (; wheels < 20_000; wheels++) {
      const end = await grid.evaluate((g) => g.scrollTop + g.clientHeight >= g.scrollHeight - 2);
      if (end) break;
      await page.mouse.wheel(0, WHEEL);
    }
    const ms = Date.now() - started;
    await until("the last cell", async () => (await page.locator('.cell[data-position="2414"]').count()) === 1, 60_000);
    // The thumbnails of the last rows are asked for and drawn after their cells mount.
    await settle(app);
    const most = await page.evaluate(() => (window as unknown as { __mostCells: number }).__mostCells);
    const asked = thumbnailAsks(app, from);
    const twice = [...asked].filter(([, n]) => n > 1).map(([key]) => key);
    const renders = [...asked.values()].reduce((a, b) => a + b, 0);
    console.log(`grid ${width} × ${height} px: ${columns} columns, ${Math.ceil(height / ROW_STEP)} visible rows`);
    console.log(`scrolled 2415 pages in ${wheels} wheel steps of ${WHEEL} px, ${(ms / 1000).toFixed(1)} s`);
    console.log(`cells mounted at most: ${most} (bound: visible rows + 4 = ${bound})`);
    console.log(`thumbnail renders asked for: ${renders} for 2415 pages passed (${asked.size} distinct)`);
    console.log(`no thumbnail asked for twice at one width: ${twice.length === 0 ? "yes" : `NO: ${twice.slice(0, 20).join(", ")}`}`);
    return most <= bound && twice.length === 0 ? 0 : 1;
  } finally {
    await app.close();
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
