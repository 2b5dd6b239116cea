// The page bitmap of one page view: from the whole-page cache when it holds this content at this width, else
// rendered over the nearest cached width (in one request when it fits the pixel bound), then cached. A newer
// run or unmounting cancels a run; text and thumbnails wait for the run.

import type { RefObject } from "preact";
import { useEffect, useState } from "preact/hooks";
import type { DocumentHandle } from "../engine/native_engine";
import { PdfEngineError } from "../engine/errors";
import { renderBands, yieldToPage } from "./bands";
import { BitmapCache, pageBitmaps } from "./caches";
import { pixelsFirst } from "./pixels_first";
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

export function usePageBitmap(
  canvasRef: RefObject<HTMLCanvasElement>,
  handle: PageHandle | null,
  pageIndex: number,
  content: string,
  width: number,
  height: number,
): PageBitmapState {
  const [state, setState] = useState<PageBitmapState>({ drawn: false, error: null });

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
      set({ drawn: true, error: null });
      return;
    }
    const placeholder: DrawnBitmap | null = pageBitmaps.nearest(content, width);
    if (placeholder) {
      sizeCanvas(canvas, width, height);
      drawStretched(canvas, placeholder);
      set({ drawn: true, error: null });
    } else {
      set({ drawn: false, error: null });
    }

    let first = true;
    const end = pixelsFirst.begin();
    void (async () => {
      try {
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
      }
    })();

    return () => {
      cancelled = true;
      end();
      abort.abort();
    };
  }, [handle, pageIndex, content, width, height]);

  return state;
}
