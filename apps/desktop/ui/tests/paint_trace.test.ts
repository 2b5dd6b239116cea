import { describe, expect, it } from "vitest";
import type { QuorvanShell } from "../src/shell/services";
import { tracePagePainted } from "../src/page/paint_trace";

type Report = { page: number; width: number };

describe("tracePagePainted", () => {
  it.each([
    { what: "reports the page the frame after, not before", traced: true, sent: [{ page: 3, width: 675 }] },
    { what: "asks for no frame without the trace", traced: false, sent: [] },
  ])("$what", ({ traced, sent }) => {
    const got: Report[] = [];
    const frames: (() => void)[] = [];
    const shell = (traced ? { pagePainted: (r: Report) => (got.push(r), Promise.resolve(null)) } : {}) as unknown as QuorvanShell;
    tracePagePainted(3, 675, shell, (step) => void frames.push(step));
    expect(got).toEqual([]);
    expect(frames).toHaveLength(sent.length);
    frames.splice(0).forEach((step) => step());
    expect(got).toEqual(sent);
  });

  it("keeps a refused report inside", async () => {
    const frames: (() => void)[] = [];
    const shell = { pagePainted: () => Promise.reject(new Error("gone")) } as unknown as QuorvanShell;
    tracePagePainted(1, 675, shell, (step) => void frames.push(step));
    frames.splice(0).forEach((step) => step());
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
});
