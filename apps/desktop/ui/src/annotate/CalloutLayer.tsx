// Callouts on a sheet: the arrows under the boxes, the boxes with their text, and for the selected one the
// size and tip handles and the remove button. A double click edits the text in place.

import { useEffect, useRef, useState } from "preact/hooks";
import { useT } from "../i18n/lang_context";
import { commentTooltip } from "../panels/comment_texts";
import type { Callout } from "../session/records";
import { вHex } from "./colors";
import { calloutArrow, movedCalloutBox, resizedCallout } from "./placed_geometry";
import { windowDrag } from "./window_drag";

export interface CalloutLayerProps {
  callouts: ReadonlyArray<{ item: Callout; index: number }>;
  paper: { width: number; height: number };
  scale: number;
  editable: boolean;
  /** A drawing tool is chosen: presses on the boxes pass through to the sheet's tool. */
  drawing: boolean;
  selected: number | null;
  onSelect: (index: number | null) => void;
  onChange: (index: number, change: Partial<Callout>) => void;
  onRemove: (index: number) => void;
  onDragEnd: (label: string) => void;
}

function boxOf(c: Callout, paper: { width: number; height: number }) {
  return { left: c.x * paper.width, top: (1 - c.y - c.height) * paper.height, width: c.width * paper.width, height: c.height * paper.height };
}

export function CalloutLayer(props: CalloutLayerProps) {
  const t = useT();
  const { paper, scale } = props;
  const [editing, setEditing] = useState<number | null>(null);
  const [text, setText] = useState("");
  const fieldRef = useRef<HTMLTextAreaElement>(null);
  const fx = (px: number) => px / Math.max(paper.width, 1);
  const fy = (px: number) => px / Math.max(paper.height, 1);

  useEffect(() => {
    const field = fieldRef.current;
    if (editing === null || !field) return;
    field.focus();
    field.setSelectionRange(field.value.length, field.value.length);
  }, [editing]);

  const endEditing = (index: number, keep: boolean) => {
    setEditing(null);
    if (!keep) return;
    if (text.trim() === "") props.onRemove(index);
    else props.onChange(index, { contents: text });
  };

  const handleDrag = (event: PointerEvent, c: Callout, index: number, kind: "size" | "tip") => {
    if (event.button !== 0) return;
    event.stopPropagation();
    event.preventDefault();
    const clamp = (v: number) => Math.min(1, Math.max(0, v));
    windowDrag(
      event,
      (dx, dy) => {
        if (kind === "size") props.onChange(index, resizedCallout(c, fx(dx), -fy(dy)));
        else props.onChange(index, { tip: [clamp(c.tip[0] + fx(dx)), clamp(c.tip[1] - fy(dy))] });
      },
      () => props.onDragEnd("Выноска передвинута"),
    );
  };

  return (
    <>
      <svg class="callout-arrows" width={paper.width} height={paper.height}>
        {props.callouts.map(({ item: c, index }) => {
          const tip = { x: c.tip[0] * paper.width, y: (1 - c.tip[1]) * paper.height };
          const arrow = calloutArrow(boxOf(c, paper), tip, scale);
          return (
            <g key={c.id ?? index} class={props.selected === index ? "callout-arrow active" : "callout-arrow"} stroke={вHex(c.color)}>
              <line x1={arrow.from.x} y1={arrow.from.y} x2={tip.x} y2={tip.y} />
              {arrow.barbs.map((b, i) => (
                <line key={i} x1={b.x} y1={b.y} x2={tip.x} y2={tip.y} />
              ))}
            </g>
          );
        })}
      </svg>
      {props.callouts.map(({ item: c, index }) => {
        const box = boxOf(c, paper);
        const isEditing = editing === index;
        const classes = ["callout"];
        if (props.selected === index) classes.push("selected");
        if (isEditing) classes.push("editing");
        if (c.сделано) classes.push("done");
        return (
          <div
            key={c.id ?? index}
            class={classes.join(" ")}
            title={commentTooltip(t, c) ?? undefined}
            style={{
              left: `${box.left}px`,
              top: `${box.top}px`,
              width: `${box.width}px`,
              height: `${box.height}px`,
              borderColor: вHex(c.color),
              fontSize: `${Math.max(6, 11 * scale)}px`,
              padding: `${2.5 * scale}px`,
            }}
            onPointerDown={(event) => {
              if (event.button !== 0 || isEditing || props.drawing) return;
              event.stopPropagation();
              event.preventDefault();
              props.onSelect(index);
              if (!props.editable) return;
              windowDrag(
                event,
                (dx, dy) => props.onChange(index, movedCalloutBox(c, c.x + fx(dx), c.y - fy(dy))),
                () => props.onDragEnd("Выноска передвинута"),
              );
            }}
            onDblClick={(event) => {
              if (!props.editable) return;
              event.stopPropagation();
              setText(c.contents);
              setEditing(index);
            }}
          >
            {isEditing ? (
              <textarea
                ref={fieldRef}
                class="callout-edit"
                value={text}
                onInput={(event) => setText((event.currentTarget as HTMLTextAreaElement).value)}
                onBlur={() => endEditing(index, true)}
                onKeyDown={(event) => {
                  event.stopPropagation();
                  if (event.key === "Escape") {
                    event.preventDefault();
                    endEditing(index, false);
                  } else if (event.key === "Enter" && !event.shiftKey) {
                    event.preventDefault();
                    fieldRef.current?.blur();
                  }
                }}
                onPointerDown={(event) => event.stopPropagation()}
              />
            ) : (
              <span class="callout-text">{c.contents}</span>
            )}
            {c.сделано ? <span class="callout-done">✓</span> : null}
            {props.selected === index && props.editable && !isEditing ? (
              <>
                <span
                  class="callout-size"
                  title={t("Потяните, чтобы изменить размер врезки")}
                  onPointerDown={(event) => handleDrag(event, c, index, "size")}
                />
                <button
                  type="button"
                  class="callout-remove"
                  title={t("Убрать выноску")}
                  aria-label={t("Убрать выноску")}
                  onPointerDown={(event) => event.stopPropagation()}
                  onClick={() => props.onRemove(index)}
                >
                  ×
                </button>
              </>
            ) : null}
          </div>
        );
      })}
      {props.callouts.map(({ item: c, index }) =>
        props.selected === index && props.editable && editing !== index ? (
          <span
            key={`tip${index}`}
            class="callout-tip"
            title={t("Потяните, чтобы показать на другое место")}
            style={{ left: `${c.tip[0] * paper.width}px`, top: `${(1 - c.tip[1]) * paper.height}px` }}
            onPointerDown={(event) => handleDrag(event, c, index, "tip")}
          />
        ) : null,
      )}
    </>
  );
}
