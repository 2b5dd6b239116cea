// The signature pad: a sheet to sign on with the mouse, a pen or the touchpad, two inks, a step back, clearing,
// and "Готово", which hands the signature on as a PNG file.

import { useEffect, useRef, useState } from "preact/hooks";
import { useT } from "../i18n/lang_context";
import type { Point } from "../session/records";
import type { PictureFile } from "./signature_library";
import { PAD_INKS, clampToSheet, drawStrokes, finishedStroke, padPicture } from "./pad_strokes";

export interface SignaturePadProps {
  onDone: (file: PictureFile) => void;
  onCancel: () => void;
}

export function SignaturePad(props: SignaturePadProps) {
  const t = useT();
  const sheet = useRef<HTMLCanvasElement>(null);
  const [strokes, setStrokes] = useState<Point[][]>([]);
  const [drawing, setDrawing] = useState<Point[] | null>(null);
  const [ink, setInk] = useState(0);
  const [busy, setBusy] = useState(false);
  const color = PAD_INKS[ink]!.color;

  useEffect(() => {
    const canvas = sheet.current;
    if (!canvas) return;
    const ratio = globalThis.devicePixelRatio || 1;
    const box = canvas.getBoundingClientRect();
    canvas.width = Math.max(1, Math.round(box.width * ratio));
    canvas.height = Math.max(1, Math.round(box.height * ratio));
    const context = canvas.getContext("2d");
    if (!context) return;
    context.clearRect(0, 0, canvas.width, canvas.height);
    drawStrokes(context, drawing ? [...strokes, drawing] : strokes, color, { dx: 0, dy: 0, scale: ratio });
  }, [strokes, drawing, color]);

  const pointOf = (event: PointerEvent): Point => {
    const box = sheet.current!.getBoundingClientRect();
    return clampToSheet({ x: event.clientX - box.left, y: event.clientY - box.top }, box);
  };
  const empty = strokes.length === 0;

  return (
    <div class="sig-pad">
      <div class="sig-pad-sheet">
        <canvas
          ref={sheet}
          onPointerDown={(event) => {
            if (event.button !== 0 || busy) return;
            (event.currentTarget as HTMLElement).setPointerCapture?.(event.pointerId);
            setDrawing([pointOf(event)]);
          }}
          onPointerMove={(event) => {
            if (drawing) setDrawing([...drawing, pointOf(event)]);
          }}
          onPointerUp={() => {
            if (!drawing) return;
            setStrokes([...strokes, finishedStroke(drawing)]);
            setDrawing(null);
          }}
        />
        <span class="sig-pad-line" />
      </div>
      <div class="sig-pad-buttons">
        <span role="group" aria-label={t("Чернила")}>
          {PAD_INKS.map((choice, i) => (
            <button key={choice.name} type="button" aria-pressed={ink === i} class={ink === i ? "active" : ""} onClick={() => setInk(i)}>
              {t(choice.name)}
            </button>
          ))}
        </span>
        <button type="button" title={t("Убрать последний росчерк")} disabled={empty || busy} onClick={() => setStrokes(strokes.slice(0, -1))}>
          {t("Шаг назад")}
        </button>
        <button type="button" disabled={empty || busy} onClick={() => setStrokes([])}>
          {t("Очистить")}
        </button>
        <button type="button" disabled={busy} onClick={props.onCancel}>
          {t("Отмена")}
        </button>
        <button
          type="button"
          class="primary"
          disabled={empty || busy}
          onClick={async () => {
            setBusy(true);
            try {
              const bytes = await padPicture(strokes, color);
              if (bytes) props.onDone({ name: "Подпись от руки.png", bytes, type: "image/png" });
            } finally {
              setBusy(false);
            }
          }}
        >
          {t("Готово")}
        </button>
      </div>
    </div>
  );
}
