// @vitest-environment happy-dom
import { options, render } from "preact";
import type { Options } from "preact";
import { useEffect } from "preact/hooks";
import { afterEach, describe, expect, it } from "vitest";
import type { FrameClock } from "../src/shell/first_frame";
import { effectsAfterFirstFrame } from "../src/shell/first_frame";

// Frames and timers run when the test says so.
function clock() {
  const frames: (() => void)[] = [];
  const timers: { step: () => void; ms: number }[] = [];
  const c: FrameClock = {
    frame: (step) => void frames.push(step),
    later: (step, ms) => void timers.push({ step, ms }),
  };
  return {
    c,
    frame: () => frames.splice(0).forEach((step) => step()),
    // Runs the timers due by `ms` (those added meanwhile wait for the next call).
    timers: (ms: number) => {
      const due = timers.filter((t) => t.ms <= ms);
      timers.splice(0, timers.length, ...timers.filter((t) => t.ms > ms));
      due.forEach((t) => t.step());
    },
  };
}

const previousHook = options.requestAnimationFrame;
afterEach(() => {
  options.requestAnimationFrame = previousHook;
  document.body.innerHTML = "";
});

describe("effectsAfterFirstFrame", () => {
  it("runs the first render's effects, every component's, once two frames have begun, and only once", async () => {
    const k = clock();
    effectsAfterFirstFrame(options, 1000, k.c);
    const ran: string[] = [];
    const Leaf = ({ name }: { name: string }) => {
      useEffect(() => void ran.push(name), []);
      return <i>{name}</i>;
    };
    const root = document.createElement("div");
    document.body.append(root);
    render(
      <div>
        <Leaf name="a" />
        <Leaf name="b" />
        <Leaf name="c" />
      </div>,
      root,
    );
    // Preact's own scheduling, were it left to, would have run them by now (after at most 35 ms).
    await new Promise((resolve) => setTimeout(resolve, 80));
    k.timers(0);
    k.frame();
    k.timers(0);
    expect(ran).toEqual([]);
    k.frame();
    expect(ran).toEqual([]);
    k.timers(0);
    expect(ran.sort()).toEqual(["a", "b", "c"]);
    // The deadline comes later and finds them run: nothing twice.
    k.timers(1000);
    k.frame();
    k.timers(1000);
    expect(ran).toHaveLength(3);
    expect(options.requestAnimationFrame).toBe(previousHook);
  });

  it("runs them at the deadline when no frame comes (a hidden window), and leaves later flushes as they were", () => {
    const k = clock();
    const before = () => undefined;
    const hooks: Options = { requestAnimationFrame: before } as Options;
    effectsAfterFirstFrame(hooks, 1000, k.c);
    const flushed: number[] = [];
    hooks.requestAnimationFrame!(() => flushed.push(1));
    k.timers(999);
    expect(flushed).toEqual([]);
    expect(hooks.requestAnimationFrame).not.toBe(before);
    k.timers(1000);
    k.timers(0);
    expect(flushed).toEqual([1]);
    expect(hooks.requestAnimationFrame).toBe(before);
    k.frame();
    k.frame();
    k.timers(0);
    expect(flushed).toEqual([1]);
  });
});
