// The sharp region of a page view in region mode: once scrolling rests, the visible part of the unturned sheet
// (grown by a margin) is served from the page's region cache or rendered, one render at a time.

import type { RefObject } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { pageRegions } from "../render/caches";
import { pixelsFirst, sharpRegionsFirst } from "../render/pixels_first";
import type { DrawnBitmap } from "../render/canvas_bitmaps";
import { bitmapRendererOf, copyToShow, drawBand, sizeCanvas } from "../render/canvas_bitmaps";
import { makesBitmaps } from "../render/canvas_bitmaps";
import { imageOfPicture, isPng, renderPictureOf } from "./render_picture";
import type { Region } from "../render/region";
import { SETTLE_MS, overlayRegion } from "../render/region";
import { visiblePart } from "./page_geometry";
import { unturnScreenRect } from "./rotation";
import type { PageHandle } from "./use_page_bitmap";

export interface SharpRegionInput {
  enabled: boolean;
  handle: PageHandle | null;
  pageIndex: number;
  content: string;
  sheetWidth: number;
  /** The unturned sheet on screen. */
  paperWidth: number;
  paperHeight: number;
  extraDeg: number;
  /** Anything that moves the sheet in the column: scroll offsets, viewport and sheet sizes. */
  moved: unknown[];
  sheetRef: RefObject<HTMLElement>;
  overlayRef: RefObject<HTMLCanvasElement>;
}

const same = (a: Region | null, b: Region | null) =>
  a === b ||
  (!!a && !!b && a.sheetWidth === b.sheetWidth && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height);

export interface ShownRegion {
  region: Region;
  image: DrawnBitmap;
}

/** Answers the region the overlay canvas shows, or null; draws it into the overlay before it is painted. */
export function useSharpRegion(input: SharpRegionInput): Region | null {
  const [shown, setShown] = useState<ShownRegion | null>(null);
  const live = useRef(input);
  live.current = input;
  const run = useRef<RegionRun>(newRun(""));

  // New content: the old region shows other pixels, so it goes until a new one is shown.
  useEffect(() => {
    run.current.withdraw?.abort();
    run.current = newRun(input.content);
    setShown(null);
  }, [input.content, input.enabled]);

  useLayoutEffect(() => {
    const canvas = input.overlayRef.current;
    if (canvas && shown) showOn(canvas, shown.image);
  }, [shown]);

  const serve = async (): Promise<void> => {
    const state = run.current;
    const now = live.current;
    if (state.flying || !now.enabled || !now.handle) return;
    const want = state.wanted;
    if (same(want, state.served)) return;
    state.served = want;
    if (!want) {
      setShown(null);
      return;
    }
    const cache = pageRegions.of(state.content);
    const hit = cache.взять(want);
    state.flying = true;
    const withdraw = new AbortController();
    state.withdraw = withdraw;
    const endPixels = pixelsFirst.begin();
    const endRegion = sharpRegionsFirst.begin();
    try {
      if (hit) {
        const { bitmap, ...region } = hit;
        const copy = isImageBitmap(bitmap.image) ? await copyToShow(bitmap) : null;
        if (run.current !== state) return copy?.close();
        setShown({ region, image: copy ? drawnOf(copy) : bitmap });
        return;
      }
      const image = await regionImage(now, want, withdraw.signal);
      if (run.current !== state || !image) return image?.close();
      // The cache keeps its own copy of a bitmap, taken before the canvas's renderer takes the shown one over.
      const kept = isImageBitmap(image.image) ? createImageBitmap(image.image).then(drawnOf, () => null) : Promise.resolve(image);
      setShown({ region: want, image });
      const drawn = await kept;
      if (!drawn) return;
      if (run.current !== state) return drawn.close();
      cache.положить({ ...want, bitmap: drawn });
      pageRegions.trim();
    } catch {
      // the base bitmap stays; this region is not asked for again until the wanted one changes
    } finally {
      endPixels();
      endRegion();
      state.flying = false;
      state.withdraw = null;
      if (run.current === state && !same(state.wanted, state.served)) void serve();
    }
  };
  useEffect(() => {
    if (!input.enabled) return;
    const due = sharpRegionsFirst.begin();
    // The hold ends once serve has taken its own (it does before its first await), or nothing is due.
    const askNow = () => {
      try {
        ask();
      } finally {
        due();
      }
    };
    const ask = () => {
      const now = live.current;
      const sheet = now.sheetRef.current;
      const column = sheet?.closest(".page-scroll");
      if (!sheet || !column) return;
      const s = sheet.getBoundingClientRect();
      const c = column.getBoundingClientRect();
      const seen = visiblePart(
        { left: s.left, top: s.top, width: s.width, height: s.height },
        { left: c.left, top: c.top, width: column.clientWidth || c.width, height: column.clientHeight || c.height },
      );
      // The sheet's box is the turned page; the region is asked for on the unturned one.
      const unturned = unturnScreenRect(seen, now.extraDeg, s.width, s.height);
      const wanted = overlayRegion({
        visible: unturned,
        paperWidth: now.paperWidth,
        paperHeight: now.paperHeight,
        sheetWidth: now.sheetWidth,
        current: run.current.wanted,
      });
      // A region in flight at a width a later step left behind would only hold up this one.
      if (run.current.served && run.current.served.sheetWidth !== wanted?.sheetWidth) run.current.withdraw?.abort();
      run.current.wanted = wanted;
      void serve();
    };
    // A new width (a zoom step) is asked for at once: the stretched base stands in meanwhile, and a region
    // still in flight at the old width is withdrawn. Scrolling waits until it rests.
    if (run.current.wanted?.sheetWidth !== input.sheetWidth) {
      askNow();
      return due;
    }
    const timer = setTimeout(askNow, SETTLE_MS);
    return () => {
      clearTimeout(timer);
      due();
    };
  }, [input.enabled, input.content, input.sheetWidth, ...input.moved]);

  // A region of another width would stand misplaced: the base shows until this width's region comes.
  return input.enabled && shown && shown.region.sheetWidth === input.sheetWidth ? shown.region : null;
}

