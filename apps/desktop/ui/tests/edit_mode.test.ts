import { describe, expect, it } from "vitest";
import { commitContentEdit, insertText, refreshObjects } from "../src/edit/content_actions";
import { fillStep, hideStep, moveStep, replaceTextStep, restoreStep, transformStep } from "../src/edit/edit_steps";
import { groupTextRuns, mergeContours } from "../src/edit/grouping";
import { hitTest } from "../src/edit/hit_test";
import type { ObjectGroup, PageObject } from "../src/edit/objects";
import { singleGroup } from "../src/edit/objects";
import { PageObjects } from "../src/edit/page_objects";
import { snapBox, snapGuides } from "../src/edit/snapping";
import { hiddenAsDeletes, revisionOf } from "../src/session/content";
import type { LiveEdit } from "../src/session/history";
import { undoWorkspace, redoWorkspace } from "../src/session/history_actions";
import { WorkspaceStore } from "../src/session/workspace_store";

const text = (index: number, x: number, t: string, extra: Partial<PageObject> = {}): PageObject => ({
  index,
  kind: "text",
  x,
  y: 700,
  width: 6 * t.length,
  height: 12,
  text: t,
  font: "Helvetica",
  fontSize: 12,
  ...extra,
});
const path = (index: number, x: number, y: number, width = 10, height = 10, extra: Partial<PageObject> = {}): PageObject => ({
  index,
  kind: "path",
  x,
  y,
  width,
  height,
  stroke: { color: [0, 0, 0], alpha: 255 },
  strokeWidth: 1,
  ...extra,
});

describe("grouping text runs into lines", () => {
  const cases: Array<{ name: string; objects: PageObject[]; texts: string[] }> = [
    {
      name: "single letters of one line join in x order",
      objects: [text(2, 12, "l"), text(0, 0, "H"), text(1, 6, "e"), text(4, 24, "o"), text(3, 18, "l")],
      texts: ["Hello"],
    },
    { name: "10 pt apart at 12 pt are two runs", objects: [text(0, 0, "one"), text(1, 28, "two")], texts: ["one", "two"] },
    { name: "5 pt apart at 12 pt are one run", objects: [text(0, 0, "one"), text(1, 23, "two")], texts: ["onetwo"] },
    {
      name: "another font starts its own line",
      objects: [text(0, 0, "a"), text(1, 6, "b", { font: "Times" })],
      texts: ["a", "b"],
    },
    {
      name: "a size more than 0.51 pt off starts its own line",
      objects: [text(0, 0, "a"), text(1, 6, "b", { fontSize: 12.6 })],
      texts: ["a", "b"],
    },
    { name: "lines that barely overlap stay apart", objects: [text(0, 0, "a"), text(1, 6, "b", { y: 707 })], texts: ["a", "b"] },
    { name: "lines overlapping by half join", objects: [text(0, 0, "a"), text(1, 6, "b", { y: 706 })], texts: ["ab"] },
  ];
  it.each(cases)("$name", ({ objects, texts }) => {
    expect(groupTextRuns(objects).map((g) => g.text)).toEqual(texts);
  });

  it("keeps other objects alone, orders by first member and takes the union box", () => {
    const groups = groupTextRuns([path(0, 0, 0), text(2, 10, "b"), text(1, 0, "a")]);
    expect(groups.map((g) => g.members)).toEqual([[0], [1, 2]]);
    expect(groups[1]).toMatchObject({ x: 0, width: 16, kind: "text" });
  });
});

