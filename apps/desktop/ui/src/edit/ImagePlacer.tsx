// The picture placer: the chosen picture with a crop rectangle and eight handles, the width on the page,
// and the cropped pixels handed over as RGBA.

import { useEffect, useRef, useState } from "preact/hooks";
import type { ImageInput } from "../engine/types";
import { useModalFocus } from "../foundation/use_modal_focus";
import { useT } from "../i18n/lang_context";
import type { Crop } from "./crop";
import { WHOLE, croppedSize, dragCropHandle, isWhole, moveCrop, pageWidthOf } from "./crop";

export interface PlacerSource {
  bitmap: CanvasImageSource & { width: number; height: number };
  name: string;
}

export interface ImagePlacerProps {
  source: PlacerSource;
  pageWidthPt: number;
  pageHeightPt: number;
  onPlace: (picture: ImageInput, widthPt: number, heightPt: number) => void;
  onCancel: () => void;
}

const HANDLE_NAMES = ["nw", "ne", "sw", "se", "n", "s", "w", "e"] as const;
const STAGE_MAX = 480;

/** The cropped part of the picture at its own pixel size, as RGBA. */
function cropPixels(source: PlacerSource, crop: Crop): ImageInput {
  const { width, height } = croppedSize(crop, source.bitmap.width, source.bitmap.height);
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const g = canvas.getContext("2d")!;
  g.drawImage(source.bitmap, crop.left * source.bitmap.width, crop.top * source.bitmap.height, width, height, 0, 0, width, height);
  return { width, height, rgba: new Uint8Array(g.getImageData(0, 0, width, height).data.buffer) };
}

export function ImagePlacer(props: ImagePlacerProps) {
  const t = useT();
  const { bitmap } = props.source;
  const [crop, setCrop] = useState<Crop>(WHOLE);
  const [keep, setKeep] = useState(true);
  const maxWidth = Math.round(props.pageWidthPt);
  const [typed, setTyped] = useState(String(Math.round(props.pageWidthPt / 2)));
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const drag = useRef<{ handle: string | null; x: number; y: number; start: Crop } | null>(null);
  const box = useRef<HTMLDivElement>(null);
  useModalFocus(box, props.onCancel);
  const k = Math.min(1, STAGE_MAX / Math.max(bitmap.width, bitmap.height, 1));
  const shownW = bitmap.width * k;
  const shownH = bitmap.height * k;

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    canvas.width = Math.round(shownW);
    canvas.height = Math.round(shownH);
    canvas.getContext("2d")?.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
  }, [bitmap]);

  const cropped = croppedSize(crop, bitmap.width, bitmap.height);
  const widthPt = pageWidthOf(typed);
  const heightPt = Math.round((widthPt * cropped.height) / cropped.width);

  const onDown = (event: PointerEvent, handle: string | null) => {
    event.preventDefault();
    event.stopPropagation();
    (event.currentTarget as Element).setPointerCapture?.(event.pointerId);
    drag.current = { handle, x: event.clientX, y: event.clientY, start: crop };
  };
  const onMove = (event: PointerEvent) => {
    const d = drag.current;
    if (!d) return;
    const dx = (event.clientX - d.x) / shownW;
    const dy = (event.clientY - d.y) / shownH;
    setCrop(d.handle === null ? moveCrop(d.start, dx, dy) : dragCropHandle(d.start, d.handle, dx, dy, keep));
  };
  const onUp = () => (drag.current = null);
  const pct = (v: number) => `${v * 100}%`;

  return (
    <div class="overlay" role="dialog" aria-modal="true" aria-label={t("Вставка картинки")}>
      <div ref={box} class="image-placer">
        <header class="object-panel-head">
          <h3>{t("Картинка")}</h3>
          <button type="button" class="icon" aria-label={t("Отменить")} onClick={props.onCancel}>
            ×
          </button>
        </header>
        <div class="placer-stage" style={{ width: `${shownW}px`, height: `${shownH}px` }} onPointerMove={onMove} onPointerUp={onUp}>
          <canvas ref={canvasRef} style={{ width: `${shownW}px`, height: `${shownH}px` }} />
          <div class="placer-shade" style={{ left: 0, top: 0, width: "100%", height: pct(crop.top) }} />
          <div class="placer-shade" style={{ left: 0, top: pct(crop.bottom), width: "100%", height: pct(1 - crop.bottom) }} />
          <div class="placer-shade" style={{ left: 0, top: pct(crop.top), width: pct(crop.left), height: pct(crop.bottom - crop.top) }} />
          <div
            class="placer-shade"
            style={{ left: pct(crop.right), top: pct(crop.top), width: pct(1 - crop.right), height: pct(crop.bottom - crop.top) }}
          />
          <div
            class="placer-crop"
            style={{ left: pct(crop.left), top: pct(crop.top), width: pct(crop.right - crop.left), height: pct(crop.bottom - crop.top) }}
            onPointerDown={(e) => onDown(e, null)}
            onPointerMove={onMove}
            onPointerUp={onUp}
          >
            {HANDLE_NAMES.map((h) => (
              <span
                key={h}
                class={`placer-handle ${h}`}
                role="slider"
                aria-label={`${t("Подрезать: ")}${h}`}
                data-handle={h}
                onPointerDown={(e) => onDown(e, h)}
                onPointerMove={onMove}
                onPointerUp={onUp}
              />
            ))}
          </div>
        </div>
        <label>
          <input type="checkbox" checked={keep} onChange={(e) => setKeep(e.currentTarget.checked)} />
          {t("Держать пропорции")}
        </label>
        <label>
          {t("Ширина на странице")}
          <input type="number" min={1} max={maxWidth} value={typed} onInput={(e) => setTyped(e.currentTarget.value)} />
        </label>
        <p class="placer-facts">
          {`${cropped.width} × ${cropped.height}${t(" точек · на странице")} ${widthPt} × ${heightPt}${t(" пт")}`}
          {widthPt > props.pageWidthPt ? t(" · шире страницы") : ""}
        </p>
        <div class="object-actions">
          <button type="button" disabled={isWhole(crop)} onClick={() => setCrop(WHOLE)}>
            {t("Вся картинка")}
          </button>
          <button type="button" onClick={() => props.onPlace(cropPixels(props.source, crop), widthPt, heightPt)}>
            {t("Поставить")}
          </button>
        </div>
        <p class="hint">
          {t(
            "Отрезанное не попадёт в файл: подрезка делается над самой картинкой, а не областью показа. Дальше её можно двигать по странице — при перетаскивании работают привязки к краям и к соседним элементам.",
          )}
        </p>
      </div>
    </div>
  );
}
