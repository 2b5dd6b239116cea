// A labelled number field of the settings dialogs: what is typed is reported at once and stays in the field
// while it has the focus; on leaving, the field shows the value that was kept.

import { useState } from "preact/hooks";

export interface NumberFieldProps {
  label: string;
  value: string;
  min: number;
  max?: number;
  step?: number;
  class?: string;
  onText: (text: string) => void;
  /** Beside the field, e.g. the millimetres of a margin. */
  after?: string;
}

export function NumberField(props: NumberFieldProps) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <label class={props.class ?? "settings-field"}>
      <span>{props.label}</span>
      <input
        type="number"
        inputMode="decimal"
        min={props.min}
        max={props.max}
        step={props.step ?? 1}
        value={draft ?? props.value}
        onInput={(event) => {
          const text = (event.currentTarget as HTMLInputElement).value;
          setDraft(text);
          props.onText(text);
        }}
        onBlur={() => setDraft(null)}
      />
      {props.after !== undefined ? <span class="settings-after">{props.after}</span> : null}
    </label>
  );
}
