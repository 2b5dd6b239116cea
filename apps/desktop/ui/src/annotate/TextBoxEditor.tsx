// The text entry opened by a click of the note, callout or text tool, its top-left at the click point.

import { useEffect, useRef, useState } from "preact/hooks";
import { useT } from "../i18n/lang_context";

const SIZES = [10, 14, 18, 24, 36];

export interface TextBoxEditorProps {
  left: number;
  top: number;
  color: string;
  askSize: boolean;
  initialText?: string;
  initialSize?: number;
  onSubmit: (text: string, sizePt: number) => void;
  onCancel: () => void;
}

export function TextBoxEditor(props: TextBoxEditorProps) {
  const t = useT();
  const [text, setText] = useState(props.initialText ?? "");
  const [size, setSize] = useState(props.initialSize ?? 14);
  const fieldRef = useRef<HTMLTextAreaElement>(null);
  useEffect(() => fieldRef.current?.focus(), []);
  const stop = (event: Event) => event.stopPropagation();
  return (
    <div
      class="text-editor"
      style={{ left: `${props.left}px`, top: `${props.top}px` }}
      onPointerDown={stop}
      onClick={stop}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === "Escape") {
          event.preventDefault();
          props.onCancel();
        }
      }}
    >
      <textarea
        ref={fieldRef}
        placeholder={t("Текст…")}
        value={text}
        style={{ color: props.color }}
        onInput={(event) => setText((event.currentTarget as HTMLTextAreaElement).value)}
      />
      <div class="text-editor-row">
        {props.askSize ? (
          <select aria-label={t("Размер")} value={String(size)} onChange={(event) => setSize(Number((event.currentTarget as HTMLSelectElement).value))}>
            {SIZES.map((s) => (
              <option key={s} value={String(s)}>{`${s} ${t("пт")}`}</option>
            ))}
          </select>
        ) : null}
        <button type="button" class="primary" disabled={text.trim() === ""} onClick={() => props.onSubmit(text, size)}>
          {props.initialText !== undefined ? t("Переписать") : t("Добавить")}
        </button>
        <button type="button" onClick={props.onCancel}>
          {t("Отмена")}
        </button>
      </div>
    </div>
  );
}
