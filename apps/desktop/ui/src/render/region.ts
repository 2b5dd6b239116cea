// Which bitmap a page gets: whole at modest widths, else a small base bitmap and a sharp region of what is
// visible. A page with an extra rotation takes the same roads: its sheet is turned by CSS, and the region is
// asked for on the unturned page.

export const SHEET_WIDTH_MIN = 120;
export const SHEET_WIDTH_MAX = 120_000;
export const WHOLE_LIMIT = 2000;
export const WIDTH_STEPS = [300, 450, 675, 1000, 1400, 1700, 2000] as const;
export const REGION_BASE_WIDTH = 1100;
export const REGION_MARGIN = 0.35;
export const REGION_MAX_PIXELS = 16_000_000;
export const SETTLE_MS = 90;
/**
 * A drawn page's new width waits this long after the last zoom step: steps by key come a few hundred ms apart
 * on a busy machine, and each whole page rendered and received for a step already left holds up the next.
 */
export const ZOOM_REST_MS = 250;

/** The sheet's width before the extra rotation, rounded and clamped. */
export function sheetWidthOf(item: { width: number; height: number }, extraRotationDeg: number): number {
  const odd = ((Math.round(extraRotationDeg / 90) % 2) + 2) % 2 === 1;
  const w = Math.round(odd ? item.height : item.width);
  return Math.min(SHEET_WIDTH_MAX, Math.max(SHEET_WIDTH_MIN, w));
}

export function isRegionMode(sheetWidth: number): boolean {
  return sheetWidth > WHOLE_LIMIT;
}

/** The width of the page bitmap: a width step in whole mode, the base width in region mode. */
export function bitmapWidthFor(sheetWidth: number): number {
  if (isRegionMode(sheetWidth)) return Math.min(REGION_BASE_WIDTH, sheetWidth);
  return WIDTH_STEPS.find((step) => step >= sheetWidth) ?? WIDTH_STEPS[WIDTH_STEPS.length - 1]!;
}

export interface Region {
  sheetWidth: number;
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface RegionAsk {
  /** The visible part, in CSS pixels from the paper's top-left corner. */
  visible: { x: number; y: number; width: number; height: number };
  paperWidth: number;
  paperHeight: number;
  sheetWidth: number;
  margin?: number;
  maxPixels?: number;
  current: Region | null;
}

function contains(outer: Region, inner: Region): boolean {
  return (
    outer.sheetWidth === inner.sheetWidth &&
    inner.x >= outer.x &&
    inner.y >= outer.y &&
    inner.x + inner.width <= outer.x + outer.width &&
    inner.y + inner.height <= outer.y + outer.height
  );
}

export function regionContains(outer: Region, inner: Region): boolean {
  return contains(outer, inner);
}

export function overlayRegion(ask: RegionAsk): Region | null {
  const margin = ask.margin ?? REGION_MARGIN;
  const maxPixels = ask.maxPixels ?? REGION_MAX_PIXELS;
  const { visible, sheetWidth } = ask;
  if (!(visible.width > 0 && visible.height > 0)) return ask.current;
  const k = sheetWidth / Math.max(ask.paperWidth, 1);
  const sheetHeight = Math.round(ask.paperHeight * k);
  const toSheet = (grow: number): Region => {
    const gx = visible.width * grow;
    const gy = visible.height * grow;
    const left = Math.max(0, Math.floor((visible.x - gx) * k));
    const top = Math.max(0, Math.floor((visible.y - gy) * k));
    const right = Math.min(sheetWidth, Math.ceil((visible.x + visible.width + gx) * k));
    const bottom = Math.min(sheetHeight, Math.ceil((visible.y + visible.height + gy) * k));
    return { sheetWidth, x: left, y: top, width: Math.max(1, right - left), height: Math.max(1, bottom - top) };
  };
  const exact = toSheet(0);
  if (exact.width * exact.height > maxPixels) return null;
  if (ask.current && contains(ask.current, exact)) return ask.current;
  // The first region at a width is what shows, the quickest to render; moving on from it grows the margin.
  if (ask.current?.sheetWidth !== sheetWidth) return exact;
  const grown = toSheet(margin);
  return grown.width * grown.height > maxPixels ? exact : grown;
}
