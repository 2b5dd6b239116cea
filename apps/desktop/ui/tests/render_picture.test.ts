import { afterEach, describe, expect, it, vi } from "vitest";
import { imageOfPicture, rendersAsPictures } from "../src/page/render_picture";
import type { QuorvanShell } from "../src/shell/services";

describe("rendersAsPictures", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("asks for PNGs only where the bytes go over HTTP and the browser can decode them", () => {
    const sharedMemory = { renderInto: async () => new ArrayBuffer(8) } as unknown as QuorvanShell;
    const ipcOnly = {} as unknown as QuorvanShell;
    const cases: Array<{ name: string; shell: QuorvanShell | null; decodes: boolean; want: boolean }> = [
      { name: "the test back end's HTTP road", shell: null, decodes: true, want: true },
      { name: "the window without its page extension", shell: ipcOnly, decodes: true, want: true },
      { name: "the window's shared memory", shell: sharedMemory, decodes: true, want: false },
      { name: "no picture decoding", shell: null, decodes: false, want: false },
    ];
    for (const c of cases) {
      vi.stubGlobal("createImageBitmap", c.decodes ? () => Promise.resolve(null) : undefined);
      expect(rendersAsPictures(c.shell), c.name).toBe(c.want);
    }
  });
});

describe("imageOfPicture", () => {
  afterEach(() => vi.unstubAllGlobals());

  // An offscreen canvas that keeps what was put into it, as the web view's does, and hands it over as a bitmap.
  function stubCanvas(copied: number[][]) {
    vi.stubGlobal("ImageData", class {
      constructor(readonly data: Uint8ClampedArray, readonly width: number, readonly height: number) {}
    });
    vi.stubGlobal("OffscreenCanvas", class {
      constructor(readonly width: number, readonly height: number) {}
      getContext() {
        return { putImageData: (image: { data: Uint8ClampedArray }) => copied.push(Array.from(image.data)) };
      }
      transferToImageBitmap() {
        return { width: this.width, height: this.height, close: () => undefined };
      }
    });
  }

  it("hands raw rows back to the render road only once they are copied into the bitmap", async () => {
    const copied: number[][] = [];
    stubCanvas(copied);
    const back: ArrayBuffer[] = [];
    const shell = { givePixelsBack: (buffer: ArrayBuffer) => back.push(buffer) } as unknown as QuorvanShell;
    const answer = new ArrayBuffer(8 + 4);
    const rgba = new Uint8Array(answer, 8, 4).fill(7);
    const image = await imageOfPicture({ width: 1, height: 1, rgba }, shell);
    expect(image?.width).toBe(1);
    expect(copied).toEqual([[7, 7, 7, 7]]);
    expect(back).toEqual([answer]);

    // Rows that do not fill their size make no bitmap and are not handed back: nothing was drawn from them.
    expect(await imageOfPicture({ width: 2, height: 1, rgba }, shell)).toBeNull();
    expect(back).toEqual([answer]);
  });
});