describe("merging contours", () => {
  const merged = (groups: ObjectGroup[], W = 600, H = 800) => mergeContours(groups, W, H).map((g) => g.members);
  it.each([
    { name: "touching segments of one paint join", objects: [path(0, 0, 0), path(1, 10.5, 0), path(2, 21, 0)], want: [[0, 1, 2]] },
    { name: "a gap over 1 pt keeps them apart", objects: [path(0, 0, 0), path(1, 11.5, 0)], want: [[0], [1]] },
    {
      name: "another stroke colour keeps them apart",
      objects: [path(0, 0, 0), path(1, 5, 0, 10, 10, { stroke: { color: [255, 0, 0], alpha: 255 } })],
      want: [[0], [1]],
    },
    {
      name: "a page-sized path is no candidate",
      objects: [path(0, 0, 0, 700, 10), path(1, 5, 0)],
      want: [[0], [1]],
    },
    { name: "text never merges", objects: [text(0, 0, "a"), path(1, 0, 700)], want: [[0], [1]] },
  ])("$name", ({ objects, want }) => {
    expect(merged(groupTextRuns(objects))).toEqual(want);
  });

  it("leaves sets over 500 members and stops at the test cap", () => {
    const chain = Array.from({ length: 501 }, (_, i) => path(i, i * 10, 0));
    expect(mergeContours(chain.map(singleGroup), 6000, 800)).toHaveLength(501);
    const capped = mergeContours(chain.slice(0, 10).map(singleGroup), 6000, 800, {
      touch: 1, cell: 24, totalTests: 1, cellTests: 250_000, minMembers: 2, maxMembers: 500, pageShare: 1.02,
    });
    expect(capped.length).toBeGreaterThan(1);
  });
});

describe("snapping and picking", () => {
  const box = { x: 100, y: 100, width: 50, height: 20 };
  const neighbour = { x: 155, y: 100, width: 40, height: 20 };
  it("snaps an edge within 6 screen px onto a neighbour's edge and shows the guide", () => {
    const targets = snapGuides({ ...box, x: 101 }, [neighbour], 600, 800);
    // Right edge 151 is 4 pt = 4 px from the neighbour's left edge at scale 1.
    const snapped = snapBox({ ...box, x: 101 }, targets, 1);
    expect(snapped.box.x).toBe(105);
    expect(snapped.guides.x).toEqual({ at: 155, kind: "object" });
    // At scale 0.5 the same 4 pt are 2 px; at scale 2 they are 8 px and nothing snaps.
    expect(snapBox({ ...box, x: 101 }, targets, 2).guides.x).toBeNull();
  });

  it("the page's middle is a target, distant objects are not", () => {
    const targets = snapGuides(box, [{ x: 500, y: 700, width: 10, height: 10 }], 600, 800);
    expect(targets.x.map((g) => g.at)).toEqual([0, 600, 300]);
  });

  const W = 600;
  const H = 800;
  const groups = [path(0, 0, 0, 600, 800), path(1, 100, 100, 200, 0.5), path(2, 120, 90, 20, 20)].map(singleGroup);
  const boxes = groups.map((g) => ({ x: g.x, y: g.y, width: g.width, height: g.height }));
  it.each([
    { name: "a page-sized rectangle cannot be picked", at: { x: 500, y: 500 }, want: null },
    { name: "a thin line is caught within its 8 px hit box", at: { x: 200, y: 103 }, want: 1 },
    { name: "the smaller of two hits wins: a line over a box", at: { x: 125, y: 100 }, want: 1 },
    { name: "off the line the box is hit", at: { x: 125, y: 108 }, want: 2 },
    { name: "the selected box wins its own box over the line in it", at: { x: 125, y: 100 }, selected: 2, want: 2 },
    { name: "the selected line wins where the box would", at: { x: 125, y: 103 }, selected: 1, want: 1 },
    { name: "outside the selected box the smallest hit wins", at: { x: 200, y: 100 }, selected: 2, want: 1 },
    { name: "a selected page-sized rectangle wins nothing", at: { x: 500, y: 500 }, selected: 0, want: null },
  ])("$name", ({ at, want, selected }) => {
    expect(hitTest(groups, boxes, at, W, H, selected ?? null)).toBe(want);
  });
});

