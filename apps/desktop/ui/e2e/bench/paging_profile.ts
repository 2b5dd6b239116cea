// Where a page turn's time goes (not part of the tests): the manual paged by keys inside the page, as
// pdfjs_bench.ts does, and for each page turned to the step's time, and when its render was asked for, sent and
// answered against the press that turned to it; with QUORVAN_PROFILE_CPU the page's functions, with
// QUORVAN_PROFILE_TRACE its main thread's work by trace event. Run as ui-bench.sh runs its files:
//   vite-node e2e/bench/paging_profile.ts
import { openApp, startSuite, stopSuite } from "../harness";

const LARGE = "large-r-refman-2415p.pdf";
const PAGED = Number(process.env.QUORVAN_PROFILE_PAGES ?? 40);

interface CpuProfile {
  nodes: Array<{ id: number; callFrame: { functionName: string; url: string; lineNumber: number }; children?: number[] }>;
  samples: number[];
  timeDeltas: number[];
}

/** The functions of most self time, and of most time with what they call. */
function printProfile(profile: CpuProfile): void {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map<number, number>();
  for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
  const self = new Map<string, number>();
  const total = new Map<string, number>();
  const name = (id: number) => {
    const f = byId.get(id)!.callFrame;
    return `${f.functionName || "(anonymous)"} ${f.url.split("/").pop()}:${f.lineNumber + 1}`;
  };
  profile.samples.forEach((id, i) => {
    const dt = (profile.timeDeltas[i] ?? 0) / 1000;
    self.set(name(id), (self.get(name(id)) ?? 0) + dt);
    const seen = new Set<string>();
    for (let at: number | undefined = id; at !== undefined; at = parent.get(at)) {
      const k = name(at);
      if (!seen.has(k)) total.set(k, (total.get(k) ?? 0) + dt);
      seen.add(k);
    }
  });
  const top = (m: Map<string, number>) => [...m].filter(([k]) => !/^\S{1,2} /.test(k)).sort((a, b) => b[1] - a[1]).slice(0, 45);
  console.log("self ms:");
  for (const [k, v] of top(self)) console.log(`  ${v.toFixed(1).padStart(8)}  ${k}`);
  console.log("total ms:");
  for (const [k, v] of top(total)) console.log(`  ${v.toFixed(1).padStart(8)}  ${k}`);
}

interface TraceEvent {
  name: string;
  ph: string;
  dur?: number;
  tid: number;
  pid: number;
  args?: { data?: { frame?: string } };
}

/** Complete events of the busiest thread (the page's main thread), by name: their count and summed time. */
function printTrace(events: readonly TraceEvent[]): void {
  const complete = events.filter((e) => e.ph === "X" && e.dur !== undefined);
  const byThread = new Map<string, number>();
  for (const e of complete) if (e.name === "RunTask") byThread.set(`${e.pid}:${e.tid}`, (byThread.get(`${e.pid}:${e.tid}`) ?? 0) + e.dur!);
  const main = [...byThread].sort((a, b) => b[1] - a[1])[0]?.[0];
  const sums = new Map<string, { n: number; ms: number }>();
  for (const e of complete) {
    if (`${e.pid}:${e.tid}` !== main) continue;
    const sum = sums.get(e.name) ?? { n: 0, ms: 0 };
    sum.n++;
    sum.ms += e.dur! / 1000;
    sums.set(e.name, sum);
  }
  console.log(`trace of the main thread (${main}), by event, ms (events nest: RunTask holds the rest):`);
  for (const [name, { n, ms }] of [...sums].sort((a, b) => b[1].ms - a[1].ms).slice(0, 30))
    console.log(`  ${ms.toFixed(1).padStart(8)}  ${String(n).padStart(5)}x  ${name}`);
}

