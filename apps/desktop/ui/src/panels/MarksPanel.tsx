// Everything placed on the document, page by page; a click goes to it and selects it.

import { Icon } from "../foundation/Icon";
import { useT } from "../i18n/lang_context";
import { fill } from "../i18n/translator";
import type { MarkItem, MarkSource } from "../session/comment_items";

export interface MarksPanelProps {
  items: readonly MarkItem[];
  active: { source: MarkSource; index: number } | null;
  onPick: (item: MarkItem) => void;
}

export const cssColor = (c: readonly number[]) => `rgb(${c[0] ?? 0}, ${c[1] ?? 0}, ${c[2] ?? 0})`;

export function MarksPanel(props: MarksPanelProps) {
  const t = useT();
  if (props.items.length === 0) {
    return (
      <p class="sidebar-empty">
        {t("Пока ничего не помечено. Всё, что вы положите на документ, — выделенное, записки, выноски, рисунки — соберётся здесь.")}
      </p>
    );
  }
  return (
    <div class="marks-list">
      {props.items.map((item) => {
        const active = props.active?.source === item.source && props.active.index === item.index;
        return (
          <button
            key={`${item.source}-${item.index}`}
            type="button"
            class={active ? "mark-item active" : "mark-item"}
            style={{ borderLeftColor: cssColor(item.color) }}
            title={item.text || t(item.kind)}
            onClick={() => props.onPick(item)}
          >
            <span class="mark-head">
              <Icon name={item.icon} size={14} />
              <span class="mark-kind">{t(item.kind)}</span>
              <span class="mark-page">{fill(t("стр. {n}"), { n: item.page + 1 })}</span>
            </span>
            {item.text ? <span class="mark-text">{item.text}</span> : null}
          </button>
        );
      })}
    </div>
  );
}
