// @vitest-environment happy-dom
import { options, render } from "preact";
import { useEffect } from "preact/hooks";
import { afterEach, describe, expect, it } from "vitest";
import { holdEarlyEvents } from "../src/shell/early_events";
import type { FrameClock } from "../src/shell/first_frame";
import { effectsAfterFirstFrame } from "../src/shell/first_frame";
import type { DragDropEvent, QuorvanShell } from "../src/shell/services";

// A shell double that, like the window's, tells only the handlers listening at the time; frozen as the window's is.
function fakeShell(frozen = false) {
  const drops = new Set<(event: DragDropEvent) => void>();
  const opened = new Set<() => void>();
  const shell = {
    version: () => Promise.resolve("1"),
    onDragDrop: (handler: (event: DragDropEvent) => void) => (drops.add(handler), () => void drops.delete(handler)),
    onFilesOpened: (handler: () => void) => (opened.add(handler), () => void opened.delete(handler)),
  } as unknown as QuorvanShell;
  if (frozen) Object.freeze(shell);
  const send = {
    drop: (paths: string[]) => [...drops].forEach((h) => h({ type: "drop", paths })),
    over: () => [...drops].forEach((h) => h({ type: "over" })),
    opened: () => [...opened].forEach((h) => h()),
  };
  return { shell, send };
}

type Send = ReturnType<typeof fakeShell>["send"];

// Events sent before the page listens, then after; what the page's handlers must have seen, in order.
const cases: { name: string; early: (s: Send) => void; late: (s: Send) => void; seen: string[] }[] = [
  { name: "a drop", early: (s) => s.drop(["/a.pdf"]), late: () => undefined, seen: ["drop /a.pdf"] },
  {
    name: "two quick drops and the hover between",
    early: (s) => (s.drop(["/a.pdf", "/b.pdf"]), s.over(), s.drop(["/c.png"])),
    late: () => undefined,
    seen: ["drop /a.pdf,/b.pdf", "over", "drop /c.png"],
  },
  { name: "files from a later launch", early: (s) => s.opened(), late: () => undefined, seen: ["opened"] },
  {
    name: "early events, then later ones once",
    early: (s) => (s.drop(["/a.pdf"]), s.opened()),
    late: (s) => (s.drop(["/b.pdf"]), s.opened()),
    seen: ["drop /a.pdf", "opened", "drop /b.pdf", "opened"],
  },
  { name: "nothing early", early: () => undefined, late: (s) => s.drop(["/b.pdf"]), seen: ["drop /b.pdf"] },
];

const previousHook = options.requestAnimationFrame;
afterEach(() => {
  options.requestAnimationFrame = previousHook;
  document.body.innerHTML = "";
});

const shells = [
  { kind: "a plain shell", frozen: false },
  { kind: "the window's frozen shell", frozen: true },
];

describe.each(shells)("holdEarlyEvents over $kind", ({ frozen }) => {
  it.each(cases)("hands $name to the handlers of effects that wait for the first frame", ({ early, late, seen }) => {
    const frames: (() => void)[] = [];
    const timers: (() => void)[] = [];
    const clock: FrameClock = { frame: (step) => void frames.push(step), later: (step) => void timers.push(step) };
    const { shell: injected, send } = fakeShell(frozen);
    const shell = holdEarlyEvents(injected);
    effectsAfterFirstFrame(options, 1000, clock);
    const got: string[] = [];
    const Page = () => {
      useEffect(() => {
        const stopDrops = shell.onDragDrop((e) => got.push(e.type === "drop" ? `drop ${e.paths.join(",")}` : e.type));
        const stopOpened = shell.onFilesOpened!(() => got.push("opened"));
        return () => (stopDrops(), stopOpened());
      }, []);
      return <main />;
    };
    const root = document.createElement("div");
    document.body.append(root);
    render(<Page />, root);
    early(send);
    expect(got).toEqual([]);
    // Two frames, then the flush's task.
    frames.splice(0).forEach((step) => step());
    frames.splice(0).forEach((step) => step());
    timers.splice(0).forEach((step) => step());
    late(send);
    expect(got).toEqual(seen);
    render(null, root);
    send.drop(["/gone.pdf"]);
    send.opened();
    expect(got).toEqual(seen);
  });

  it("leaves the shell's other services as they were", async () => {
    const { shell: injected } = fakeShell(frozen);
    const shell = holdEarlyEvents(injected);
    expect(await shell.version()).toBe("1");
    const rest = { ...injected, onFilesOpened: undefined };
    const bare = holdEarlyEvents(frozen ? Object.freeze(rest) : rest);
    expect(bare.onFilesOpened).toBeUndefined();
  });
});
