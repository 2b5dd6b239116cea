// Markup annotations and notes on a sheet: notes as 20 px buttons, the others as boxes at their rectangles;
// pressing one selects it and drags it.

import { useT } from "../i18n/lang_context";
import { commentTooltip } from "../panels/comment_texts";
import type { Annotation } from "../session/records";
import { вHex } from "./colors";
import { windowDrag } from "./window_drag";

export const NOTE_ICON_PX = 20;

export interface PlacedDragProps {
  paper: { width: number; height: number };
  editable: boolean;
  /** A drawing tool is chosen: presses pass through the placed items to the sheet's tool. */
  drawing: boolean;
  onDragEnd: (label: string) => void;
}

/** Starts a drag of a record placed at (x, y): new positions are the start plus the movement, y inverted. */
export function dragPlaced(
  event: PointerEvent,
  from: { x: number; y: number },
  paper: { width: number; height: number },
  onMove: (x: number, y: number) => void,
  onEnd: () => void,
): void {
  const clamp = (v: number) => Math.min(1, Math.max(0, v));
  windowDrag(
    event,
    (dx, dy) => onMove(clamp(from.x + dx / Math.max(paper.width, 1)), clamp(from.y - dy / Math.max(paper.height, 1))),
    onEnd,
  );
}

export function AnnotationLayer(
  props: PlacedDragProps & {
    annotations: ReadonlyArray<{ item: Annotation; index: number }>;
    selected: number | null;
    onSelect: (index: number) => void;
    onMove: (index: number, x: number, y: number) => void;
  },
) {
  const t = useT();
  const { paper } = props;
  const press = (event: PointerEvent, index: number, a: Annotation) => {
    if (event.button !== 0 || props.drawing) return;
    event.stopPropagation();
    event.preventDefault();
    props.onSelect(index);
    if (!props.editable) return;
    dragPlaced(event, a, paper, (x, y) => props.onMove(index, x, y), () => props.onDragEnd("Пометка передвинута"));
  };
  return (
    <>
      {props.annotations.map(({ item: a, index }) => {
        const selected = props.selected === index ? " selected" : "";
        if (a.kind === "note") {
          return (
            <button
              key={a.id ?? index}
              type="button"
              class={`annot-note${selected}${a.сделано ? " done" : ""}`}
              aria-label={t("Записка")}
              title={commentTooltip(t, a) ?? (a.contents || t("Записка"))}
              style={{
                left: `${a.x * paper.width}px`,
                top: `${(1 - a.y) * paper.height - NOTE_ICON_PX}px`,
                width: `${NOTE_ICON_PX}px`,
                height: `${NOTE_ICON_PX}px`,
                background: вHex(a.color),
              }}
              onPointerDown={(event) => press(event, index, a)}
            />
          );
        }
        const color = вHex(a.color);
        const look: Record<string, string> =
          a.kind === "highlight"
            ? { background: color, opacity: String(a.opacity) }
            : a.kind === "squiggly"
              ? { backgroundImage: `repeating-linear-gradient(135deg, ${color} 0 2px, transparent 2px 4px)`, backgroundSize: "100% 3px", backgroundPosition: "bottom", backgroundRepeat: "repeat-x" }
              : { background: color };
        return (
          <div
            key={a.id ?? index}
            class={`annot annot-${a.kind}${selected}`}
            data-kind={a.kind}
            title={commentTooltip(t, a) ?? a.contents}
            style={{
              left: `${a.x * paper.width}px`,
              top: `${(1 - a.y - a.height) * paper.height}px`,
              width: `${a.width * paper.width}px`,
              height: `${Math.max(a.height * paper.height, a.kind === "squiggly" ? 3 : 1)}px`,
              ...look,
            }}
            onPointerDown={(event) => press(event, index, a)}
          />
        );
      })}
    </>
  );
}
