// A rendered thumbnail in a canvas of the given CSS size, turned about its centre by a plan rotation.

import { useLayoutEffect, useRef } from "preact/hooks";
import type { Bitmap } from "../engine/types";
import { putBitmap, releaseCanvas, sizeCanvas } from "../render/canvas_bitmaps";
import { normalizeRotation } from "../session/plan";

export interface ThumbCanvasProps {
  bitmap: Bitmap;
  /** The box the turned picture fills, CSS pixels. */
  width: number;
  height: number;
  rotationDeg: number;
  class?: string;
}

export function ThumbCanvas(props: ThumbCanvasProps) {
  const ref = useRef<HTMLCanvasElement>(null);
  // The pixels go with the item scrolled away, not when the collector finds its canvas.
  useLayoutEffect(() => {
    const canvas = ref.current;
    return () => {
      if (canvas) releaseCanvas(canvas);
    };
  }, []);
  useLayoutEffect(() => {
    const canvas = ref.current;
    if (!canvas) return;
    sizeCanvas(canvas, Math.max(1, props.bitmap.width), Math.max(1, props.bitmap.height));
    putBitmap(canvas, props.bitmap);
  }, [props.bitmap]);
  const turn = normalizeRotation(props.rotationDeg);
  const odd = turn % 180 !== 0;
  const width = odd ? props.height : props.width;
  const height = odd ? props.width : props.height;
  return (
    <canvas
      ref={ref}
      class={props.class ?? "thumb-canvas"}
      style={{
        width: `${width}px`,
        height: `${height}px`,
        left: `${(props.width - width) / 2}px`,
        top: `${(props.height - height) / 2}px`,
        transform: turn ? `rotate(${turn}deg)` : undefined,
      }}
    />
  );
}
