// The page bitmap of one page view: from the whole-page cache when it holds this content at this width, else
// rendered over the nearest cached width (in one request when it fits the pixel bound), then cached. A newer
// run or unmounting cancels a run; text and thumbnails wait for the run, a page off screen waits for the pages
// on screen, and a new width of a drawn page waits for the zoom to rest and for the sharp regions in view. A
// view not yet wanted (mounted below the screen, not yet come into view) starts no run at all.

import type { RefObject } from "preact";
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import type { DocumentHandle } from "../engine/native_engine";
import { PdfEngineError } from "../engine/errors";
import { afterNextPaint, bandCovers, renderBands, yieldToPage } from "./bands";
import { BitmapCache, pageBitmaps } from "../render/caches";
import { pixelsFirst, sharpRegionsFirst, shownPagesFirst } from "../render/pixels_first";
import { readAhead } from "./read_ahead";
import { ZOOM_REST_MS } from "../render/region";
import type { DrawnBitmap } from "../render/canvas_bitmaps";
import { bitmapRendererOf, copyToShow, drawBand, drawImageBand, drawStretched, handleOf, releaseCanvas, sizeCanvas } from "../render/canvas_bitmaps";
import type { PictureHandle } from "./render_picture";
import { imageOfPicture, isPng, renderPictureOf } from "./render_picture";

export type PageHandle = PictureHandle & Pick<DocumentHandle, "pageText" | "pageLinks">;

export interface PageBitmapState {
  drawn: boolean;
  /** The failure's text form ("PdfEngineError: …"), or null. */
  error: string | null;
}

export function errorTextOf(failure: unknown): string {
  const error = PdfEngineError.fromWire(failure);
  return `${error.name}: ${error.message}`;
}

/** The page content each canvas shows, and the width of the pixels it shows it in. */
const canvasShows = new WeakMap<HTMLCanvasElement, { content: string; width: number }>();
/** The cache key of the whole bitmap a canvas shows as it is, once it does. */
const wholeShown = new WeakMap<HTMLCanvasElement, string>();

