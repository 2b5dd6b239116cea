// Which group a pointer position on the shown sheet picks.

import type { Box, ObjectGroup } from "./objects";
import { pageSized } from "./objects";

export const MIN_HIT_PX = 8;

/**
 * A background is never picked: a group larger than 1.02 × the page either way, or one that covers nearly
 * the whole page (a page-sized rectangle would otherwise catch every click that misses).
 */
export function unpickable(box: Box, W: number, H: number): boolean {
  return pageSized(box, W, H) || (box.width >= 0.98 * W && box.height >= 0.98 * H);
}

function hits(b: Box, point: { x: number; y: number }): boolean {
  const w = Math.max(b.width, MIN_HIT_PX);
  const h = Math.max(b.height, MIN_HIT_PX);
  return Math.abs(point.x - (b.x + b.width / 2)) <= w / 2 && Math.abs(point.y - (b.y + b.height / 2)) <= h / 2;
}

/**
 * `boxes` are the groups' boxes on the shown sheet in px (any y direction), `point` likewise. The selected
 * group (an index into `groups`) wins its own box, so that a picture or text laid over smaller objects can
 * be moved; elsewhere, scanned from last to first, the smallest hit box wins, an equal one keeping the later
 * group.
 */
export function hitTest(
  groups: readonly ObjectGroup[],
  boxes: readonly Box[],
  point: { x: number; y: number },
  W: number,
  H: number,
  selected: number | null = null,
): number | null {
  const chosen = selected === null ? undefined : groups[selected];
  if (chosen && !unpickable(chosen, W, H) && hits(boxes[selected!]!, point)) return selected;
  let best: number | null = null;
  let bestArea = Infinity;
  for (let i = groups.length - 1; i >= 0; i--) {
    if (unpickable(groups[i]!, W, H)) continue;
    const b = boxes[i]!;
    if (!hits(b, point)) continue;
    const area = Math.max(b.width, 0.01) * Math.max(b.height, 0.01);
    if (area < bestArea) {
      bestArea = area;
      best = i;
    }
  }
  return best;
}
