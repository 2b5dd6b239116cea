// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { useState } from "preact/hooks";
import type { Bitmap, DocumentInfo, LinkTarget, PageLink, RenderRequest, TextRun } from "../src/engine/types";
import { PdfEngineError } from "../src/engine/errors";
import type { PageScrollProps } from "../src/page/PageScroll";
import { PageScroll } from "../src/page/PageScroll";
import { contentKey, pageBitmaps } from "../src/render/caches";
import { PIXELS_REST_MS } from "../src/render/pixels_first";
import { ZOOM_REST_MS } from "../src/render/region";
import { planOfDocument } from "../src/session/plan";
import type { PlannedPage } from "../src/session/plan";
import { freshRoot } from "./shell_fakes";

const VIEW = { width: 800, height: 600 };

// happy-dom lays nothing out: the column gets a fixed size and every sheet the box its style gives it.
const restores: Array<() => void> = [];
function stub(proto: object, name: string, get: (this: HTMLElement) => unknown) {
  const own = Object.getOwnPropertyDescriptor(proto, name);
  Object.defineProperty(proto, name, { configurable: true, get });
  restores.push(() => (own ? Object.defineProperty(proto, name, own) : delete (proto as Record<string, unknown>)[name]));
}
function fakeLayout() {
  const column = () => document.querySelector<HTMLElement>(".page-scroll");
  stub(HTMLElement.prototype, "clientWidth", function () {
    return this.classList.contains("page-scroll") ? VIEW.width : 0;
  });
  stub(HTMLElement.prototype, "clientHeight", function () {
    return this.classList.contains("page-scroll") ? VIEW.height : 0;
  });
  const rect = HTMLElement.prototype.getBoundingClientRect;
  HTMLElement.prototype.getBoundingClientRect = function (this: HTMLElement) {
    const box = (left: number, top: number, width: number, height: number) =>
      ({ left, top, width, height, x: left, y: top, right: left + width, bottom: top + height, toJSON() {} }) as DOMRect;
    if (this.classList.contains("page-scroll")) return box(0, 0, VIEW.width, VIEW.height);
    if (this.classList.contains("page-paper")) {
      const cell = this.parentElement!;
      const scroller = column()!;
      return box(
        parseFloat(this.style.left) - scroller.scrollLeft,
        parseFloat(cell.style.top) - scroller.scrollTop,
        parseFloat(this.style.width),
        parseFloat(this.style.height),
      );
    }
    return box(0, 0, 0, 0);
  };
  restores.push(() => (HTMLElement.prototype.getBoundingClientRect = rect));
  // Nor does it draw: a context that takes every call is enough to follow what is drawn where.
  const getContext = HTMLCanvasElement.prototype.getContext;
  const context = {
    putImageData: () => undefined,
    drawImage: () => undefined,
    clearRect: () => undefined,
    measureText: (text: string) => ({ width: text.length * 50 }),
    font: "",
  };
  HTMLCanvasElement.prototype.getContext = (() => context) as unknown as typeof getContext;
  const holder = globalThis as { ImageData?: unknown };
  const imageData = holder.ImageData;
  holder.ImageData = class {
    constructor(readonly data: Uint8ClampedArray, readonly width: number, readonly height: number) {}
  };
  restores.push(() => {
    HTMLCanvasElement.prototype.getContext = getContext;
    holder.ImageData = imageData;
  });
}

interface Asked {
  page: number;
  request: RenderRequest;
}

function fakeHandle(options: { runs?: TextRun[]; links?: PageLink[]; fail?: boolean } = {}) {
  const asked: Asked[] = [];
  const textAsked: number[] = [];
  return {
    asked,
    textAsked,
    handle: {
      renderPage: async (page: number, request: RenderRequest): Promise<Bitmap> => {
        asked.push({ page, request });
        if (options.fail) throw new PdfEngineError("pdfium", "страница не грузится");
        const width = request.kind === "width" ? request.width : request.width;
        const height = request.kind === "width" ? Math.round(width * 1.414) : request.height;
        return { width, height, rgba: new Uint8Array(width * height * 4) };
      },
      pageText: async (page: number) => {
        textAsked.push(page);
        return options.runs ?? [];
      },
      pageLinks: async () => options.links ?? [],
    },
  };
}

