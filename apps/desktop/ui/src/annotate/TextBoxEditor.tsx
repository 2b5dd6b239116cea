// The text entry opened by a click of the note, callout or text tool, its top-left at the click point, moved
// back inside the view when the click was near its edge. Ctrl+Enter submits, Escape cancels.

import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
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
  const boxRef = useRef<HTMLDivElement>(null);
  const [shift, setShift] = useState({ x: 0, y: 0 });
  useLayoutEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    const r = box.getBoundingClientRect();
    const view = box.closest(".page-scroll")?.getBoundingClientRect() ?? new DOMRect(0, 0, innerWidth, innerHeight);
    setShift({ x: inside(r.left, r.right, view.left, view.right), y: inside(r.top, r.bottom, view.top, view.bottom) });
  }, [props.left, props.top]);
  useEffect(() => fieldRef.current?.focus({ preventScroll: true }), []);
  const stop = (event: Event) => event.stopPropagation();
  const canSubmit = text.trim() !== "";
  return (
    <div
      ref={boxRef}
      class="text-editor"
      style={{ left: `${props.left + shift.x}px`, top: `${props.top + shift.y}px` }}
      onPointerDown={stop}
      onClick={stop}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === "Escape") {
          event.preventDefault();
          props.onCancel();
        } else if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
          event.preventDefault();
          if (canSubmit) props.onSubmit(text, size);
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
        <button type="button" class="primary" disabled={!canSubmit} title={`${props.initialText !== undefined ? t("Переписать") : t("Добавить")} (Ctrl+Enter)`} onClick={() => props.onSubmit(text, size)}>
          {props.initialText !== undefined ? t("Переписать") : t("Добавить")}
        </button>
        <button type="button" onClick={props.onCancel}>
          {t("Отмена")}
        </button>
      </div>
    </div>
  );
}

const MARGIN = 8;

/** How far a span [start, end] moves to lie inside [low, high] with a margin; its start wins when it cannot fit. */
function inside(start: number, end: number, low: number, high: number): number {
  const over = end + MARGIN - high;
  const move = over > 0 ? -over : 0;
  return start + move < low + MARGIN ? low + MARGIN - start : move;
}
