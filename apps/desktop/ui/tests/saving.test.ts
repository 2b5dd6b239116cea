import { describe, expect, it } from "vitest";
import { NativeEngine } from "../src/engine/native_engine";
import { emptyContent, afterLiveEdits } from "../src/session/content";
import { planOfDocument } from "../src/session/plan";
import { runBatch } from "../src/saving/batch";
import type { SaveSource } from "../src/saving/plan_build";
import { baseName, inkToPlan, normalPath, partBounds, partPlans, splitPlanAtCuts, wholePlan } from "../src/saving/plan_build";
import { snapshotArea, snapshotWidth, turnAndCrop } from "../src/saving/snapshot";
import { folderOf, printPlan, shellPrinting } from "../src/saving/print";
import { fakeInvoke, fakeSnapshotRoad } from "./helpers";
import { numberText } from "../src/composer/page_tools";
import type { Numbering } from "../src/session/records";

const stamp = (page: number) => ({ signature: 1, page, x: 0.1, y: 0.1, width: 0.2, rotationDeg: 0, opacity: 1 });
const cover = (page: number) => ({ kind: "cover" as const, page, x: 0, y: 0, width: 0.1, height: 0.1, color: [255, 255, 255] as [number, number, number], opacity: 1 });

function source(pages: number, extra: Partial<SaveSource> = {}): SaveSource {
  return {
    plan: planOfDocument(1, pages),
    stamps: [],
    markups: [],
    annotations: [],
    drawings: [],
    callouts: [],
    cuts: [],
    fills: [],
    numbering: null,
    crop: null,
    content: emptyContent,
    ...extra,
  };
}

describe("splitting at cuts", () => {
  it("cuts a seven-page plan at 2 and 5 into three parts, records relative to their part", () => {
    const parts = splitPlanAtCuts(planOfDocument(1, 7), [stamp(3), stamp(6)], [cover(0)], [5, 2, 2]);
    expect(parts.map((p) => p.pages.map((x) => x.pageIndex))).toEqual([[0, 1], [2, 3, 4], [5, 6]]);
    expect(parts.map((p) => p.stamps.map((s) => s.page))).toEqual([[], [1], [1]]);
    expect(parts[0]!.markups).toHaveLength(1);
    expect(parts.map((p) => p.start)).toEqual([0, 2, 5]);
  });

  it("ignores cuts at 0, at the page count and outside", () => {
    expect(partBounds(4, [0, 4, 9, -1, 1.5])).toEqual([[0, 4]]);
    expect(partPlans(source(4, { cuts: [0, 4] }))).toHaveLength(1);
  });

  it("sends each part the numbering of its own pages, and hidden objects as deletions in their part", () => {
    const numbering = { place: "bottomCenter", format: "{n}", start: 1, from: 0, to: 9, sizePt: 10, marginPt: 20, color: [0, 0, 0] as [number, number, number] };
    const content = afterLiveEdits(emptyContent, "1:3", [{ index: 5, op: { kind: "setHidden", hidden: true } }]);
    const plans = partPlans(source(10, { cuts: [3], numbering, content }));
    expect(plans.map((p) => p.numbering)).toEqual([numbering, { ...numbering, from: 0, to: 6, start: 4 }]);
    expect(plans.map((p) => p.objects)).toEqual([[], [{ page: 0, object: 5, op: { kind: "delete" } }]]);
  });

  it("puts each fill in the part that holds its field, and sends every fill with one part", () => {
    const fills = [{ name: "a", value: "1" }, { name: "b", value: "да" }, { name: "lost", value: "x" }];
    const fields = [{ name: "a", page: 0 }, { name: "b", page: 3 }];
    const plans = partPlans(source(4, { cuts: [2], fills, fields, firstSource: 1 }));
    expect(plans.map((p) => p.fills)).toEqual([[fills[0]], [fills[1]]]);
    expect(wholePlan(source(4, { fills })).fills).toEqual(fills);
  });
});

describe("file comments in the plans", () => {
  it("go to every position that takes their page, by part, with only what changed", () => {
    // document 1's pages 0, 2, 1 and 0 again, then document 2's page 0; cut after the second position
    const plan = [[1, 0], [1, 2], [1, 1], [1, 0], [2, 0]].map(([s, p]) => ({ source: s!, pageIndex: p!, rotationDeg: 0 }));
    const fileComments = [
      { source: 1, pageIndex: 0, index: 3, kind: "note" as const, nm: "n3", сделано: true, сделалКогда: 7 },
      { source: 1, pageIndex: 2, index: 0, kind: "callout" as const, contents: "новый", сделано: false, removed: true as const },
      { source: 2, pageIndex: 0, index: 1, kind: "callout" as const, contents: "второй" },
      { source: 1, pageIndex: 4, index: 0, kind: "note" as const, сделано: true },  // its page is out of the plan
    ];
    const plans = partPlans(source(5, { plan, cuts: [2], fileComments }));
    expect(plans.map((p) => p.fileComments)).toEqual([
      [{ page: 0, index: 3, kind: "note", nm: "n3", сделано: true, сделалКогда: 7 }, { page: 1, index: 0, kind: "callout", remove: true }],
      [{ page: 1, index: 3, kind: "note", nm: "n3", сделано: true, сделалКогда: 7 }, { page: 2, index: 1, kind: "callout", contents: "второй" }],
    ]);
    expect(wholePlan(source(5, { plan })).fileComments).toBeUndefined();
  });
});

