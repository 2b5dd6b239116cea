// Covers on a sheet: boxes filled with their colour; pressing one selects it and drags it.

import { useT } from "../i18n/lang_context";
import type { Cover } from "../session/records";
import type { PlacedDragProps } from "./AnnotationLayer";
import { dragPlaced } from "./AnnotationLayer";
import { вHex } from "./colors";

export function MarkupLayer(
  props: PlacedDragProps & {
    markups: ReadonlyArray<{ item: Cover; index: number }>;
    selected: number | null;
    onSelect: (index: number) => void;
    onMove: (index: number, x: number, y: number) => void;
  },
) {
  const t = useT();
  const { paper } = props;
  return (
    <>
      {props.markups.map(({ item: m, index }) => (
        <div
          key={m.id ?? index}
          class={props.selected === index ? "markup selected" : "markup"}
          aria-label={t("Разметка на странице")}
          style={{
            left: `${m.x * paper.width}px`,
            top: `${(1 - m.y - m.height) * paper.height}px`,
            width: `${m.width * paper.width}px`,
            height: `${m.height * paper.height}px`,
            background: вHex(m.color),
            opacity: String(m.opacity),
          }}
          onPointerDown={(event) => {
            if (event.button !== 0 || props.drawing) return;
            event.stopPropagation();
            event.preventDefault();
            props.onSelect(index);
            if (!props.editable) return;
            dragPlaced(event, m, paper, (x, y) => props.onMove(index, x, y), () => props.onDragEnd("Замазка передвинута"));
          }}
        />
      ))}
    </>
  );
}
