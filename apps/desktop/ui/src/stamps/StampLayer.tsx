// The placed stamps of one sheet: each drawn from its picture, pressed to select and drag, scaled by the
// corner handle, turned by the handle above it (Shift: 15° steps), and a text stamp rewritten by a double
// click.

import { useEffect, useRef } from "preact/hooks";
import { putBitmap } from "../render/canvas_bitmaps";
import { useT } from "../i18n/lang_context";
import type { Stamp, TabSignature } from "../session/records";
import type { Picture } from "./stamp_geometry";
import { draggedCorner, pointerAngle, resizedWidth, snappedTurn, stampBox } from "./stamp_geometry";

export interface StampLayerProps {
  stamps: ReadonlyArray<{ stamp: Stamp; index: number }>;
  signatures: ReadonlyMap<number, TabSignature>;
  paper: Picture;
  selected: number | null;
  onSelect: (index: number) => void;
  onMove: (index: number, x: number, y: number) => void;
  onResize: (index: number, width: number) => void;
  onEditText: (index: number) => void;
  onRotate?: (index: number, degrees: number) => void;
  onRotateStart: () => void;
  onRotateEnd: () => void;
  /** A drag of the stamp or its size handle has ended. */
  onDragEnd: (kind: "move" | "resize") => void;
}

function StampPicture({ picture }: { picture: TabSignature }) {
  const ref = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const canvas = ref.current;
    if (!canvas) return;
    canvas.width = Math.max(1, picture.width);
    canvas.height = Math.max(1, picture.height);
    putBitmap(canvas, picture);
  }, [picture]);
  return <canvas ref={ref} class="stamp-picture" />;
}

function stampStyle(stamp: Stamp, box: { left: number; top: number; width: number; height: number }) {
  return {
    left: `${box.left}px`,
    top: `${box.top}px`,
    width: `${box.width}px`,
    height: `${box.height}px`,
    opacity: stamp.opacity,
    transform: stamp.rotationDeg ? `rotate(${stamp.rotationDeg}deg)` : undefined,
  };
}

/** Pointer capture with moves and a release, counted from the press. */
function capture(event: PointerEvent, move: (e: PointerEvent) => void, up: () => void) {
  const target = event.currentTarget as HTMLElement;
  target.setPointerCapture?.(event.pointerId);
  const onMove = (e: PointerEvent) => move(e);
  const onUp = () => {
    target.removeEventListener("pointermove", onMove);
    target.removeEventListener("pointerup", onUp);
    target.removeEventListener("pointercancel", onUp);
    up();
  };
  target.addEventListener("pointermove", onMove);
  target.addEventListener("pointerup", onUp);
  target.addEventListener("pointercancel", onUp);
}

export function StampLayer(props: StampLayerProps) {
  const t = useT();
  const { paper } = props;
  return (
    <>
      {props.stamps.map(({ stamp, index }) => {
        const picture = props.signatures.get(stamp.signature);
        if (!picture) return null;
        const box = stampBox(stamp, picture, paper);
        // The watermark follows the dialog, not the pointer.
        if ("watermark" in stamp && stamp.watermark) {
          return (
            <div key={`${stamp.id ?? ""}:${index}`} class="stamp watermark" style={stampStyle(stamp, box)}>
              <StampPicture picture={picture} />
            </div>
          );
        }
        const selected = props.selected === index;
        const text = stamp.text !== undefined;
        const label = text ? "Надпись на странице: двойной щелчок — переписать" : "Подпись на странице";
        return (
          <div
            key={`${stamp.id ?? ""}:${index}`}
            class={selected ? "stamp selected" : "stamp"}
            data-stamp={index}
            role="img"
            aria-label={t(label)}
            title={text ? t("Двойной щелчок — переписать") : undefined}
            style={stampStyle(stamp, box)}
            onClick={(event) => event.stopPropagation()}
            onDblClick={(event) => {
              event.stopPropagation();
              if (text) props.onEditText(index);
            }}
            onPointerDown={(event) => {
              if (event.button !== 0) return;
              event.stopPropagation();
              props.onSelect(index);
              const x0 = stamp.x;
              const y0 = stamp.y;
              const sx = event.clientX;
              const sy = event.clientY;
              let moved = false;
              capture(
                event,
                (e) => {
                  if (!moved && e.clientX === sx && e.clientY === sy) return;
                  moved = true;
                  const to = draggedCorner(x0, y0, e.clientX - sx, e.clientY - sy, paper);
                  props.onMove(index, to.x, to.y);
                },
                () => props.onDragEnd("move"),
              );
            }}
          >
            <StampPicture picture={picture} />
            {selected ? (
              <span
                class="stamp-handle"
                role="button"
                aria-label={t("Изменить размер")}
                onPointerDown={(event) => {
                  if (event.button !== 0) return;
                  event.stopPropagation();
                  const w0 = stamp.width;
                  const sx = event.clientX;
                  capture(
                    event,
                    (e) => props.onResize(index, resizedWidth(w0, e.clientX - sx, paper.width)),
                    () => props.onDragEnd("resize"),
                  );
                }}
              />
            ) : null}
            {selected && props.onRotate ? (
              <span
                class="stamp-rotate"
                role="slider"
                aria-label={t("Повернуть: тяните вокруг; с Shift — шагом 15°")}
                title={t("Повернуть: тяните вокруг; с Shift — шагом 15°")}
                aria-valuemin={-180}
                aria-valuemax={180}
                aria-valuenow={stamp.rotationDeg}
                onPointerDown={(event) => {
                  if (event.button !== 0) return;
                  event.stopPropagation();
                  const host = (event.currentTarget as HTMLElement).parentElement!.getBoundingClientRect();
                  const centre = { x: host.left + host.width / 2, y: host.top + host.height / 2 };
                  const offset = pointerAngle(centre, { x: event.clientX, y: event.clientY }) - stamp.rotationDeg;
                  const rotate = props.onRotate!;
                  props.onRotateStart();
                  capture(
                    event,
                    (e) => rotate(index, snappedTurn(pointerAngle(centre, { x: e.clientX, y: e.clientY }), offset, e.shiftKey)),
                    props.onRotateEnd,
                  );
                }}
              />
            ) : null}
          </div>
        );
      })}
    </>
  );
}
