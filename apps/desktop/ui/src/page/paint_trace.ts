// The opt-in paint trace of the page column: a page reported to the shell each time it is on screen with its
// bitmap drawn (the frame after). Nothing happens when the shell has no trace.

import { currentShell } from "../shell/services";

/** Reports page `page` (1-based) drawn at `width` px after the next frame, when the shell traces paints. */
export function tracePagePainted(
  page: number,
  width: number,
  shell = currentShell(),
  frame: (step: () => void) => unknown = requestAnimationFrame,
): void {
  const report = shell?.pagePainted;
  if (!report) return;
  frame(() => void report.call(shell, { page, width }).catch(() => undefined));
}
