// The first page the page column paints, reported once to the window: its launch preview of that page then
// gives way, and the trace holds both places to compare.

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface FirstPageReport {
  /** The painted sheet in the viewport, or null when the first page failed to show. */
  sheet: Box | null;
  /** The page column's inner box (without its scroll bars) in the viewport. */
  column: Box | null;
  background: string;
}

const PAINTED = ".page-cell .page-paper:not(.busy)";
const FAILED = ".page-view-error";

function boxOf(rect: { left: number; top: number; width: number; height: number }): Box {
  return { x: rect.left, y: rect.top, width: rect.width, height: rect.height };
}

/** What `doc` shows once a page is painted or has failed; null before. */
export function firstPageReport(doc: Document): FirstPageReport | null {
  const painted = doc.querySelector(PAINTED);
  if (!painted && !doc.querySelector(FAILED)) return null;
  const column = doc.querySelector<HTMLElement>(".page-scroll");
  const outer = column?.getBoundingClientRect();
  return {
    sheet: painted ? boxOf(painted.getBoundingClientRect()) : null,
    column:
      column && outer
        ? boxOf({
            left: outer.left + column.clientLeft,
            top: outer.top + column.clientTop,
            width: column.clientWidth,
            height: column.clientHeight,
          })
        : null,
    background: column ? (doc.defaultView?.getComputedStyle(column).backgroundColor ?? "") : "",
  };
}

/**
 * Calls `send` once, when the first page is painted or has failed and `frames` animation frames have begun
 * since: by the second that frame has reached the screen; by the first it is being drawn. Answers a function
 * that stops watching.
 */
export function watchFirstPage(
  doc: Document,
  send: (report: FirstPageReport) => void,
  frame: (step: () => void) => void = (step) => requestAnimationFrame(() => step()),
  frames: 1 | 2 = 2,
): () => void {
  let done = false;
  const observer = new MutationObserver(() => check());
  const stop = () => {
    done = true;
    observer.disconnect();
  };
  function check() {
    const first = done ? null : firstPageReport(doc);
    if (!first) return;
    stop();
    const report = () => send(firstPageReport(doc) ?? first);
    frame(frames === 1 ? report : () => frame(report));
  }
  observer.observe(doc.documentElement, { subtree: true, childList: true, attributes: true, attributeFilter: ["class"] });
  check();
  return stop;
}