describe("the live edits of an action", () => {
  const group: ObjectGroup = { ...singleGroup(path(3, 10, 10, 20, 10)), members: [3, 4], x: 10, y: 10, width: 40, height: 10 };
  const members = [path(3, 10, 10, 20, 10), path(4, 30, 10, 20, 10)];
  it("resizing a group scales each member about the group box", () => {
    const step = transformStep(group, members, 10, 10, 80, 20);
    expect(step.pairs.map((p) => p.edit)).toEqual([
      { index: 3, op: { kind: "resize", width: 40, height: 20 } },
      { index: 4, op: { kind: "resize", width: 40, height: 20 } },
      { index: 4, op: { kind: "move", dx: 20, dy: 0 } },
    ]);
  });
  it("hiding skips members already hidden and restoring takes only hidden ones", () => {
    expect(hideStep(group, new Set([3])).pairs.map((p) => p.edit.index)).toEqual([4]);
    expect(hideStep(group, new Set([3, 4])).pairs).toEqual([]);
    expect(restoreStep(group, new Set([4])).pairs.map((p) => p.edit)).toEqual([{ index: 4, op: { kind: "setHidden", hidden: false } }]);
  });
  it("a recolour's inverse gives back the group's paint, black at 255 when it had none", () => {
    expect(fillStep(group, [255, 0, 0], 128).pairs[0]!.undo.op).toEqual({ kind: "setFill", color: [0, 0, 0], alpha: 255 });
  });
});

/** A workspace in edit mode on one document of one page that stands twice in the plan. */
function workspaceOf(handle: object) {
  const store = new WorkspaceStore("edit", { addDocument() {}, removeDocument() {}, clear() {} } as never);
  const plan = [{ source: 1, pageIndex: 0, rotationDeg: 0 }, { source: 1, pageIndex: 0, rotationDeg: 0 }];
  store.update((s) => ({
    ...s,
    handles: new Map([[1, handle as never]]),
    documents: new Map([[1, { label: "a.pdf", byteLen: 1, pageCount: 1, pages: [{ index: 0, widthPt: 600, heightPt: 800, rotationDeg: 0 }] }]]),
    session: { ...s.session, plan },
  }));
  return { store, ctx: { store, objects: new PageObjects() } };
}

/** A document page with objects, answering live edits and counting lists; `failAt` makes one edit fail. */
function fakePage(objects: PageObject[], failAt: number | null = null) {
  const sent: LiveEdit[] = [];
  let lists = 0;
  let calls = 0;
  const handle = {
    sourceId: 1,
    async editObject(_page: number, index: number, op: Record<string, unknown>) {
      if (calls++ === failAt) throw { code: "malformed", message: "на странице нет объекта" };
      sent.push({ index, op });
    },
    async listObjects() {
      lists++;
      return objects;
    },
    async objectsInfo() {
      return [];
    },
    async addText() {
      throw { code: "malformed", message: "шрифт не подходит" };
    },
    async addImage() {
      return 9;
    },
    async retypeText() {
      return 9;
    },
  };
  const { store, ctx } = workspaceOf(handle);
  return { ctx, store, sent, lists: () => lists, handle };
}

