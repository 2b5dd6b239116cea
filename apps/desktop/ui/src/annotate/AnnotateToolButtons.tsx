// The annotate mode's tools in the toolbar: one icon button per tool, the chosen one active.

import { Icon } from "../foundation/Icon";
import { useT } from "../i18n/lang_context";
import type { ShapeKind } from "../session/annotate_tools";
import { annotateTools, shapeKinds } from "../session/annotate_tools";

export function AnnotateToolButtons(props: { tool: string | null; shapeKind: ShapeKind; onChoose: (tool: string) => void }) {
  const t = useT();
  return (
    <>
      {annotateTools.map((tool) => {
        const icon = tool.id === "shape" ? (shapeKinds.find((k) => k.kind === props.shapeKind)?.icon ?? tool.icon) : tool.icon;
        return (
          <button
            key={tool.id}
            type="button"
            class={props.tool === tool.id ? "icon active" : "icon"}
            data-tool={tool.id}
            aria-pressed={props.tool === tool.id}
            aria-label={t(tool.label)}
            title={`${t(tool.label)} — ${t(tool.hint)}`}
            onClick={() => props.onChoose(tool.id)}
          >
            <Icon name={icon} />
          </button>
        );
      })}
    </>
  );
}