interface RegionRun {
  wanted: Region | null;
  served: Region | null;
  flying: boolean;
  /** Withdraws the render in flight. */
  withdraw: AbortController | null;
  content: string;
}

const newRun = (content: string): RegionRun => ({ wanted: null, served: null, flying: false, withdraw: null, content });

/** The region's pixels, as a PNG where the road compresses them, else as raw rows; null when they do not fit. */
async function regionImage(now: SharpRegionInput, want: Region, signal: AbortSignal): Promise<DrawnBitmap | null> {
  const request = { kind: "region" as const, ...want, fullWidth: want.sheetWidth };
  const picture = await renderPictureOf(now.handle!, now.pageIndex, request, signal);
  if (isPng(picture) || makesBitmaps()) {
    const image = await imageOfPicture(picture);
    return image ? drawnOf(image) : null;
  }
  // Without ImageBitmaps the rows are drawn into a canvas of their own.
  const canvas = document.createElement("canvas");
  sizeCanvas(canvas, Math.max(1, picture.width), Math.max(1, picture.height));
  if (!drawBand(canvas, picture, 0)) return null;
  return { image: canvas, width: canvas.width, height: canvas.height, close: () => undefined };
}

const isImageBitmap = (image: CanvasImageSource): image is ImageBitmap =>
  typeof ImageBitmap !== "undefined" && image instanceof ImageBitmap;

function drawnOf(image: ImageBitmap): DrawnBitmap {
  return { image, width: image.width, height: image.height, close: () => image.close() };
}

/**
 * Shows a region on the overlay: an ImageBitmap handed to the canvas's bitmap renderer as it is (a 2D canvas
 * copied its pixels out again at the commit, a third of the time after the answer), else drawn in 2D.
 */
function showOn(canvas: HTMLCanvasElement, image: DrawnBitmap): void {
  sizeCanvas(canvas, image.width, image.height);
  const renderer = isImageBitmap(image.image) ? bitmapRendererOf(canvas) : null;
  if (renderer && isImageBitmap(image.image)) {
    renderer.transferFromImageBitmap(image.image);
    return;
  }
  const context = canvas.getContext("2d");
  context?.clearRect(0, 0, canvas.width, canvas.height);
  context?.drawImage(image.image, 0, 0);
}
