// The numbering and crop settings of one part of a cut plan. Both name plan positions of the whole plan; a
// part's plan counts from its own first page, so each gets the slice of the range that falls on its pages,
// numbered on from where the part before left off.

import type { Crop, Numbering } from "../session/records";

/** The range from..to (inclusive, whole-plan positions) seen from the part [a, b), or null when it misses it. */
function rangeInPart(range: { from: number; to: number }, a: number, b: number): { from: number; to: number } | null {
  if (range.to < a || range.from >= b) return null;
  return { from: Math.max(0, range.from - a), to: range.to - a };
}

export function numberingInPart(numbering: Numbering | null, a: number, b: number): Numbering | null {
  if (!numbering) return null;
  const range = rangeInPart(numbering, a, b);
  if (!range) return null;
  // A range that began before the part: its first page here carries the number it has in the whole plan, and
  // the last number ({всего}) stays the same.
  return { ...numbering, ...range, start: numbering.start + Math.max(0, a - numbering.from) };
}

export function cropInPart(crop: Crop | null, a: number, b: number): Crop | null {
  if (!crop) return null;
  const range = rangeInPart(crop, a, b);
  return range ? { ...crop, ...range } : null;
}
