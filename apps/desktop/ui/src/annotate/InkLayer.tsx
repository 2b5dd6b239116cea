// Drawings on a sheet as an SVG: each stroke a path in its drawing's colour and width with a wide
// transparent twin that takes the presses; pressing a drawing selects it and drags it.

import type { Drawing, Point } from "../session/records";
import type { InkDraft } from "../session/session";
import type { PlacedDragProps } from "./AnnotationLayer";
import { вHex } from "./colors";
import { windowDrag } from "./window_drag";

export function strokePath(points: readonly Point[], paper: { width: number; height: number }, closed: boolean): string {
  if (points.length === 0) return "";
  const at = (p: Point) => `${(p.x * paper.width).toFixed(2)} ${(paper.height - p.y * paper.height).toFixed(2)}`;
  const [first, ...rest] = points;
  return `M${at(first!)}${rest.map((p) => ` L${at(p)}`).join("")}${closed && points.length > 2 ? " Z" : ""}`;
}

export function InkLayer(
  props: PlacedDragProps & {
    drawings: ReadonlyArray<{ item: Drawing; index: number }>;
    active: InkDraft | null;
    scale: number;
    selected: number | null;
    onSelect: (index: number) => void;
    onMove: (index: number, dx: number, dy: number) => void;
  },
) {
  const { paper, scale } = props;
  const press = (event: PointerEvent, index: number) => {
    if (event.button !== 0 || props.drawing) return;
    event.stopPropagation();
    event.preventDefault();
    props.onSelect(index);
    if (!props.editable) return;
    let last = { dx: 0, dy: 0 };
    windowDrag(
      event,
      (dx, dy) => {
        const step = { dx: (dx - last.dx) / Math.max(paper.width, 1), dy: -(dy - last.dy) / Math.max(paper.height, 1) };
        last = { dx, dy };
        if (step.dx !== 0 || step.dy !== 0) props.onMove(index, step.dx, step.dy);
      },
      () => props.onDragEnd("Рисунок передвинут"),
    );
  };
  return (
    <svg class="ink-layer" width={paper.width} height={paper.height} viewBox={`0 0 ${paper.width} ${paper.height}`}>
      {props.drawings.map(({ item: d, index }) => (
        <g
          key={d.id ?? index}
          class={props.selected === index ? "ink selected" : "ink"}
          data-shape={d.shape ? String((d.shape as { kind?: string }).kind) : undefined}
          opacity={d.opacity ?? 1}
          onPointerDown={(event) => press(event as unknown as PointerEvent, index)}
        >
          {d.strokes.map((stroke, i) => {
            const path = strokePath(stroke, paper, d.closed === true);
            return (
              <g key={i}>
                <path d={path} fill="none" stroke="transparent" stroke-width={Math.max(12, d.width * scale)} class="ink-hit" />
                <path
                  d={path}
                  fill="none"
                  stroke={вHex(d.color)}
                  stroke-width={d.width * scale}
                  stroke-linecap="round"
                  stroke-linejoin="round"
                />
              </g>
            );
          })}
        </g>
      ))}
      {props.active && props.active.stroke.length > 1 ? (
        <path
          class="ink-active"
          d={strokePath(props.active.stroke, paper, false)}
          fill="none"
          stroke={вHex(props.active.color)}
          stroke-width={props.active.width * scale}
          stroke-opacity={props.active.opacity}
          stroke-linecap="round"
          stroke-linejoin="round"
        />
      ) : null}
    </svg>
  );
}