describe("inkToPlan", () => {
  it("sends opacity 1 when missing and `closed` only when true", () => {
    const open = inkToPlan({ page: 2, strokes: [[{ x: 0.1, y: 0.2 }]], color: [1, 2, 3], width: 2 });
    expect(open).toEqual({ page: 2, strokes: [[[0.1, 0.2]]], color: [1, 2, 3], width: 2, opacity: 1 });
    expect("closed" in inkToPlan({ page: 0, strokes: [], color: [0, 0, 0], width: 1, closed: false })).toBe(false);
    expect(inkToPlan({ page: 0, strokes: [], color: [0, 0, 0], width: 1, closed: true, opacity: 0.5 }, 7)).toMatchObject({ page: 7, closed: true, opacity: 0.5 });
  });

  it("drops a final .pdf in any case from the proposed name", () => {
    expect([baseName("Report.PDF"), baseName("a.pdf.pdf"), baseName("scan")]).toEqual(["Report", "a.pdf", "scan"]);
  });
});

describe("batch processing", () => {
  function backEnd() {
    let next = 10;
    return fakeInvoke({
      open_document: ({ path }: { path: string }) => ({
        docId: next++,
        info: { label: path.split("/").pop(), byteLen: 100, pageCount: 3, pages: [0, 1, 2].map((index) => ({ index, widthPt: 100, heightPt: 100, rotationDeg: 0 })) },
      }),
      apply_plan: ({ path, plan }: { path: string; plan: { pages: unknown[] } }) => ({ path, byteLen: 2_097_152, pageCount: plan.pages.length }),
      close_document: () => true,
    });
  }

  it("splits a three-page file into three named parts and closes it", async () => {
    const back = backEnd();
    const progress: number[] = [];
    const outcome = await runBatch(new NativeEngine(back.invoke), { action: "split-pages", paths: ["/in/scan.PDF"], target: "/out", rotation: 90, signature: null }, (p) => progress.push(p.done));
    expect(outcome.written).toBe(3);
    expect(back.calls.filter((c) => c.command === "apply_plan").map((c) => c.args!.path)).toEqual(["/out/scan-1.pdf", "/out/scan-2.pdf", "/out/scan-3.pdf"]);
    expect(back.calls.some((c) => c.command === "close_document")).toBe(true);
    expect(progress).toEqual([0]);
  });

  it("merges into one file and reports it", async () => {
    const back = backEnd();
    const outcome = await runBatch(new NativeEngine(back.invoke), { action: "merge", paths: ["/a.pdf", "/b.pdf"], target: "/out/m.pdf", rotation: 90, signature: null }, () => undefined);
    expect(outcome).toEqual({ written: 1, mergedText: "Объединено 2 файлов: 6 стр., 2.0 МБ", mergedPath: "/out/m.pdf" });
    expect(back.calls.filter((c) => c.command === "close_document")).toHaveLength(2);
  });

  it("never writes over a source file", async () => {
    const cases: Array<[string, string]> = [
      ["rotate", "/in"],
      ["sign", "/in/"],
      ["merge", "/in/a.pdf"],
    ];
    for (const [action, target] of cases) {
      const back = backEnd();
      const run = runBatch(new NativeEngine(back.invoke), { action: action as "rotate", paths: ["/in/a.pdf"], target, rotation: 90, signature: 1 }, () => undefined);
      await expect(run, action).rejects.toMatchObject({ code: "unsupported" });
      expect(back.calls.filter((c) => c.command === "apply_plan"), action).toEqual([]);
    }
    const back = backEnd();
    const split = runBatch(new NativeEngine(back.invoke), { action: "split-pages", paths: ["/in/a.pdf", "/in/a-2.pdf"], target: "/in", rotation: 90, signature: null }, () => undefined);
    await expect(split).rejects.toMatchObject({ code: "unsupported" });
    expect(back.calls.filter((c) => c.command === "apply_plan").map((c) => c.args!.path)).toEqual(["/in/a-1.pdf"]);
  });

  it("signs the last page and rotates every page", async () => {
    const back = backEnd();
    await runBatch(new NativeEngine(back.invoke), { action: "sign", paths: ["/a.pdf"], target: "/out", rotation: 90, signature: 4 }, () => undefined);
    const plan = back.calls.find((c) => c.command === "apply_plan")!.args!.plan as { stamps: Array<{ page: number; signature: number }> };
    expect(plan.stamps).toEqual([{ signature: 4, page: 2, x: 0.58, y: 0.78, width: 0.3, rotationDeg: 0, opacity: 1 }]);
    const back2 = backEnd();
    await runBatch(new NativeEngine(back2.invoke), { action: "rotate", paths: ["/a.pdf"], target: "/out", rotation: 270, signature: null }, () => undefined);
    const rotated = back2.calls.find((c) => c.command === "apply_plan")!.args!.plan as { pages: Array<{ rotationDeg: number }> };
    expect(rotated.pages.map((p) => p.rotationDeg)).toEqual([270, 270, 270]);
    await expect(runBatch(new NativeEngine(back2.invoke), { action: "sign", paths: ["/a.pdf"], target: "/out", rotation: 90, signature: null }, () => undefined)).rejects.toMatchObject({ message: "Подпись не выбрана" });
  });
});

