// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { useRef } from "preact/hooks";
import type { PageHandle } from "../src/page/use_page_bitmap";
import { usePageBitmap } from "../src/page/use_page_bitmap";

// A handle whose renders never answer: the view is left while its page is still drawn or already shown.
const handle = {
  renderPage: () => new Promise(() => undefined),
  pageText: async () => [],
  pageLinks: async () => [],
} as unknown as PageHandle;

let canvas: HTMLCanvasElement | null = null;
function View({ content }: { content: string }) {
  const ref = useRef<HTMLCanvasElement>(null);
  usePageBitmap(ref, handle, 0, content, 40, 50);
  const keep = (c: HTMLCanvasElement | null) => {
    (ref as { current: HTMLCanvasElement | null }).current = canvas = c;
  };
  return <canvas ref={keep} width={40} height={50} />;
}

afterEach(() => {
  vi.unstubAllGlobals();
  document.body.innerHTML = "";
  canvas = null;
});

describe("a page view that leaves", () => {
  it.each([
    ["a canvas shown by whole bitmaps hands its bitmap back", true],
    ["a 2D canvas drops its backing store", false],
  ])("%s", async (_, bitmaps) => {
    const transferred: unknown[] = [];
    if (bitmaps) {
      // The web view's bitmap renderer, as the page column's canvases use it.
      vi.stubGlobal("createImageBitmap", async () => ({ width: 40, height: 50, close: () => undefined }));
      vi.stubGlobal("OffscreenCanvas", class {});
      vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement, kind: string) {
        // An emptying records the canvas's size then: emptied at the page's size it makes a blank page's pixels.
        const take = (b: unknown) => transferred.push(b ?? `empty at ${this.width}x${this.height}`);
        return kind === "bitmaprenderer" ? ({ transferFromImageBitmap: take } as never) : null;
      } as never);
    }
    const root = document.createElement("div");
    document.body.append(root);
    await act(() => render(<View content="1:0:0" />, root));
    const shown = canvas!;
    // A new width of the same page keeps what the canvas shows.
    await act(() => render(<View content="1:0:1" />, root));
    expect(transferred).toEqual([]);
    expect(shown.width).toBe(40);

    await act(() => render(null, root));
    if (bitmaps) expect(transferred).toEqual(["empty at 0x0"]);
    expect([shown.width, shown.height]).toEqual([0, 0]);
    vi.restoreAllMocks();
  });
});
