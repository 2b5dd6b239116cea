// Page numbering and crop settings: defaults, the texts and places of the numbers, what a crop leaves, and the
// rules by which the dialogs' fields read what is typed.

import type { Crop, Numbering } from "../session/records";

export type NumberPlace = "topLeft" | "topCenter" | "topRight" | "bottomLeft" | "bottomCenter" | "bottomRight";

/** Button text → format; the "C" is the Latin letter. */
export const NUMBER_FORMATS: ReadonlyArray<readonly [string, string]> = [
  ["1", "{n}"],
  ["- 1 -", "- {n} -"],
  ["1 / 24", "{n} / {всего}"],
  ["C. 1", "C. {n}"],
];

export const NUMBER_PLACES: ReadonlyArray<readonly [NumberPlace, string]> = [
  ["topLeft", "Сверху слева"],
  ["topCenter", "Сверху по центру"],
  ["topRight", "Сверху справа"],
  ["bottomLeft", "Снизу слева"],
  ["bottomCenter", "Снизу по центру"],
  ["bottomRight", "Снизу справа"],
];

export const NUMBER_SIZE = { min: 4, max: 48 } as const;
export const NUMBER_MARGIN = { min: 0, max: 144 } as const;
export const CROP_MAX_PERCENT = 45;

const lastPosition = (pageCount: number) => Math.max(0, pageCount - 1);

export function defaultNumbering(pageCount: number): Numbering {
  return {
    place: "bottomCenter",
    format: "{n}",
    start: 1,
    from: 0,
    to: lastPosition(pageCount),
    sizePt: 10,
    marginPt: 24,
    color: [0, 0, 0],
  };
}

export function defaultCrop(pageCount: number): Crop {
  return { left: 0, right: 0, top: 0, bottom: 0, byContent: false, from: 0, to: lastPosition(pageCount) };
}

/** The number text of a plan position, or null outside the numbered range. */
export function numberText(numbering: Numbering, position: number): string | null {
  if (position < numbering.from || position > numbering.to) return null;
  const n = String(numbering.start + (position - numbering.from));
  const total = String(numbering.start + (numbering.to - numbering.from));
  return numbering.format.replaceAll("{n}", n).replaceAll("{всего}", total);
}

export interface PlacedNumber {
  /** Fractions of the page, y from the bottom. */
  x: number;
  y: number;
  align: "left" | "center" | "right";
}

export function numberPlace(numbering: Numbering, widthPt: number, heightPt: number): PlacedNumber {
  const top = numbering.place.startsWith("top");
  const y = top ? 1 - (numbering.marginPt + numbering.sizePt) / heightPt : numbering.marginPt / heightPt;
  if (numbering.place.endsWith("Left")) return { x: numbering.marginPt / widthPt, y, align: "left" };
  if (numbering.place.endsWith("Right")) return { x: 1 - numbering.marginPt / widthPt, y, align: "right" };
  return { x: 0.5, y, align: "center" };
}

export function cropIsEmpty(crop: Crop | null): boolean {
  if (!crop) return true;
  return !crop.byContent && crop.left <= 0 && crop.right <= 0 && crop.top <= 0 && crop.bottom <= 0;
}

export function cropRemainder(crop: Crop): { width: number; height: number } {
  return { width: Math.max(0, 1 - crop.left - crop.right), height: Math.max(0, 1 - crop.top - crop.bottom) };
}

export function cropLeavesPage(crop: Crop): boolean {
  const rest = cropRemainder(crop);
  return rest.width > 0.02 && rest.height > 0.02;
}

export function pointsToMm(points: number): number {
  return (points / 72) * 25.4;
}

// ---- the dialogs' fields

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

/** A crop margin typed in percent: not a number counts as 0; kept within 0..45; stored as a fraction. */
export function cropMarginOf(typed: string): number {
  const value = Number.parseFloat(typed);
  return clamp(Number.isFinite(value) ? value : 0, 0, CROP_MAX_PERCENT) / 100;
}

/** The number size: 0 or not a number keeps the old size; anything else is kept within 4..48. */
export function numberSizeOf(typed: string, old: number): number {
  const value = Number.parseFloat(typed);
  if (!Number.isFinite(value) || value === 0) return old;
  return clamp(value, NUMBER_SIZE.min, NUMBER_SIZE.max);
}

/** The number margin: an empty field counts as 0; kept within 0..144; not a number keeps the old margin. */
export function numberMarginOf(typed: string, old: number): number {
  if (typed.trim() === "") return 0;
  const value = Number.parseFloat(typed);
  return Number.isFinite(value) ? clamp(value, NUMBER_MARGIN.min, NUMBER_MARGIN.max) : old;
}

/** The first number: at least 1, not a number counts as 1. */
export function numberStartOf(typed: string): number {
  const value = Number.parseInt(typed, 10);
  return Number.isFinite(value) ? Math.max(1, value) : 1;
}

/**
 * "С листа" or "По лист" typed (a sheet number, 1-based): not a number counts as 1, kept within the plan;
 * the other end of the range moves along when the new one passes it. Answers plan positions.
 */
export function rangeOf(
  range: { from: number; to: number },
  end: "from" | "to",
  typed: string,
  pageCount: number,
): { from: number; to: number } {
  const value = Number.parseInt(typed, 10);
  const sheet = clamp(Number.isFinite(value) ? value : 1, 1, Math.max(1, pageCount));
  const position = sheet - 1;
  if (end === "from") return { from: position, to: Math.max(range.to, position) };
  return { from: Math.min(range.from, position), to: position };
}
