// Banded rendering: a page comes in as few requests as the pixel bound allows, one when it fits; only a
// bitmap above the bound is split into equal horizontal bands, top first.

import { REGION_MAX_PIXELS } from "../render/region";

/** The most pixels one render request asks for: the bound of a region request. */
export const BAND_MAX_PIXELS = REGION_MAX_PIXELS;

export interface Band {
  y: number;
  height: number;
}

/** The fewest equal bands of a width x height bitmap, each at most maxPixels (at least one row each). */
export function bandPlan(width: number, totalHeight: number, maxPixels: number = BAND_MAX_PIXELS): Band[] {
  const H = Math.max(0, Math.round(totalHeight));
  if (H === 0) return [];
  const W = Math.max(1, Math.round(width));
  const rowsPerBand = Math.max(1, Math.floor(Math.max(1, maxPixels) / W));
  const n = Math.ceil(H / rowsPerBand);
  const edge = (k: number) => Math.round((H * k) / n);
  const bands: Band[] = [];
  for (let k = 0; k < n; k++) bands.push({ y: edge(k), height: edge(k + 1) - edge(k) });
  return bands.filter((band) => band.height > 0);
}

/** Whether a band drawn at the top covers the whole width x height bitmap: nothing under it would show. */
export function bandCovers(band: { width: number; height: number }, width: number, height: number): boolean {
  return band.width === width && band.height >= height;
}

export interface BandOptions {
  /** The most pixels per request (default BAND_MAX_PIXELS). */
  maxPixels?: number;
  бросили?: () => boolean;
  передышка?: () => Promise<void>;
}

/** Fetches the bands of bandPlan in order, each drawn before the next, yielding between them; false when cancelled before the end. */
export async function renderBands<B>(
  width: number,
  totalHeight: number,
  fetchBand: (y: number, height: number) => Promise<B>,
  onBand: (bitmap: B, y: number) => unknown,
  options: BandOptions = {},
): Promise<boolean> {
  const cancelled = options.бросили ?? (() => false);
  const pause = options.передышка ?? (() => Promise.resolve());
  const bands = bandPlan(width, totalHeight, options.maxPixels);
  for (const [k, band] of bands.entries()) {
    if (k > 0) {
      await pause();
      if (cancelled()) return false;
    }
    const bitmap = await fetchBand(band.y, band.height);
    if (cancelled()) return false;
    await onBand(bitmap, band.y);
  }
  return true;
}

/** The channel of `yieldToPage` and the yields waiting for its messages, oldest first. */
let yields: { port: MessagePort; waiting: Array<() => void> } | null = null;

/**
 * Yields to input and painting by a message to ourselves, faster than a timer. One channel serves every
 * yield: making one a yield took more of a page turn's time than the message (profiled).
 */
export function yieldToPage(): Promise<void> {
  const Channel = (globalThis as { MessageChannel?: typeof MessageChannel }).MessageChannel;
  if (!Channel) return new Promise((resolve) => setTimeout(resolve, 0));
  if (!yields) {
    const channel = new Channel();
    const made = { port: channel.port2, waiting: [] as Array<() => void> };
    channel.port1.onmessage = () => made.waiting.shift()?.();
    yields = made;
  }
  const { port, waiting } = yields;
  return new Promise((resolve) => {
    waiting.push(resolve);
    port.postMessage(null);
  });
}

/**
 * Resolves once the next frame is painted (a task after its animation frame: WebKit paints once the main thread
 * is free), or after `deadlineMs` where no frames come (a hidden window, a test).
 */
export function afterNextPaint(deadlineMs = 100): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, deadlineMs);
    const frame = (globalThis as { requestAnimationFrame?: (step: () => void) => unknown }).requestAnimationFrame;
    frame?.(() =>
      setTimeout(() => {
        clearTimeout(timer);
        resolve();
      }, 0),
    );
  });
}