export function usePageBitmap(
  canvasRef: RefObject<HTMLCanvasElement>,
  handle: PageHandle | null,
  pageIndex: number,
  content: string,
  width: number,
  height: number,
  onScreen = true,
  wanted = true,
): PageBitmapState {
  const [state, setState] = useState<PageBitmapState>({ drawn: false, error: null });
  // Read when a run starts: scrolling alone starts no run.
  const shown = useRef(onScreen);
  shown.current = onScreen;

  // The page's pixels go with its view; the cache keeps its own copy.
  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    return () => {
      if (canvas) releaseCanvas(canvas);
    };
  }, []);

  // A layout effect: the request leaves in the commit that mounts the page, not a frame later.
  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || !handle || !wanted) return;
    let cancelled = false;
    const abort = new AbortController();
    const key = BitmapCache.key(content, width);
    const set = (next: PageBitmapState) => {
      if (!cancelled) setState((old) => (old.drawn === next.drawn && old.error === next.error ? old : next));
    };

    const renderer = bitmapRendererOf(canvas);
    const hit = pageBitmaps.get(key);
    // Drawn whole already (read ahead, then wanted again): nothing to do.
    if (hit && wholeShown.get(canvas) === key) {
      set({ drawn: true, error: null });
      return;
    }
    // A page still being read ahead is taken over in the commit that mounts it, before the column's next
    // reading ahead could withdraw it, and is not asked for again.
    const reading = hit ? null : readAhead.take(key);
    if (hit && !renderer) {
      sizeCanvas(canvas, width, height);
      drawStretched(canvas, hit);
      canvasShows.set(canvas, { content, width: canvas.width });
      wholeShown.set(canvas, key);
      set({ drawn: true, error: null });
      return;
    }
    // The renderer shows a copy of a cached bitmap stretched by the canvas's box, a task later.
    const placeholder: DrawnBitmap | null = hit ?? pageBitmaps.nearest(content, width);
    // A zoom step leaves the canvas as it is where it already shows this page at least as sharp: CSS
    // stretches it, and redrawing a large canvas took most of a step's time.
    const showing = canvasShows.get(canvas);
    const sharpEnough =
      placeholder !== null && placeholder !== hit && showing?.content === content && placeholder.width <= showing.width;
    if (placeholder && !renderer) {
      if (!sharpEnough) {
        sizeCanvas(canvas, width, height);
        drawStretched(canvas, placeholder);
        canvasShows.set(canvas, { content, width: canvas.width });
      }
      set({ drawn: true, error: null });
    } else {
      set({ drawn: sharpEnough, error: null });
    }

    let first = true;
    // Where bands are drawn in 2D: the canvas itself, or for the renderer a canvas of its own for bands that
    // do not cover the page alone.
    let surface: HTMLCanvasElement | null = renderer ? null : canvas;
    const show = (image: ImageBitmap) => {
      const shownWidth = image.width;
      renderer!.transferFromImageBitmap(image);
      canvasShows.set(canvas, { content, width: shownWidth });
      set({ drawn: true, error: null });
    };
    const end = pixelsFirst.begin();
    const ahead = shown.current;
    const endShown = ahead ? shownPagesFirst.begin() : () => undefined;
    void (async () => {
      try {
        if (renderer && placeholder && !sharpEnough) {
          const copy = await copyToShow(placeholder).catch(() => null);
          if (cancelled) return copy?.close();
          if (copy) show(copy);
          // A cached bitmap that will not copy is rendered again.
          if (copy && placeholder === hit) return void wholeShown.set(canvas, key);
        }
        // One message later, not a frame later: a page mounted only until the column scrolls on in the same
        // commit is gone by then and asks for nothing.
        await yieldToPage();
        if (cancelled) return;
        const readBitmap = reading ? await reading : null;
        if (cancelled) return;
        if (readBitmap) {
          if (!renderer) {
            wholeShown.set(canvas, key);
            sizeCanvas(canvas, width, height);
            drawStretched(canvas, readBitmap);
            canvasShows.set(canvas, { content, width: canvas.width });
            return set({ drawn: true, error: null });
          }
          const copy = await copyToShow(readBitmap).catch(() => null);
          if (cancelled) return copy?.close();
          if (copy) {
            wholeShown.set(canvas, key);
            return show(copy);
          }
        }
        // A zoom step shows the nearest bitmap stretched at once; its own width is asked for once the steps
        // rest, so quick steps queue no renders of sizes already left behind.
        // At high zoom the sharp region in view goes first; the stretched bitmap stands in for the base.
        if (placeholder) {
          await new Promise((resolve) => setTimeout(resolve, ZOOM_REST_MS));
          if (cancelled) return;
          await sharpRegionsFirst.free();
          if (cancelled) return;
        }
        if (!ahead) {
          // Free at the end of the same commit too: a page that leaves lets go before the one that comes begins.
          await shownPagesFirst.free();
          if (cancelled) return;
        }
        const complete = await renderBands(
          width,
          height,
          (y, bandHeight) =>
            renderPictureOf(handle, pageIndex, { kind: "region", fullWidth: width, x: 0, y, width, height: bandHeight }, abort.signal),
          async (picture, y) => {
            if (first && renderer && bandCovers(picture, width, height)) {
              first = false;
              const image = await imageOfPicture(picture);
              if (cancelled) return image?.close();
              return image ? show(image) : undefined;
            }
            // A PNG band is decoded before the surface is touched: the decode lets other work in.
            const decoded = isPng(picture) ? await imageOfPicture(picture) : null;
            if (cancelled) return decoded?.close();
            if (first) {
              first = false;
              surface ??= document.createElement("canvas");
              // A band as large as the page covers it: clearing and the stretched stand-in would be drawn over.
              const resized = sizeCanvas(surface, width, height);
              if (!bandCovers(picture, width, height)) {
                if (!resized) surface.getContext("2d")?.clearRect(0, 0, width, height);
                if (placeholder) drawStretched(surface, placeholder);
              }
            }
            if (decoded) {
              drawImageBand(surface!, decoded, y);
              decoded.close();
            } else if (!isPng(picture)) {
              drawBand(surface!, picture, y);
            }
            if (!renderer) {
              canvasShows.set(canvas, { content, width: canvas.width });
              return set({ drawn: true, error: null });
            }
            const copy = await createImageBitmap(surface!);
            if (cancelled) return copy.close();
            show(copy);
          },
          { бросили: () => cancelled, передышка: yieldToPage },
        );
        if (!complete || cancelled) return;
        // The page in view goes to the screen first: the runs waiting on this one go on, and the cache's copy
        // is made once the frame with the page is painted (made before, its copy held that frame back, traced).
        end();
        endShown();
        await afterNextPaint();
        if (cancelled) return;
        // The cached handle shares what the renderer shows; a page that will not copy is only not cached.
        const drawn = await handleOf(canvas).catch(() => null);
        if (!drawn) return;
        if (cancelled) return drawn.close();
        wholeShown.set(canvas, key);
        pageBitmaps.put(key, drawn);
      } catch (failure) {
        if (!cancelled) set({ drawn: false, error: errorTextOf(failure) });
      } finally {
        end();
        endShown();
      }
    })();

    return () => {
      cancelled = true;
      end();
      endShown();
      abort.abort();
    };
  }, [handle, pageIndex, content, width, height, wanted]);

  return state;
}
