// A small text field that keeps a typing of its own: `keep` filters what is typed, Enter or leaving commits
// through `commit` (null refuses), Escape drops the typing.

import { useState } from "preact/hooks";

export interface NumberFieldProps {
  value: string;
  keep: (text: string) => string;
  commit: (text: string) => void;
  label: string;
  title?: string;
  class?: string;
  selectOnFocus?: boolean;
}

export function NumberField(props: NumberFieldProps) {
  const [typing, setTyping] = useState<string | null>(null);
  const done = () => {
    if (typing !== null) props.commit(typing);
    setTyping(null);
  };
  return (
    <input
      type="text"
      inputMode="decimal"
      class={props.class}
      aria-label={props.label}
      title={props.title}
      value={typing ?? props.value}
      onFocus={(event) => {
        if (props.selectOnFocus) (event.currentTarget as HTMLInputElement).select();
      }}
      onInput={(event) => setTyping(props.keep((event.currentTarget as HTMLInputElement).value))}
      onBlur={done}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          done();
        } else if (event.key === "Escape") {
          event.preventDefault();
          event.stopPropagation();
          setTyping(null);
        }
      }}
    />
  );
}
