// "С листа" and "По лист" of the settings dialogs: shown 1-based, kept as plan positions. What is typed stays
// in the field and is taken (clamped, the other end following) on leaving it or on Enter: a number passes
// through its first digits while typed, and "1" on the way to "160" must not pull the other end along. A dialog
// closed by a press outside takes what was typed too (the field goes without a blur).

import { useEffect, useRef, useState } from "preact/hooks";
import { useT } from "../i18n/lang_context";
import { rangeOf } from "./page_tools";

type Range = { from: number; to: number };
type End = "from" | "to";

export function SheetRange(props: { pageCount: number; range: Range; onChange: (range: Range) => void }) {
  const t = useT();
  const [draft, setDraft] = useState<{ end: End; text: string } | null>(null);
  const count = Math.max(1, props.pageCount);
  const latest = useRef({ draft, props });
  latest.current = { draft, props };
  const take = (end: End) => {
    const { draft, props } = latest.current;
    if (draft?.end !== end) return;
    latest.current = { draft: null, props };
    setDraft(null);
    const range = rangeOf(props.range, end, draft.text, props.pageCount);
    if (range.from !== props.range.from || range.to !== props.range.to) props.onChange(range);
  };
  useEffect(() => () => {
    const end = latest.current.draft?.end;
    if (end) take(end);
  }, []);
  const field = (label: string, end: End) => (
    <label class="settings-field">
      <span>{label}</span>
      <input
        type="number"
        inputMode="numeric"
        min={1}
        max={count}
        step={1}
        value={draft?.end === end ? draft.text : String(props.range[end] + 1)}
        onInput={(event) => setDraft({ end, text: event.currentTarget.value })}
        onBlur={() => take(end)}
        onKeyDown={(event) => {
          if (event.key === "Enter") take(end);
        }}
      />
    </label>
  );
  return (
    <div class="settings-range">
      {field(t("С листа"), "from")}
      {field(t("По лист"), "to")}
    </div>
  );
}
