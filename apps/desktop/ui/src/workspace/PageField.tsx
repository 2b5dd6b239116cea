// The page number field of the status bar: digits only; leaving it with a page number goes there.

import { useEffect, useRef, useState } from "preact/hooks";
import { useT } from "../i18n/lang_context";
import { pageFieldDigits, pageFieldTarget } from "./bar_texts";

export interface PageFieldProps {
  current: number;
  pageCount: number;
  onGo: (index: number) => void;
}

export function PageField({ current, pageCount, onGo }: PageFieldProps) {
  const t = useT();
  const [text, setText] = useState(String(current + 1));
  const field = useRef<HTMLInputElement>(null);
  // Escape puts the current number back before the field is left.
  const restoring = useRef(false);
  useEffect(() => setText(String(current + 1)), [current]);
  const label = t("Номер страницы");
  return (
    <input
      ref={field}
      class="page-input"
      type="text"
      inputMode="numeric"
      size={Math.max(1, String(pageCount).length)}
      aria-label={label}
      title={label}
      value={text}
      onInput={(event) => {
        const input = event.target as HTMLInputElement;
        const digits = pageFieldDigits(input.value);
        input.value = digits;
        setText(digits);
      }}
      onFocus={(event) => (event.target as HTMLInputElement).select()}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          field.current?.blur();
        } else if (event.key === "Escape") {
          event.preventDefault();
          restoring.current = true;
          setText(String(current + 1));
          field.current?.blur();
        }
      }}
      onBlur={(event) => {
        const typed = (event.target as HTMLInputElement).value;
        const target = restoring.current ? null : pageFieldTarget(typed, pageCount);
        restoring.current = false;
        if (target !== null && target !== current) onGo(target);
        setText(String((target ?? current) + 1));
      }}
    />
  );
}