describe("content edits against the document", () => {
  const three = [path(0, 0, 0), path(1, 10, 0), path(2, 20, 0)];
  const group = { ...singleGroup(three[0]!), members: [0, 1, 2] };

  it("a group move sends one entry, shifts boxes without a list, and undo sends it back", async () => {
    const { ctx, store, sent, lists, handle } = fakePage(three);
    await refreshObjects(ctx, { source: 1, pageIndex: 0 }, handle);
    expect(await commitContentEdit(ctx, 0, moveStep(group, 5, -2))).toBe(true);
    expect(sent).toHaveLength(3);
    expect(store.session.history.undoStack).toHaveLength(1);
    expect(lists()).toBe(1);
    expect(ctx.objects.list("1:0")!.objects.map((o) => o.x)).toEqual([5, 15, 25]);
    // The second place of the page shows the same list.
    expect(ctx.objects.groups("1:0", 600, 800)).toHaveLength(1);
    await undoWorkspace(store);
    expect(sent.slice(3).map((e) => e.op)).toEqual(Array(3).fill({ kind: "move", dx: -5, dy: 2 }));
    await redoWorkspace(store);
    expect(sent).toHaveLength(9);
  });

  it("any edit but a move lists the page again", async () => {
    const { ctx, lists, handle } = fakePage(three);
    await refreshObjects(ctx, { source: 1, pageIndex: 0 }, handle);
    await commitContentEdit(ctx, 0, fillStep(group, [255, 0, 0], 255));
    await new Promise((r) => setTimeout(r, 0));
    expect(lists()).toBe(2);
  });

  it("hide then restore leaves nothing to delete; a second hide sends nothing", async () => {
    const { ctx, store, sent } = fakePage(three);
    const one = singleGroup(three[1]!);
    await commitContentEdit(ctx, 0, hideStep(one, new Set()));
    expect(hiddenAsDeletes(store.session.plan, store.session.content)).toEqual([
      { page: 0, object: 1, op: { kind: "delete" } },
      { page: 1, object: 1, op: { kind: "delete" } },
    ]);
    const hidden = new Set(store.session.content.hidden["1:0"]);
    expect(await commitContentEdit(ctx, 1, hideStep(one, hidden))).toBe(false);
    expect(sent).toHaveLength(1);
    await commitContentEdit(ctx, 1, restoreStep(one, hidden));
    expect(hiddenAsDeletes(store.session.plan, store.session.content)).toEqual([]);
  });

  it("a part-way failure takes back what was applied and leaves no entry", async () => {
    const { ctx, store, sent } = fakePage(three, 1);
    expect(await commitContentEdit(ctx, 0, moveStep(group, 5, 0))).toBe(false);
    expect(sent.map((e) => [e.index, e.op.dx])).toEqual([[0, 5], [0, -5]]);
    expect(store.session.history.undoStack).toEqual([]);
    expect(store.session.dirty).toBe(false);
    expect(store.session.errorText).toContain("Файл повреждён");
  });

  it("an insert is undone by hiding the new object, and a failed insert shows the error", async () => {
    const { ctx, store } = fakePage(three);
    expect(await insertText(ctx, "x", { name: "f", bytes: new Uint8Array() }, 12, [0, 0, 0])).toBe(false);
    expect(store.session.errorText).toContain("Файл повреждён");
    const { insertImage } = await import("../src/edit/content_actions");
    await insertImage(ctx, { width: 1, height: 1, rgba: new Uint8Array(4) }, 10, 10);
    expect(store.session.history.undoStack.at(-1)).toMatchObject({ kind: "правка", inverse: [{ index: 9, op: { kind: "setHidden", hidden: true } }] });
    await undoWorkspace(store);
    expect(store.session.content.hidden["1:0"]).toEqual([9]);
  });
});

describe("the picture placer's crop", () => {
  it("a south-east drag with proportions kept keeps the crop's shape; without them each edge moves freely", async () => {
    const { dragCropHandle, croppedSize } = await import("../src/edit/crop");
    const start = { left: 0, top: 0, right: 1, bottom: 0.5 };
    const kept = dragCropHandle(start, "se", -0.5, 0, true);
    expect(kept).toEqual({ left: 0, top: 0, right: 0.5, bottom: 0.25 });
    expect(dragCropHandle(start, "se", -0.5, 0, false)).toEqual({ left: 0, top: 0, right: 0.5, bottom: 0.5 });
    expect(dragCropHandle(start, "nw", 2, 2, false)).toEqual({ left: 0.95, top: 0.45, right: 1, bottom: 0.5 });
    expect(croppedSize(kept, 200, 100)).toEqual({ width: 100, height: 25 });
  });

  it("moving keeps the rectangle inside the picture, and an empty width counts as 1", async () => {
    const { moveCrop, pageWidthOf } = await import("../src/edit/crop");
    const moved = moveCrop({ left: 0.2, top: 0.2, right: 0.6, bottom: 0.4 }, 1, -1);
    expect(Object.values(moved).map((v) => Math.round(v * 1000) / 1000)).toEqual([0.6, 0, 1, 0.2]);
    expect([pageWidthOf(""), pageWidthOf("0"), pageWidthOf("250,4")]).toEqual([1, 1, 250]);
  });
});

describe("font helpers", () => {
  it("filters fonts by Cyrillic and names missing characters once", async () => {
    const { fontsFor, missingCharacters, fontLabel } = await import("../src/edit/fonts");
    const fonts = [
      { name: "A", path: "/a", cyrillic: true, style: "Bold" },
      { name: "B", path: "/b", cyrillic: false },
    ];
    expect(fontsFor(fonts, "Привет").map((f) => f.name)).toEqual(["A"]);
    expect(fontsFor(fonts, "Hi").map((f) => f.name)).toEqual(["A", "B"]);
    expect(fontLabel(fonts[1]!, " — без кириллицы")).toBe("B — без кириллицы");
    expect(fontLabel(fonts[0]!, " — без кириллицы")).toBe("A Bold");
    expect(missingCharacters("Ох о x", "Hox")).toEqual(["О", "х", "о"]);
    expect(missingCharacters("Ох", undefined)).toEqual([]);
  });
});