describe("batch outputs", () => {
  it("refuse two sources whose results would land in one file, before anything is written", async () => {
    const back = fakeInvoke({
      open_document: ({ path }: { path: string }) => ({
        docId: 1,
        info: { label: path, byteLen: 1, pageCount: 1, pages: [{ index: 0, widthPt: 1, heightPt: 1, rotationDeg: 0 }] },
      }),
      apply_plan: ({ path }: { path: string }) => ({ path, byteLen: 1, pageCount: 1 }),
      close_document: () => true,
    });
    const job = { action: "rotate" as const, paths: ["/x/a.pdf", "/y/a.PDF"], target: "/out", rotation: 90 as const, signature: null };
    await expect(runBatch(new NativeEngine(back.invoke), job, () => undefined)).rejects.toMatchObject({
      code: "unsupported",
      message: expect.stringContaining("«a.pdf»"),
    });
    expect(back.calls).toEqual([]);
    // Spellings of one folder are one folder.
    const dotted = { ...job, paths: ["/in/a.pdf"], target: "/in/sub/.." };
    await expect(runBatch(new NativeEngine(back.invoke), dotted, () => undefined)).rejects.toMatchObject({ code: "unsupported" });
    expect(normalPath("//in/./sub/../a.pdf")).toBe("/in/a.pdf");
  });
});

describe("the area snapshot's cut", () => {
  // A 3 × 2 bitmap whose pixel (x, y) has red = 10·x + y.
  const bitmap = {
    width: 3,
    height: 2,
    rgba: Uint8Array.from({ length: 24 }, (_, i) => (i % 4 === 0 ? 10 * ((i / 4) % 3) + Math.floor(i / 12) : 255)),
  };
  const reds = (b: { width: number; height: number; rgba: Uint8Array } | null) =>
    b ? Array.from({ length: b.height }, (_, y) => Array.from({ length: b.width }, (_, x) => b.rgba[(y * b.width + x) * 4])) : null;

  it("turns the page by its plan rotation before cutting, the area measured from the top", () => {
    const whole = { x: 0, y: 0, width: 1, height: 1 };
    const cases: Array<[number, number[][]]> = [
      [0, [[0, 10, 20], [1, 11, 21]]],
      [90, [[1, 0], [11, 10], [21, 20]]],
      [180, [[21, 11, 1], [20, 10, 0]]],
      [-90, [[20, 21], [10, 11], [0, 1]]],
    ];
    for (const [turn, expected] of cases) expect(reds(turnAndCrop(bitmap, turn, whole)), String(turn)).toEqual(expected);
    expect(reds(turnAndCrop(bitmap, 90, { x: 0.5, y: 0.4, width: 0.5, height: 0.3 }))).toEqual([[10]]);
  });

  it("keeps at least one pixel and stays inside the picture", () => {
    expect(reds(turnAndCrop(bitmap, 0, { x: 0.99, y: 0.99, width: 0, height: 5 }))).toEqual([[21]]);
    expect(reds(turnAndCrop(bitmap, 0, { x: Number.NaN, y: -1, width: 9, height: 0.5 }))).toEqual([[0, 10, 20]]);
    expect(turnAndCrop({ width: 0, height: 0, rgba: new Uint8Array() }, 0, { x: 0, y: 0, width: 1, height: 1 })).toBeNull();
    expect(snapshotWidth(595)).toBe(1653);
    expect(snapshotWidth(5000)).toBe(4000);
  });
});

