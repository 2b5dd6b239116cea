// The page bitmap of one page view: from the whole-page cache when it holds this content at this width, else
// rendered over the nearest cached width (in one request when it fits the pixel bound), then cached. A newer
// run or unmounting cancels a run; text and thumbnails wait for the run, a page off screen waits for the pages
// on screen, and a new width of a drawn page waits for the zoom to rest and for the sharp regions in view.

import type { RefObject } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import type { DocumentHandle } from "../engine/native_engine";
import { PdfEngineError } from "../engine/errors";
import { renderBands, yieldToPage } from "./bands";
import { BitmapCache, pageBitmaps } from "./caches";
import { pixelsFirst, sharpRegionsFirst, shownPagesFirst } from "./pixels_first";
import { ZOOM_REST_MS } from "./region";
import type { DrawnBitmap } from "./canvas_bitmaps";
import { drawBand, drawStretched, handleOf, sizeCanvas } from "./canvas_bitmaps";

export type PageHandle = Pick<DocumentHandle, "renderPage" | "pageText" | "pageLinks">;

export interface PageBitmapState {
  drawn: boolean;
  /** The failure's text form ("PdfEngineError: …"), or null. */
  error: string | null;
}

export function errorTextOf(failure: unknown): string {
  const error = PdfEngineError.fromWire(failure);
  return `${error.name}: ${error.message}`;
}

/** The page content each canvas shows, at whatever width its backing store has. */
const canvasShows = new WeakMap<HTMLCanvasElement, string>();

export function usePageBitmap(
  canvasRef: RefObject<HTMLCanvasElement>,
  handle: PageHandle | null,
  pageIndex: number,
  content: string,
  width: number,
  height: number,
  onScreen = true,
): PageBitmapState {
  const [state, setState] = useState<PageBitmapState>({ drawn: false, error: null });
  // Read when a run starts: scrolling alone starts no run.
  const shown = useRef(onScreen);
  shown.current = onScreen;

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || !handle) return;
    let cancelled = false;
    const abort = new AbortController();
    const key = BitmapCache.key(content, width);
    const set = (next: PageBitmapState) => {
      if (!cancelled) setState((old) => (old.drawn === next.drawn && old.error === next.error ? old : next));
    };

    const hit = pageBitmaps.get(key);
    if (hit) {
      sizeCanvas(canvas, width, height);
      drawStretched(canvas, hit);
      canvasShows.set(canvas, content);
      set({ drawn: true, error: null });
      return;
    }
    const placeholder: DrawnBitmap | null = pageBitmaps.nearest(content, width);
    if (placeholder) {
      // A zoom step leaves the canvas as it is where it already shows this page at least as sharp: CSS
      // stretches it, and redrawing a large canvas took most of a step's time.
      if (canvasShows.get(canvas) !== content || placeholder.width > canvas.width) {
        sizeCanvas(canvas, width, height);
        drawStretched(canvas, placeholder);
        canvasShows.set(canvas, content);
      }
      set({ drawn: true, error: null });
    } else {
      set({ drawn: false, error: null });
    }

    let first = true;
    const end = pixelsFirst.begin();
    const ahead = shown.current;
    const endShown = ahead ? shownPagesFirst.begin() : () => undefined;
    void (async () => {
      try {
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
            handle.renderPage(pageIndex, { kind: "region", fullWidth: width, x: 0, y, width, height: bandHeight }, abort.signal),
          (bitmap, y) => {
            if (first) {
              first = false;
              sizeCanvas(canvas, width, height);
              canvas.getContext("2d")?.clearRect(0, 0, width, height);
              if (placeholder) drawStretched(canvas, placeholder);
            }
            drawBand(canvas, bitmap, y);
            canvasShows.set(canvas, content);
            set({ drawn: true, error: null });
          },
          { бросили: () => cancelled, передышка: yieldToPage },
        );
        if (!complete || cancelled) return;
        const drawn = await handleOf(canvas);
        if (cancelled) drawn.close();
        else pageBitmaps.put(key, drawn);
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
  }, [handle, pageIndex, content, width, height]);

  return state;
}