function a4Document(pages: number): DocumentInfo {
  return {
    label: "a.pdf",
    byteLen: 1,
    pageCount: pages,
    pages: Array.from({ length: pages }, (_, index) => ({ index, widthPt: 595, heightPt: 842, rotationDeg: 0 })),
  };
}

let root: HTMLElement;
let source = 100;
beforeEach(() => {
  fakeLayout();
  source++;
});
// Registered first so that it runs last, after the root is gone.
afterEach(() => {
  while (restores.length) restores.pop()!();
});
freshRoot((el) => (root = el));

const wait = (ms: number) => act(() => new Promise<void>((resolve) => setTimeout(resolve, ms)));
// Waits until `done` holds (a loaded machine may take far longer than the column's own timers), at most a minute.
async function until(done: () => boolean) {
  for (let tries = 0; tries < 6000 && !done(); tries++) await wait(10);
}

function column(overrides: Partial<PageScrollProps> & { handle: ReturnType<typeof fakeHandle>["handle"]; plan: PlannedPage[]; pages: number }) {
  const { handle, pages, ...rest } = overrides;
  const props: PageScrollProps = {
    documents: new Map([[source, a4Document(pages)]]),
    handles: new Map([[source, handle]]),
    current: 0,
    startPage: null,
    onCurrentChange: () => undefined,
    zoom: "fit-page",
    pageLayout: "continuous",
    onScaleChange: () => undefined,
    onZoomStep: () => undefined,
    scrollMemo: { current: 0 },
    hits: [],
    activeHit: null,
    revisions: [],
    editable: false,
    readable: true,
    onFollowLink: () => undefined,
    snapshotMode: false,
    onSnapshot: () => undefined,
    ...rest,
  };
  return <PageScroll {...props} />;
}

const mountedPages = () => Array.from(root.querySelectorAll(".page-cell")).map((cell) => Number(cell.getAttribute("data-page")));

