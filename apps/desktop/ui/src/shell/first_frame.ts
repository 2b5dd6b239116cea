// The effects of the page's first render (their commands, storage reads, the first document's opening) wait for
// its first frame to be painted. Preact runs them in a task after the next animation frame, and WebKit paints a
// frame only once its main thread is free of tasks: the first paint waited for all of them (traced at 100 to
// 200 ms on a loaded machine). Two animation frames on, the first one is painted; a window that shows no frames
// (hidden) has them run after `deadlineMs` all the same.

import type { Options } from "preact";

export interface FrameClock {
  frame: (step: () => void) => void;
  later: (step: () => void, ms: number) => void;
}

const windowClock: FrameClock = {
  frame: (step) => void requestAnimationFrame(() => step()),
  later: (step, ms) => void setTimeout(step, ms),
};

/** The next flush of effects `hooks` schedules waits for the first frame to be painted; later ones are as before. */
export function effectsAfterFirstFrame(hooks: Options, deadlineMs = 1000, clock: FrameClock = windowClock): void {
  const previous = hooks.requestAnimationFrame;
  // Left in place until the flush runs: Preact schedules again whenever the hook has changed since it last did.
  hooks.requestAnimationFrame = (flush) => {
    let done = false;
    const run = () => {
      if (done) return;
      done = true;
      hooks.requestAnimationFrame = previous;
      clock.later(flush, 0);
    };
    clock.frame(() => clock.frame(run));
    clock.later(run, deadlineMs);
  };
}
