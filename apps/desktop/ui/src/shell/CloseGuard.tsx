import { useEffect, useRef } from "preact/hooks";
import { isTabKey, useModalFocus } from "../foundation/use_modal_focus";
import { useT } from "../i18n/lang_context";
import { fill } from "../i18n/translator";
import type { CloseAnswer } from "./tabs_model";

export interface CloseGuardProps {
  /** The document's label; may be empty. */
  name: string;
  onAnswer: (answer: CloseAnswer) => void;
}

// Tab and Escape go on to the dialog's hold on the keyboard; Enter and Space press its buttons.
const PASSING_KEYS = new Set(["Enter", " "]);

export function CloseGuard({ name, onAnswer }: CloseGuardProps) {
  const t = useT();
  const dialog = useRef<HTMLDivElement>(null);

  useModalFocus(dialog, () => onAnswer("cancel"));

  useEffect(() => {
    // Caught before the page sees it, so no document shortcut fires while the question is open.
    const onKey = (event: KeyboardEvent) => {
      if (isTabKey(event) || event.key === "Escape") return;
      const inside = event.target instanceof Node && dialog.current?.contains(event.target);
      if (PASSING_KEYS.has(event.key) && inside) return;
      event.preventDefault();
      event.stopImmediatePropagation();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [onAnswer]);

  const text = name
    ? fill(t("В документе «{name}» есть правки. Сохранить их перед закрытием?"), { name })
    : t("В документе есть правки. Сохранить их перед закрытием?");

  return (
    <div
      class="guard-overlay"
      onPointerDown={(event) => {
        if (event.target === event.currentTarget) onAnswer("cancel");
      }}
    >
      <div ref={dialog} class="guard-dialog" role="dialog" aria-modal="true" aria-label={t("Правки не сохранены")}>
        <h2>{t("Правки не сохранены")}</h2>
        <p>{text}</p>
        <div class="guard-buttons">
          <button type="button" class="primary" data-autofocus onClick={() => onAnswer("save")}>
            {t("Сохранить")}
          </button>
          <button type="button" onClick={() => onAnswer("discard")}>
            {t("Не сохранять")}
          </button>
          <button type="button" onClick={() => onAnswer("cancel")}>
            {t("Отмена")}
          </button>
        </div>
      </div>
    </div>
  );
}