describe("printing through the shell", () => {
  const back = () =>
    fakeInvoke({
      apply_plan: ({ path, plan }: { path: string; plan: { pages: unknown[] } }) => ({ path, byteLen: 10, pageCount: plan.pages.length }),
      write_temp_pdf: () => "/tmp/run/quorvan-selftest.pdf",
    });

  it("writes the plan to the temporary folder and hands that file to the print service", async () => {
    const b = back();
    const printed: Array<[string, string]> = [];
    const printing = shellPrinting({ printPdf: async (path, title) => void printed.push([path, title]) }, b.invoke);
    const sent = await printPlan(new NativeEngine(b.invoke), printing, wholePlan(source(2, { cuts: [1] })), "a.pdf");
    expect(sent).toBe(true);
    expect(printed).toEqual([["/tmp/run/quorvan-print.pdf", "a.pdf"]]);
    const plan = b.calls.find((c) => c.command === "apply_plan")!.args as { path: string; plan: { pages: unknown[] } };
    expect(plan.path).toBe("/tmp/run/quorvan-print.pdf");
    expect(plan.plan.pages).toHaveLength(2);
  });

  it("answers false without a print service or when its dialog fails, and passes engine failures on", async () => {
    const b = back();
    const engine = new NativeEngine(b.invoke);
    expect(shellPrinting(null, b.invoke)).toBeNull();
    expect(await printPlan(engine, null, wholePlan(source(1)), "a.pdf")).toBe(false);
    const failing = shellPrinting({ printPdf: () => Promise.reject(new Error("нет принтера")) }, b.invoke);
    expect(await printPlan(engine, failing, wholePlan(source(1)), "a.pdf")).toBe(false);
    const refusing = new NativeEngine(fakeInvoke({ apply_plan: () => Promise.reject({ code: "malformed", message: "x" }), write_temp_pdf: () => "/t/f.pdf" }).invoke);
    await expect(printPlan(refusing, failing, wholePlan(source(1)), "a.pdf")).rejects.toMatchObject({ code: "malformed" });
    expect(folderOf("/quorvan-selftest.pdf")).toBe("/");
  });
});

describe("the area snapshot", () => {
  it("renders at 200 dpi, copies the cut, and downloads it when the clipboard refuses", async () => {
    const renders: number[] = [];
    const handle = {
      renderPage: async (_: number, request: { kind: string; width?: number }) => {
        renders.push(request.width!);
        const width = request.width!;
        const height = Math.round((width * 4) / 3);
        return { width, height, rgba: new Uint8Array(width * height * 4) };
      },
    };
    const { road, encoded, downloads, refuseClipboard } = fakeSnapshotRoad();
    expect(await snapshotArea(handle, 1, 600, 90, { x: 0.5, y: 0, width: 0.5, height: 0.25 }, 4, road)).toBe("copied");
    expect(renders).toEqual([1667]);
    // Turned a quarter: the picture is 2223 × 1667 px; the area is its right half, top quarter.
    expect(encoded).toEqual([[1111, 417]]);
    refuseClipboard();
    expect(await snapshotArea(handle, 1, 600, 0, { x: 0, y: 0, width: 1, height: 1 }, 4, road)).toBe("downloaded");
    expect(downloads).toEqual(["снимок-с5.png"]);
    const broken = { renderPage: () => Promise.reject(new Error("render")) };
    await expect(snapshotArea(broken, 0, 600, 0, { x: 0, y: 0, width: 1, height: 1 }, 0, road)).rejects.toThrow();
  });
});

describe("numbering and crop of a cut plan", () => {
  const numbering = { place: "bottomRight", format: "{n} / {всего}", start: 7, from: 3, to: 8, sizePt: 10, marginPt: 24, color: [0, 0, 0] as [number, number, number] };
  const crop = { left: 0.1, right: 0, top: 0, bottom: 0, byContent: false, from: 6, to: 7 };

  it("numbers each part's pages as the whole plan shows them, and crops only the chosen sheets", () => {
    // parts [0, 2), [2, 5), [5, 10)
    const plans = partPlans(source(10, { cuts: [2, 5], numbering, crop }));
    expect(plans.map((p) => p.numbering)).toEqual([
      null,
      { ...numbering, from: 1, to: 6, start: 7 },
      { ...numbering, from: 0, to: 3, start: 9 },
    ]);
    expect(plans.map((p) => p.crop)).toEqual([null, null, { ...crop, from: 1, to: 2 }]);
    // the labels each part's record makes (the back end's rule): the same as the whole plan shows
    const whole = Array.from({ length: 10 }, (_, i) => numberText(numbering, i));
    const parted = [[0, 2], [2, 5], [5, 10]].flatMap(([a, b], k) => {
      const own = plans[k]!.numbering as Numbering | null;
      return Array.from({ length: b! - a! }, (_, i) => (own ? numberText(own, i) : null));
    });
    expect(parted).toEqual(whole);
    expect(wholePlan(source(10, { cuts: [2, 5], numbering, crop }))).toMatchObject({ numbering, crop });
  });
});