describe("the page column", () => {
  it("renders a turned page at high zoom as a small base in one request and then a sharp region of what is visible", async () => {
    const fake = fakeHandle();
    const plan = [{ source, pageIndex: 0, rotationDeg: 90 }];
    await act(() => render(column({ handle: fake.handle, plan, pages: 1, zoom: 8 }), root));
    const baseBands = () => fake.asked.filter((a) => a.request.kind === "region" && a.request.fullWidth === 1100);
    const sharp = () =>
      fake.asked
        .filter((a) => a.request.kind === "region" && a.request.fullWidth === 4760)
        .map((a) => a.request as Extract<RenderRequest, { kind: "region" }>);
    await until(() => baseBands().length > 0 && sharp().length > 0);
    await wait(20);
    const bands = baseBands();
    expect(bands).toHaveLength(1);
    const base = bands[0]!.request as Extract<RenderRequest, { kind: "region" }>;
    expect(base).toMatchObject({ x: 0, y: 0, width: 1100 });
    expect(base.height).toBeGreaterThan(1100);
    expect(fake.asked.some((a) => a.request.kind === "width")).toBe(false);
    expect(sharp()).toHaveLength(1);
    // The sheet stands 24 px in from the column's corner, so 776 × 576 px of its top-left corner show. Turned
    // back, that is 576 × 776 px at the unturned page's bottom-left (the sheet is 6736 px tall): first just that.
    expect(sharp()[0]).toMatchObject({ x: 0, width: 576, y: 6736 - 776, height: 776 });
    const overlay = root.querySelector<HTMLCanvasElement>(".page-region")!;
    expect(overlay.hidden).toBe(false);
    expect(root.querySelector(".page-unturned")!.getAttribute("style")).toContain("rotate(90deg)");
    // 100 px down the column the sheet shows rows 76 to 676, the unturned page's columns 76 to 676: once the
    // scroll rests, that grown by 35 % of each side where the page goes on.
    const box = root.querySelector<HTMLElement>(".page-scroll")!;
    await act(() => {
      box.scrollTop = 100;
      box.dispatchEvent(new Event("scroll"));
    });
    await until(() => sharp().length > 1);
    expect(sharp()).toHaveLength(2);
    const region = sharp()[1]!;
    expect(region).toMatchObject({ x: 0, width: Math.ceil(676 + 600 * 0.35), y: Math.floor(6736 - 776 - 776 * 0.35), height: 6736 - Math.floor(6736 - 776 - 776 * 0.35) });
    expect(region.width * region.height).toBeLessThanOrEqual(16_000_000);
    expect(overlay.hidden).toBe(false);
  });

  it("keys page bitmaps by content revision: a remount draws from the cache, a new revision renders again", async () => {
    const fake = fakeHandle();
    const plan = planOfDocument(source, 1);
    await act(() => render(column({ handle: fake.handle, plan, pages: 1, revisions: [0] }), root));
    // The bitmap is cached once its last band is drawn; a loaded machine may take longer than a few ms.
    for (let tries = 0; tries < 100 && pageBitmaps.nearest(contentKey(source, 0, 0), 1) === null; tries++) await wait(10);
    const first = fake.asked.length;
    expect(first).toBeGreaterThan(0);
    expect(root.querySelector(".page-paper")!.classList.contains("busy")).toBe(false);
    await act(() => render(null, root));
    await act(() => render(column({ handle: fake.handle, plan, pages: 1, revisions: [0] }), root));
    await wait(20);
    expect(fake.asked.length).toBe(first);
    await act(() => render(column({ handle: fake.handle, plan, pages: 1, revisions: [7] }), root));
    await wait(20);
    expect(fake.asked.length).toBeGreaterThan(first);
  });

  it("mounts only the pages near the viewport", async () => {
    const fake = fakeHandle();
    await act(() => render(column({ handle: fake.handle, plan: planOfDocument(source, 50), pages: 50, zoom: 1 }), root));
    await wait(5);
    // A4 at 100 % is 842 px tall: the band up to two viewports below the top meets pages 1 and 2.
    expect(mountedPages()).toEqual([1, 2]);
    expect(new Set(fake.asked.map((a) => a.page))).toEqual(new Set([0, 1]));
  });

  it("renders the page on screen, then the one ahead; the others mounted draw only as they come into view", async () => {
    const asked: number[] = [];
    const answers: Array<() => void> = [];
    const handle = {
      renderPage: (page: number, request: RenderRequest): Promise<Bitmap> => {
        asked.push(page);
        const width = request.kind === "width" ? request.width : request.width;
        const height = request.kind === "width" ? Math.round(width * 1.414) : request.height;
        return new Promise((resolve) => answers.push(() => resolve({ width, height, rgba: new Uint8Array(width * height * 4) })));
      },
      pageText: async () => [],
      pageLinks: async () => [],
    };
    const answerAll = async () => {
      while (answers.length > 0) await act(() => answers.shift()!());
      await wait(5);
    };
    const busy = () =>
      Array.from(root.querySelectorAll(".page-paper.busy")).map((paper) => Number(paper.parentElement!.getAttribute("data-page")));
    // At 100 % a page and its gap take 866 px: 100 px into page 4 the viewport shows it alone, and the band
    // mounted around it meets pages 3 and 5.
    const memo = { current: 3 * 866 + 100 };
    const plan = planOfDocument(source, 10);
    // The owner takes every current page the column reports: the direction of travel follows it.
    function Owner() {
      const [current, setCurrent] = useState(3);
      return column({ handle, plan, pages: 10, zoom: 1, current, onCurrentChange: setCurrent, scrollMemo: memo });
    }
    await act(() => render(<Owner />, root));
    await wait(5);
    expect(mountedPages()).toEqual([3, 4, 5]);
    expect(asked).toEqual([3]);
    await act(() => answers.shift()!());
    await wait(5);
    // Travel is down until the current page moves: page 5 is ahead, page 3 above waits for the view.
    expect(asked).toEqual([3, 4]);
    await answerAll();
    expect(busy()).toEqual([3]);
    // Scrolled on, a page drawn when it comes into view, the next one down read ahead; one going up reads
    // ahead upwards. Each page is asked for once.
    const scroller = root.querySelector<HTMLElement>(".page-scroll")!;
    const cases: Array<[string, number, number[]]> = [
      ["down into page 6", 5 * 866 + 100, [5, 6]],
      ["back up into page 3", 2 * 866 + 100, [2, 1]],
    ];
    for (const [name, top, more] of cases) {
      const before = asked.length;
      scroller.scrollTop = top;
      await act(() => void scroller.dispatchEvent(new Event("scroll")));
      await wait(5);
      await answerAll();
      await answerAll();
      expect(asked.slice(before), name).toEqual(more);
    }
    expect(new Set(asked).size, "each page once").toBe(asked.length);
  });

  it("withdraws the page read ahead in the commit that jumps away, before the page jumped to is asked for", async () => {
    // Pages read ahead into the cache are made into bitmaps through an offscreen canvas.
    const holder = globalThis as { OffscreenCanvas?: unknown };
    const had = holder.OffscreenCanvas;
    holder.OffscreenCanvas = class {
      constructor(readonly width: number, readonly height: number) {}
      getContext() {
        return { putImageData: () => undefined };
      }
      transferToImageBitmap() {
        return { width: this.width, height: this.height, close: () => undefined };
      }
    };
    restores.push(() => (holder.OffscreenCanvas = had));
    // Page 1 is drawn at once; the others stay in flight.
    const asked: Array<{ page: number; signal?: AbortSignal; withdrawnBefore: number[] }> = [];
    const handle = {
      renderPage: (page: number, request: RenderRequest, signal?: AbortSignal): Promise<Bitmap> => {
        asked.push({ page, signal, withdrawnBefore: asked.filter((a) => a.signal?.aborted).map((a) => a.page) });
        const width = request.kind === "width" ? request.width : request.width;
        const height = request.kind === "width" ? Math.round(width * 1.414) : request.height;
        if (page === 0) return Promise.resolve({ width, height, rgba: new Uint8Array(width * height * 4) });
        // Until withdrawn: a render left hanging would hold the column's gates for the tests after this one.
        return new Promise((_, reject) => signal?.addEventListener("abort", () => reject(new Error("withdrawn"))));
      },
      pageText: async () => [],
      pageLinks: async () => [],
    };
    const plan = planOfDocument(source, 10);
    const at = (current: number) => column({ handle, plan, pages: 10, pageLayout: "single", current });
    await act(() => render(at(0), root));
    await until(() => asked.some((a) => a.page === 1));
    // The page ahead is not mounted in the single layout: it is read into the cache.
    expect(asked.map((a) => a.page)).toEqual([0, 1]);
    await act(() => render(at(5), root));
    await until(() => asked.some((a) => a.page === 5));
    expect(asked.find((a) => a.page === 5)!.withdrawnBefore).toContain(1);
    await act(() => render(null, root));
  });

  it("asks for a drawn page's new width only once quick zoom steps rest", async () => {
    const fake = fakeHandle();
    const plan = planOfDocument(source, 1);
    const at = (zoom: number) => column({ handle: fake.handle, plan, pages: 1, zoom });
    await act(() => render(at(1), root));
    for (let tries = 0; tries < 100 && pageBitmaps.nearest(contentKey(source, 0, 0), 1) === null; tries++) await wait(10);
    const widths = () => fake.asked.map((a) => (a.request.kind === "region" ? a.request.fullWidth : a.request.width));
    expect(widths()).toEqual([675]);
    // 125 % and 200 % within a few ms: the stretched bitmap shows at once, no render of 1000 px is asked.
    await act(() => render(at(1.25), root));
    await wait(5);
    expect(root.querySelector(".page-paper")!.classList.contains("busy")).toBe(false);
    await act(() => render(at(2), root));
    await wait(ZOOM_REST_MS + 100);
    expect(widths()).toEqual([675, 1400]);
  });

  it("after a zoom step into high zoom asks for the sharp region in view before the base bitmap under it", async () => {
    const fake = fakeHandle();
    const plan = planOfDocument(source, 1);
    const at = (zoom: number) => column({ handle: fake.handle, plan, pages: 1, zoom });
    await act(() => render(at(1), root));
    for (let tries = 0; tries < 100 && pageBitmaps.nearest(contentKey(source, 0, 0), 1) === null; tries++) await wait(10);
    const before = fake.asked.length;
    await act(() => render(at(8), root));
    for (let tries = 0; tries < 100 && fake.asked.length < before + 2; tries++) await wait(10);
    await wait(50);
    const widths = fake.asked.slice(before).map((a) => (a.request.kind === "region" ? a.request.fullWidth : a.request.width));
    // The 675 px bitmap stands in, stretched, until the 1100 px base comes after the region.
    expect(widths).toEqual([4760, 1100]);
    expect(root.querySelector(".page-region")!.hasAttribute("hidden")).toBe(false);
  });

  it("leaves a drawn page's canvas as it is on a zoom step: it is stretched, not cleared or drawn again", async () => {
    const fake = fakeHandle();
    const plan = planOfDocument(source, 1);
    const at = (zoom: number) => column({ handle: fake.handle, plan, pages: 1, zoom });
    await act(() => render(at(1), root));
    for (let tries = 0; tries < 100 && pageBitmaps.nearest(contentKey(source, 0, 0), 1) === null; tries++) await wait(10);
    const canvas = root.querySelector<HTMLCanvasElement>(".page-bitmap")!;
    const context = canvas.getContext("2d")!;
    const drawn: string[] = [];
    const { drawImage, clearRect } = context;
    context.drawImage = ((...args: unknown[]) => void drawn.push(`drawImage ${args.length}`)) as typeof drawImage;
    context.clearRect = (() => void drawn.push("clearRect")) as typeof clearRect;
    try {
      await act(() => render(at(1.25), root));
      await act(() => render(at(2), root));
      await wait(5);
      expect([canvas.width, drawn]).toEqual([675, []]);
      expect(root.querySelector(".page-paper")!.classList.contains("busy")).toBe(false);
      // Once the steps rest the new width comes, and only then is the canvas sized to it.
      for (let tries = 0; tries < 100 && canvas.width !== 1400; tries++) await wait(10);
      expect(canvas.width).toBe(1400);
    } finally {
      Object.assign(context, { drawImage, clearRect });
    }
  });

  it("on a zoom step at high zoom hides the region of the old width at once and asks the new one without waiting", async () => {
    const asked: Array<Extract<RenderRequest, { kind: "region" }>> = [];
    const answers: Array<() => void> = [];
    const handle = {
      renderPage: (_page: number, request: RenderRequest): Promise<Bitmap> => {
        if (request.kind !== "region") throw new Error("only regions are asked for");
        asked.push(request);
        const { width, height } = request;
        return new Promise((resolve) => answers.push(() => resolve({ width, height, rgba: new Uint8Array(width * height * 4) })));
      },
      pageText: async () => [],
      pageLinks: async () => [],
    };
    const answerAll = async () => {
      while (answers.length > 0) await act(() => answers.shift()!());
      await wait(5);
    };
    const plan = planOfDocument(source, 1);
    const at = (zoom: number) => column({ handle, plan, pages: 1, zoom });
    await act(() => render(at(8), root));
    await until(() => asked.length > 1);
    await answerAll();
    const overlay = root.querySelector<HTMLCanvasElement>(".page-region")!;
    await until(() => !overlay.hidden);
    expect(overlay.hidden).toBe(false);
    // The base and the region, in either order.
    expect(asked.map((r) => r.fullWidth).sort((x, y) => x - y)).toEqual([1100, 4760]);

    await act(() => render(at(12), root));
    // The base stays (1100 px at both widths); the old region would stand misplaced on the larger sheet.
    expect(overlay.hidden).toBe(true);
    expect(asked.slice(2).map((r) => r.fullWidth)).toEqual([7140]);
    await answerAll();
    await until(() => !overlay.hidden);
    expect(overlay.hidden).toBe(false);
    // Placed on the sheet by its own width: the 7140 px sheet is 595 × 12 px on screen.
    const region = asked[2]!;
    expect([overlay.style.left, overlay.style.width]).toEqual([`${(region.x * 595 * 12) / 7140}px`, `${(region.width * 595 * 12) / 7140}px`]);
  });

  it("withdraws a region still in flight when a zoom step leaves its width behind, and asks the new one at once", async () => {
    const asked: Array<{ request: Extract<RenderRequest, { kind: "region" }>; signal?: AbortSignal }> = [];
    const answers: Array<() => void> = [];
    const handle = {
      renderPage: (_page: number, request: RenderRequest, signal?: AbortSignal): Promise<Bitmap> => {
        if (request.kind !== "region") throw new Error("only regions are asked for");
        asked.push({ request, signal });
        const { width, height } = request;
        return new Promise((resolve, reject) => {
          signal?.addEventListener("abort", () => reject(new PdfEngineError("cancelled", "Операция отменена")));
          answers.push(() => resolve({ width, height, rgba: new Uint8Array(width * height * 4) }));
        });
      },
      pageText: async () => [],
      pageLinks: async () => [],
    };
    const plan = planOfDocument(source, 1);
    const at = (zoom: number) => column({ handle, plan, pages: 1, zoom });
    await act(() => render(at(8), root));
    const sharp = (width: number) => asked.filter((a) => a.request.fullWidth === width);
    await until(() => sharp(4760).length > 0);
    expect(sharp(4760)).toHaveLength(1);
    await act(() => render(at(12), root));
    await wait(5);
    expect(sharp(4760)[0]!.signal?.aborted).toBe(true);
    expect(sharp(7140)).toHaveLength(1);
    expect(sharp(7140)[0]!.signal?.aborted).toBe(false);
    while (answers.length > 0) await act(() => answers.shift()!());
    await wait(5);
    const overlay = root.querySelector<HTMLCanvasElement>(".page-region")!;
    expect(overlay.hidden).toBe(false);
    const region = sharp(7140)[0]!.request;
    expect(overlay.style.width).toBe(`${(region.width * 595 * 12) / 7140}px`);
  });

  it("keeps the pages in view mounted through a zoom step far down the column", async () => {
    const fake = fakeHandle();
    const plan = planOfDocument(source, 30);
    // 100 px into page 21 at 100 %.
    const memo = { current: 20 * 866 + 100 };
    const at = (zoom: number) => column({ handle: fake.handle, plan, pages: 30, zoom, current: 20, scrollMemo: memo });
    await act(() => render(at(1), root));
    await wait(20);
    const cell = root.querySelector('.page-cell[data-page="21"]')!;
    expect(cell).not.toBeNull();
    const before = fake.asked.length;
    await act(() => render(at(1.5), root));
    await wait(ZOOM_REST_MS + 100);
    // The same cell, not one mounted again after the pages where the old offsets pointed into the new layout.
    expect(cell.isConnected).toBe(true);
    // The page in view and the one ahead are asked at the new width; page 20 above waits for the view.
    expect(new Set(fake.asked.slice(before).map((a) => a.page + 1))).toEqual(new Set([21, 22]));
  });

  it("shows a failed page as its error", async () => {
    const fake = fakeHandle({ fail: true });
    await act(() => render(column({ handle: fake.handle, plan: planOfDocument(source, 1), pages: 1 }), root));
    await wait(20);
    expect(root.querySelector(".page-view-error")?.textContent).toBe(
      "Не удалось показать страницу: PdfEngineError: страница не грузится",
    );
    expect(root.querySelector(".page-paper")).toBeNull();
  });

  it("asks for no text of the pages turned past by quick keys, only once the pages in view rest", async () => {
    const fake = fakeHandle();
    const textOf = fake.textAsked;
    const plan = planOfDocument(source, 12);
    const at = (current: number) => column({ handle: fake.handle, plan, pages: 12, current });
    await act(() => render(at(0), root));
    await until(() => textOf.includes(0));
    // Turned faster than the rest: the pages between pass through the view and are not left mounted.
    for (const current of [1, 2, 3, 4, 5, 6, 7, 8]) {
      await act(() => render(at(current), root));
      await wait(10);
    }
    expect(textOf).toEqual([0]);
    await wait(PIXELS_REST_MS + 100);
    const mounted = mountedPages().map((n) => n - 1);
    expect(mounted).toContain(8);
    expect(textOf.slice(1)).toContain(8);
    for (const page of textOf.slice(1)) expect(mounted).toContain(page);
  });

  it("lays the text out for selection and follows only safe links", async () => {
    const runs = [
      { x: 10, y: 800, width: 30, height: 10, text: "Один" },
      { x: 43, y: 800, width: 30, height: 10, text: "два" },
      { x: 10, y: 700, width: 30, height: 10, text: "три" },
    ];
    const links: PageLink[] = [
      { x: 0, y: 0, width: 10, height: 10, target: { kind: "page", page: 3 } },
      { x: 0, y: 20, width: 10, height: 10, target: { kind: "uri", uri: "javascript:alert(1)" } },
    ];
    const followed: Array<[number, LinkTarget]> = [];
    const fake = fakeHandle({ runs, links });
    const plan = planOfDocument(source, 1);
    await act(() =>
      render(column({ handle: fake.handle, plan, pages: 1, onFollowLink: (s, t) => void followed.push([s, t]) }), root),
    );
    await wait(PIXELS_REST_MS + 20);
    // The text is asked for once the pixels rest; a loaded machine may answer later.
    for (let i = 0; i < 200 && !root.querySelector(".text-layer")?.textContent; i++) await wait(25);
    const layer = root.querySelector(".text-layer")!;
    // a space joins the runs of one line, a line break the next line; each stands at the end of its run,
    // out of the flow, so that none piles up at the layer's corner
    expect(layer.textContent).toBe("Один два\nтри");
    const joiners = [...layer.querySelectorAll<HTMLElement>(".text-gap")];
    expect(joiners.map((j) => [j.textContent, j.classList.contains("text-break")])).toEqual([
      [" ", false],
      ["\n", true],
    ]);
    expect(joiners.every((j) => j.style.left !== "" && j.style.top !== "")).toBe(true);
    expect(root.querySelector(".pdf-link.dead")?.getAttribute("title")).toBe("Такие ссылки не открываются: javascript:alert(1)");
    await act(() => (root.querySelector("a.pdf-link") as HTMLAnchorElement).click());
    expect(followed).toEqual([[source, { kind: "page", page: 3 }]]);

    // No text layer while a tool takes the clicks.
    await act(() => render(column({ handle: fake.handle, plan, pages: 1, readable: false }), root));
    expect(root.querySelector(".text-layer")).toBeNull();
  });

  it("pages by the wheel while a page fits, and zooms one step per 40 px of Ctrl+wheel", async () => {
    const fake = fakeHandle();
    const moves: number[] = [];
    const zooms: number[] = [];
    await act(() =>
      render(
        column({
          handle: fake.handle,
          plan: planOfDocument(source, 3),
          pages: 3,
          onCurrentChange: (i) => void moves.push(i),
          onZoomStep: (d) => void zooms.push(d),
        }),
        root,
      ),
    );
    await wait(5);
    const scroller = root.querySelector(".page-scroll")!;
    const wheel = (deltaY: number, ctrlKey = false) => {
      const event = new WheelEvent("wheel", { deltaY, bubbles: true, cancelable: true });
      Object.defineProperty(event, "ctrlKey", { value: ctrlKey });
      scroller.querySelector(".page-paper")!.dispatchEvent(event);
      return event.defaultPrevented;
    };
    const swallowed = [wheel(10), wheel(10), wheel(10), wheel(10)];
    expect(swallowed).toEqual([true, true, true, true]);
    expect(moves).toEqual([1]);
    expect([wheel(-20, true), wheel(-20, true)]).toEqual([true, true]);
    expect(zooms).toEqual([1]);
  });

  it("keeps the second page of a two-page row current once chosen, while the probe still follows scrolling", async () => {
    const fake = fakeHandle();
    const moves: number[] = [];
    const view = (current: number) =>
      column({ handle: fake.handle, plan: planOfDocument(source, 6), pages: 6, zoom: 1, pageLayout: "two", current, onCurrentChange: (i) => void moves.push(i) });
    await act(() => render(view(0), root));
    await wait(5);
    const scroller = root.querySelector<HTMLElement>(".page-scroll")!;
    const scrollTo = async (top: number) => {
      scroller.scrollTop = top;
      await act(() => void scroller.dispatchEvent(new Event("scroll")));
    };
    await act(() => render(view(1), root));
    await scrollTo(scroller.scrollTop);
    expect(moves).toEqual([]);
    // rows are 842 + 24 px apart: scrolling to the third row makes its first page current
    await scrollTo(2 * 866);
    expect(moves).toEqual([4]);
  });

  it("opens at the remembered scroll position, else at the start page, and remembers where it was", async () => {
    const fake = fakeHandle();
    const moves: number[] = [];
    const memo = { current: 0 };
    // The column's owner takes every current page it reports.
    const plan = planOfDocument(source, 10);
    function Owner({ startPage }: { startPage: number | null }) {
      const [current, setCurrent] = useState(0);
      const onCurrentChange = (i: number) => {
        moves.push(i);
        setCurrent(i);
      };
      return column({ handle: fake.handle, plan, pages: 10, zoom: 1, startPage, scrollMemo: memo, current, onCurrentChange });
    }
    const view = (startPage: number | null) => <Owner startPage={startPage} />;
    await act(() => render(view(3), root));
    await wait(5);
    const scroller = root.querySelector<HTMLElement>(".page-scroll")!;
    expect(scroller.scrollTop).toBe(3 * 866);
    expect(moves).toEqual([3]);
    expect(mountedPages()).toContain(4);
    scroller.scrollTop = 5000;
    await act(() => void scroller.dispatchEvent(new Event("scroll")));
    expect(memo.current).toBe(5000);
    await act(() => render(null, root));
    moves.length = 0;
    await act(() => render(view(3), root));
    await wait(5);
    expect(root.querySelector<HTMLElement>(".page-scroll")!.scrollTop).toBe(5000);
    expect(moves).toEqual([5]);
  });

  it("goes to a start page that arrives after it has placed itself, and only once", async () => {
    const fake = fakeHandle();
    const moves: number[] = [];
    const plan = planOfDocument(source, 10);
    function Owner({ startPage }: { startPage: number | null }) {
      const [current, setCurrent] = useState(0);
      return column({
        handle: fake.handle,
        plan,
        pages: 10,
        zoom: 1,
        startPage,
        current,
        onCurrentChange: (i) => {
          moves.push(i);
          setCurrent(i);
        },
      });
    }
    await act(() => render(<Owner startPage={null} />, root));
    await wait(5);
    const scroller = root.querySelector<HTMLElement>(".page-scroll")!;
    expect(scroller.scrollTop).toBe(0);
    // The owner learns the remembered page only once the document shows.
    await act(() => render(<Owner startPage={6} />, root));
    await wait(5);
    expect(scroller.scrollTop).toBe(6 * 866);
    expect(moves).toEqual([6]);
    expect(mountedPages()).toContain(7);
    // The same start page given again (the owner has not cleared it yet) moves nothing.
    scroller.scrollTop = 866;
    await act(() => void scroller.dispatchEvent(new Event("scroll")));
    await act(() => render(<Owner startPage={6} />, root));
    await wait(5);
    expect(scroller.scrollTop).toBe(866);
    expect(moves).toEqual([6, 1]);
  });
});
