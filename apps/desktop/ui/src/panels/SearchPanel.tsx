// The search panel: the query (handed over 250 ms after the last keystroke), its two options, the count,
// stepping through the hits and their list.

import { Component } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { useT } from "../i18n/lang_context";
import { PanelHead } from "./PanelParts";
import type { PlacedHit } from "../session/search";
import { SEARCH_LIMIT } from "../session/search";

export const QUERY_DELAY_MS = 250;

export interface SearchPanelProps {
  hits: readonly PlacedHit[];
  query: string;
  onQueryChange: (query: string) => void;
  matchCase: boolean;
  onMatchCaseChange: (on: boolean) => void;
  wholeWord: boolean;
  onWholeWordChange: (on: boolean) => void;
  busy: boolean;
  searched: boolean;
  active: number | null;
  onPick: (index: number) => void;
  onStep: (step: 1 | -1) => void;
  onClose: () => void;
}

/** The count line: "Ищу…", the active hit of all, or why there is nothing. */
export function searchCount(t: (s: string) => string, p: Pick<SearchPanelProps, "busy" | "hits" | "active" | "searched" | "query">): string {
  if (p.busy) return t("Ищу…");
  if (p.hits.length > 0) {
    const more = p.hits.length >= SEARCH_LIMIT ? t(" и больше") : "";
    return `${p.active === null ? 0 : p.active + 1} / ${p.hits.length}${more}`;
  }
  return p.searched && p.query.trim() !== "" ? t("Ничего не найдено") : t("Введите, что искать");
}

interface HitRowProps {
  index: number;
  hit: PlacedHit;
  active: boolean;
  pageWord: string;
  onPick: (index: number) => void;
}

/** One row of the list; the hits arrive in batches, and a row already shown is not drawn again for each. */
class HitRow extends Component<HitRowProps> {
  override shouldComponentUpdate(next: HitRowProps): boolean {
    const p = this.props;
    return next.hit !== p.hit || next.active !== p.active || next.index !== p.index || next.pageWord !== p.pageWord || next.onPick !== p.onPick;
  }

  override render({ index, hit, active, pageWord, onPick }: HitRowProps) {
    return (
      <button type="button" class={active ? "search-hit active" : "search-hit"} onClick={() => onPick(index)}>
        <span class="search-page">{`${pageWord}${hit.page + 1}`}</span>
        <span class="search-context">{hit.context}</span>
      </button>
    );
  }
}

export function SearchPanel(props: SearchPanelProps) {
  const t = useT();
  const [text, setText] = useState(props.query);
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const live = useRef(props);
  live.current = props;

  useEffect(() => {
    field.current?.focus();
    field.current?.select();
  }, []);
  useEffect(() => {
    if (text === live.current.query) return;
    const timer = setTimeout(() => live.current.onQueryChange(text), QUERY_DELAY_MS);
    return () => clearTimeout(timer);
  }, [text]);
  useEffect(() => {
    const row = props.active === null ? null : list.current?.children[props.active];
    if (row instanceof HTMLElement) row.scrollIntoView?.({ block: "nearest" });
  }, [props.active]);

  const [pickHit] = useState(() => (i: number) => live.current.onPick(i));
  const none = props.hits.length === 0;
  return (
    <section class="search-panel" aria-label={t("Поиск")}>
      <PanelHead class="search-head" title={t("Поиск")} onClose={props.onClose} />
      <input
        ref={field}
        type="search"
        class="search-field"
        placeholder={t("Что найти")}
        value={text}
        onInput={(e) => setText((e.currentTarget as HTMLInputElement).value)}
        onKeyDown={(e) => {
          const step = (s: 1 | -1) => {
            e.preventDefault();
            props.onStep(s);
          };
          if (e.key === "Escape") {
            e.preventDefault();
            props.onClose();
          } else if (e.key === "Enter") step(e.shiftKey ? -1 : 1);
          else if (e.key === "ArrowDown") step(1);
          else if (e.key === "ArrowUp") step(-1);
        }}
      />
      <div class="search-options">
        <label>
          <input type="checkbox" checked={props.matchCase} onChange={(e) => props.onMatchCaseChange((e.currentTarget as HTMLInputElement).checked)} />
          {t("С учётом регистра")}
        </label>
        <label>
          <input type="checkbox" checked={props.wholeWord} onChange={(e) => props.onWholeWordChange((e.currentTarget as HTMLInputElement).checked)} />
          {t("Слово целиком")}
        </label>
      </div>
      <div class="search-bar">
        <span class="search-count" role="status">
          {searchCount(t, props)}
        </span>
        <button type="button" class="search-step" disabled={none} title={`${t("Предыдущая находка")} (Shift+Enter)`} onClick={() => props.onStep(-1)}>
          ↑
        </button>
        <button type="button" class="search-step" disabled={none} title={`${t("Следующая находка")} (Enter, F3)`} onClick={() => props.onStep(1)}>
          ↓
        </button>
      </div>
      {props.hits.length >= SEARCH_LIMIT ? (
        <p class="search-hint">{`${t("Показаны первые ")}${SEARCH_LIMIT}${t(". Уточните запрос, чтобы увидеть остальные.")}`}</p>
      ) : null}
      <div class="search-list" ref={list}>
        {props.hits.map((hit, i) => (
          <HitRow key={i} index={i} hit={hit} active={i === props.active} pageWord={t("с. ")} onPick={pickHit} />
        ))}
      </div>
    </section>
  );
}