/**
 * A page whose objects take the live edits, like the back end's: listings come brief (no text, no paint of
 * text), full records on request. While held, answers wait for `release` (all, in turn) or `releaseLast`
 * (the newest, as answers of a back end serving requests side by side may overtake); each answer is read
 * off the page when asked, or when released (the back end ran a later edit first). `onEdit` runs after each
 * edit is applied, before its answer.
 */
function heldDocument(objects: PageObject[], answers: "when asked" | "when released") {
  const page = objects.map((o) => ({ ...o }));
  const waiting: Array<() => void> = [];
  let holding = false;
  const later = <T,>(read: () => T): Promise<T> => {
    if (!holding) return Promise.resolve(read());
    const early = answers === "when asked" ? read() : undefined;
    return new Promise((resolve) => waiting.push(() => resolve(early ?? read())));
  };
  const brief = (o: PageObject): PageObject => (o.kind === "text" ? { ...o, text: undefined, fill: undefined } : { ...o });
  const doc = { onEdit: null as null | (() => Promise<void>) };
  const handle = {
    sourceId: 1,
    async editObject(_page: number, index: number, op: Record<string, unknown>) {
      const o = page.find((x) => x.index === index)!;
      if (op.kind === "move") {
        o.x += Number(op.dx);
        o.y += Number(op.dy);
      }
      if (op.kind === "setFill") o.fill = { color: op.color as [number, number, number], alpha: Number(op.alpha) };
      if (op.kind === "setText") o.text = String(op.text);
      await doc.onEdit?.();
    },
    listObjects: () => later(() => page.map(brief)),
    objectsInfo: (_page: number, indices: number[]) => later(() => page.filter((o) => indices.includes(o.index)).map((o) => ({ ...o }))),
  };
  return Object.assign(doc, {
    handle,
    page,
    hold: () => void (holding = true),
    release: () => {
      holding = false;
      for (const answer of waiting.splice(0)) answer();
    },
    releaseLast: () => waiting.pop()?.(),
  });
}

const settle = async () => {
  for (let k = 0; k < 10; k++) await new Promise((resolve) => setTimeout(resolve, 0));
};

