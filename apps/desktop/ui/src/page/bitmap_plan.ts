// What a page view renders for its layout item: the unturned sheet it draws on, whole or as a base bitmap under
// a sharp region, and the bitmap's size. The extra rotation only turns the drawn box, so a turned page takes the
// same roads as an upright one.

import { normalizeRotation } from "../session/plan";
import { REGION_BASE_WIDTH, REGION_MAX_PIXELS, bitmapWidthFor, isRegionMode, sheetWidthOf } from "../render/region";

/** A whole bitmap above this many pixels goes the region road even below the width limit (very long pages). */
export const WHOLE_MAX_PIXELS = REGION_MAX_PIXELS;
/** The base bitmap under a sharp region stays below this many pixels whatever the page's proportions. */
export const BASE_MAX_PIXELS = 4_000_000;

export interface BitmapPlan {
  /** The extra rotation in quarter turns, 0..270. */
  extraDeg: number;
  /** The unturned sheet on screen, CSS pixels. */
  paperWidth: number;
  paperHeight: number;
  /** The unturned sheet's width in bitmap pixels (rounded, clamped). */
  sheetWidth: number;
  regionMode: boolean;
  /** The page bitmap's size. */
  width: number;
  height: number;
}

export function pageBitmapPlan(item: { width: number; height: number }, extraRotationDeg: number): BitmapPlan {
  const extraDeg = normalizeRotation(extraRotationDeg);
  const odd = extraDeg % 180 !== 0;
  const paperWidth = odd ? item.height : item.width;
  const paperHeight = odd ? item.width : item.height;
  const aspect = paperHeight / Math.max(paperWidth, 1e-6);
  const sheetWidth = sheetWidthOf(item, extraDeg);
  const wholeWidth = bitmapWidthFor(sheetWidth);
  const regionMode = isRegionMode(sheetWidth) || wholeWidth * wholeWidth * aspect > WHOLE_MAX_PIXELS;
  let width = wholeWidth;
  if (regionMode) {
    const fitting = Math.floor(Math.sqrt(BASE_MAX_PIXELS / Math.max(aspect, 1e-6)));
    width = Math.max(1, Math.min(REGION_BASE_WIDTH, sheetWidth, fitting));
  }
  const height = Math.max(1, Math.round(width * aspect));
  return { extraDeg, paperWidth, paperHeight, sheetWidth, regionMode, width, height };
}
