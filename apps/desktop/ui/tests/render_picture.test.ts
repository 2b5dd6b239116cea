import { afterEach, describe, expect, it, vi } from "vitest";
import { rendersAsPictures } from "../src/page/render_picture";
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
