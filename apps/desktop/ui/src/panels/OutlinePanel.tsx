// The document's outline as a list of buttons that go to their pages.

import type { OutlineEntry } from "../engine/types";
import { useT } from "../i18n/lang_context";

export interface OutlinePanelProps {
  entries: readonly OutlineEntry[];
  current: number;
  onPick: (position: number) => void;
  /** The first plan position of a page of the first document, or a negative number. */
  toPlan: (page: number) => number;
}

/** The last entry, in list order, whose position is not after the current page; null when none. */
export function activeOutlineEntry(positions: ReadonlyArray<number | null>, current: number): number | null {
  let active: number | null = null;
  positions.forEach((at, i) => {
    if (at !== null && at <= current) active = i;
  });
  return active;
}

export function OutlinePanel(props: OutlinePanelProps) {
  const t = useT();
  if (props.entries.length === 0) {
    return (
      <p class="sidebar-empty">
        {t("В этом документе нет оглавления. Его закладывает тот, кто документ собирал, — у большинства PDF его нет.")}
      </p>
    );
  }
  const positions = props.entries.map((e) => {
    if (typeof e.page !== "number") return null;
    const at = props.toPlan(e.page);
    return at >= 0 ? at : null;
  });
  const active = activeOutlineEntry(positions, props.current);
  return (
    <div class="outline-list">
      {props.entries.map((entry, i) => {
        const at = positions[i] ?? null;
        return (
          <button
            key={i}
            type="button"
            class={i === active ? "outline-item active" : "outline-item"}
            style={{ paddingLeft: `${0.6 + entry.depth * 0.8}rem` }}
            disabled={at === null}
            aria-current={i === active ? "true" : undefined}
            onClick={() => at !== null && props.onPick(at)}
          >
            <span class="outline-title" title={entry.title}>
              {entry.title}
            </span>
            {at !== null ? <span class="outline-page">{at + 1}</span> : null}
          </button>
        );
      })}
    </div>
  );
}