describe("the object list follows live edits whatever order the answers come in", () => {
  const shape = path(0, 100, 100, 20, 20, { fill: { color: [0, 0, 0], alpha: 255 } });
  const line = text(1, 50, "Lorem ipsum", { fill: { color: [0, 0, 0], alpha: 255 } });
  const target = { source: 1, pageIndex: 0 };
  const red: [number, number, number] = [255, 0, 0];
  type Doc = ReturnType<typeof heldDocument>;
  type Ctx = ReturnType<typeof workspaceOf>["ctx"];
  const groupOf = (ctx: Ctx, index: number) => ctx.objects.groups("1:0", 600, 800).find((g) => g.members.includes(index))!;
  const shapeGroup = (ctx: Ctx) => groupOf(ctx, 0);
  /** Listed, then filled and moved while the listing after the fill is held; released after or during the move. */
  const fillThenMove = async (ctx: Ctx, doc: Doc, released: "after the move" | "during the move") => {
    await refreshObjects(ctx, target, doc.handle);
    doc.hold();
    await commitContentEdit(ctx, 0, fillStep(shapeGroup(ctx), red, 255));
    if (released === "during the move") {
      doc.onEdit = async () => {
        doc.release();
        await settle();
      };
    }
    await commitContentEdit(ctx, 0, moveStep(shapeGroup(ctx), 5, -3));
    doc.release();
  };

  const cases: Array<{ name: string; answers: "when asked" | "when released"; run: (ctx: Ctx, doc: Doc) => Promise<void> }> = [
    {
      name: "a fill lands while the first listing is on its way",
      answers: "when asked",
      run: async (ctx, doc) => {
        doc.hold();
        void refreshObjects(ctx, target, doc.handle);
        await commitContentEdit(ctx, 0, fillStep(singleGroup(shape), red, 255));
        doc.release();
      },
    },
    {
      name: "a move lands while the page is listed after a fill",
      answers: "when asked",
      run: (ctx, doc) => fillThenMove(ctx, doc, "after the move"),
    },
    {
      name: "the listing after a fill is read after the move that followed it",
      answers: "when released",
      run: (ctx, doc) => fillThenMove(ctx, doc, "after the move"),
    },
    {
      name: "the listing after a fill is answered while the next move's edit is on its way",
      answers: "when released",
      run: (ctx, doc) => fillThenMove(ctx, doc, "during the move"),
    },
    {
      name: "two moves while a listing is on its way",
      answers: "when released",
      run: async (ctx, doc) => {
        doc.hold();
        void refreshObjects(ctx, target, doc.handle);
        const group = singleGroup(shape);
        await commitContentEdit(ctx, 0, moveStep(group, 5, 0));
        await commitContentEdit(ctx, 1, moveStep(group, 0, 7));
        doc.release();
      },
    },
  ];
  it.each(cases)("$name", async ({ answers, run }) => {
    const doc = heldDocument([shape, line], answers);
    const { store, ctx } = workspaceOf(doc.handle);
    await run(ctx, doc);
    await settle();
    const shown = ctx.objects.list("1:0")!;
    expect(shown.revision).toBe(revisionOf(store.session.content, target));
    const box = (o: PageObject) => ({ index: o.index, x: o.x, y: o.y, fill: o.kind === "text" ? undefined : o.fill });
    expect(shown.objects.map(box)).toEqual(doc.page.map(box));
  });

  it("the selected line's text is asked again after each fresh listing; an answer asked of an older one is dropped", async () => {
    const doc = heldDocument([shape, line], "when asked");
    const { ctx } = workspaceOf(doc.handle);
    await refreshObjects(ctx, target, doc.handle);
    const ask = (indices: number[]) => doc.handle.objectsInfo(0, indices);
    const lineGroup = () => groupOf(ctx, 1);
    // As the panel does: the text is asked on selection and again on each fresh listing of the page.
    let seen = ctx.objects.list("1:0")!.listing;
    ctx.objects.subscribe(() => {
      const listing = ctx.objects.list("1:0")!.listing;
      if (listing === seen) return;
      seen = listing;
      ctx.objects.loadDetails("1:0", lineGroup(), ask);
    });
    ctx.objects.loadDetails("1:0", lineGroup(), ask);
    await settle();
    expect(lineGroup().text).toBe("Lorem ipsum");

    await commitContentEdit(ctx, 0, replaceTextStep(lineGroup(), "Lorem edited", "Lorem ipsum"));
    await settle();
    expect(lineGroup()).toMatchObject({ text: "Lorem edited", fill: { color: [0, 0, 0], alpha: 255 } });

    // Rewritten twice; the text asked of the first fresh listing comes back last.
    doc.hold();
    await commitContentEdit(ctx, 0, replaceTextStep(lineGroup(), "Lorem again", "Lorem edited"));
    doc.releaseLast();
    await settle();
    await commitContentEdit(ctx, 0, replaceTextStep(lineGroup(), "Lorem third", "Lorem again"));
    for (let k = 0; k < 3; k++) {
      doc.releaseLast();
      await settle();
    }
    doc.release();
    await settle();
    expect(lineGroup().text).toBe("Lorem third");
  });

  it("a fresh listing brings the selected line's record along: the panel never shows it without its text", async () => {
    const doc = heldDocument([shape, line], "when asked");
    const { ctx } = workspaceOf(doc.handle);
    await refreshObjects(ctx, target, doc.handle);
    ctx.objects.select({ key: "1:0", index: 1 });
    ctx.objects.loadDetails("1:0", groupOf(ctx, 1), (indices) => doc.handle.objectsInfo(0, indices));
    await settle();
    const shown: string[] = [];
    ctx.objects.subscribe(() => shown.push(groupOf(ctx, 1).text));
    await commitContentEdit(ctx, 0, fillStep(groupOf(ctx, 1), red, 255));
    await settle();
    expect(shown.length).toBeGreaterThan(0);
    expect(shown).not.toContain("");
    expect(groupOf(ctx, 1)).toMatchObject({ text: "Lorem ipsum", fill: { color: red, alpha: 255 } });
  });
});
