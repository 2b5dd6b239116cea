// What the settings bar's and the picker's number fields keep while typing and what they commit.

import { MAX_WIDTH, MIN_WIDTH } from "../session/annotate_tools";

export const widthTyping = (text: string): string => text.replace(/[^0-9.,]/g, "");
export const angleTyping = (text: string): string => text.replace(/[^0-9.,-]/g, "");
export const digitsTyping = (text: string): string => text.replace(/[^0-9]/g, "");

const number = (text: string): number => (text.trim() === "" ? NaN : Number(text.replace(",", ".")));

/** A finite width above 0, clamped to 0.5..24; null refuses the typing. */
export function widthCommit(text: string): number | null {
  const n = number(text);
  if (!Number.isFinite(n) || n <= 0) return null;
  return Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, n));
}

export function angleCommit(text: string): number | null {
  const n = number(text);
  return Number.isFinite(n) ? n : null;
}

/** Digits clamped to 0..max; null when there are none. */
export function rangeCommit(text: string, max: number): number | null {
  const digits = digitsTyping(text);
  if (digits === "") return null;
  return Math.min(max, Math.max(0, Number(digits)));
}

export const widthShown = (width: number): string => `${width.toFixed(1)} пт`;