async function main(): Promise<void> {
  await startSuite();
  const app = await openApp();
  try {
    const { page, shell } = app;
    await page.locator(".start").waitFor();
    shell.openAnswers.push([app.fixture(LARGE)]);
    await page.locator(".start button", { hasText: "Выбрать файлы" }).click();
    await page.locator('.page-cell[data-page="1"] .page-paper:not(.busy)').waitFor({ timeout: 120_000 });
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const offset = (await page.evaluate(() => performance.timeOrigin)) - app.startedAt;
    const steps: Array<{ n: number; press: number; handled: number; rendered: number; whole: number; shown: number }> = [];
    const heap = await page.context().newCDPSession(page);
    const heapUse = async (when: string) => {
      await heap.send("HeapProfiler.collectGarbage");
      const use = (await heap.send("Runtime.getHeapUsage")) as { usedSize: number; totalSize: number; backingStorageSize?: number };
      const dom = (await heap.send("Memory.getDOMCounters")) as { documents: number; nodes: number; jsEventListeners: number };
      const mb = (n: number | undefined) => ((n ?? 0) / 1048576).toFixed(1);
      console.log(
        `${when}: JS heap ${mb(use.usedSize)} of ${mb(use.totalSize)} MB, array buffers ${mb(use.backingStorageSize)} MB, ${dom.nodes} nodes, ${dom.jsEventListeners} listeners`,
      );
    };
    await heapUse("before paging");
    const cdp = process.env.QUORVAN_PROFILE_CPU ? await page.context().newCDPSession(page) : null;
    if (cdp) {
      await cdp.send("Profiler.enable");
      await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
      await cdp.send("Profiler.start");
    }
    // QUORVAN_PROFILE_TRACE: the page's main-thread work by trace event, summed over the paging.
    const tracing = process.env.QUORVAN_PROFILE_TRACE ? await page.context().newCDPSession(page) : null;
    const events: TraceEvent[] = [];
    if (tracing) {
      tracing.on("Tracing.dataCollected", (data) => void events.push(...(data.value as unknown as TraceEvent[])));
      await tracing.send("Tracing.start", { categories: "devtools.timeline,disabled-by-default-devtools.timeline", transferMode: "ReportEvents" });
    }
    const wall = Date.now();
    for (let n = 2; n <= PAGED + 1; n++) {
      const step = await page.evaluate(async (k) => {
        const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
        const until = `.page-cell[data-page="${k}"] .page-paper:not(.busy)`;
        const target = document.activeElement ?? document.body;
        const press = performance.now();
        for (const type of ["keydown", "keyup"])
          target.dispatchEvent(new KeyboardEvent(type, { key: "PageDown", bubbles: true, cancelable: true }));
        const handled = performance.now();
        await Promise.resolve();
        const rendered = performance.now();
        while (!document.querySelector(until)) await frame();
        const whole = performance.now();
        await frame();
        return { press, handled, rendered, whole, shown: performance.now() };
      }, n);
      steps.push({ n, ...step });
    }
    const perStep = (Date.now() - wall) / PAGED;
    if (tracing) {
      const done = new Promise((resolve) => tracing.once("Tracing.tracingComplete", resolve));
      await tracing.send("Tracing.end");
      await done;
      printTrace(events);
    }
    await new Promise((resolve) => setTimeout(resolve, 3000));
    await heapUse(`after paging ${PAGED} pages and 3 s`);
    if (cdp) {
      const { profile } = (await cdp.send("Profiler.stop")) as unknown as { profile: CpuProfile };
      printProfile(profile);
    }
    const renders = app.requests.filter((r) => r.command === "render_region");
    const others = app.requests.filter((r) => r.command !== "render_region");
    let total = 0;
    for (const s of steps) {
      const r = renders.find((q) => (q.args as { index: number }).index === s.n - 1);
      const rel = (t: number | undefined) => (t === undefined ? "-" : (t - offset - s.press).toFixed(0).padStart(6));
      total += s.whole - s.press;
      const d = (a: number, b: number) => (a - b).toFixed(1).padStart(5);
      console.log(
        `page ${String(s.n).padStart(3)}  keys ${d(s.handled, s.press)}  render ${d(s.rendered, s.handled)}  whole ${d(s.whole, s.press)}  shown ${d(s.shown, s.press)} ms  render asked ${rel(r?.at)}  answered ${rel(r?.answered)}  (${r?.answered !== undefined ? (r.answered - r.at).toFixed(0) : "-"} ms)`,
      );
    }
    console.log(`mean until whole ${(total / steps.length).toFixed(1)} ms, a step by the driver's clock ${perStep.toFixed(1)} ms; renders ${renders.length}, other requests: ${[...new Set(others.map((o) => o.command))].join(", ")}`);
  } finally {
    await app.close();
    await stopSuite();
  }
}

main().then(
  () => process.exit(0),
  (error) => {
    console.error(error);
    process.exit(2);
  },
);
