// The frame pieces the floating panels and the dialogs share: a panel's head with its close button, and a
// dialog over a dimmed page with its closing button, closed too by a press beside it and by Escape.

import type { ComponentChildren } from "preact";
import { useRef } from "preact/hooks";
import { Icon } from "../foundation/Icon";
import { useModalFocus } from "../foundation/use_modal_focus";
import { usePressOutside } from "../foundation/use_press_outside";
import { useT } from "../i18n/lang_context";

export function PanelHead(props: { class: string; title: string; onClose: () => void }) {
  const t = useT();
  return (
    <div class={props.class}>
      <strong>{props.title}</strong>
      <button type="button" class="icon" aria-label={t("Закрыть")} title={t("Закрыть")} onClick={props.onClose}>
        <Icon name="close" size={16} />
      </button>
    </div>
  );
}

export function DialogFrame(props: { class: string; title: string; onClose: () => void; children: ComponentChildren }) {
  const t = useT();
  const box = useRef<HTMLDivElement>(null);
  // A press beside the dialog closes it and goes on to what it pressed, through the veil.
  usePressOutside(box, props.onClose);
  useModalFocus(box, props.onClose);
  return (
    <div class="overlay pass-through">
      <div ref={box} class={props.class} role="dialog" aria-modal="true" aria-label={props.title}>
        <h2>{props.title}</h2>
        {props.children}
        <div class="settings-buttons">
          <button type="button" class="primary" onClick={props.onClose}>
            {t("Закрыть")}
          </button>
        </div>
      </div>
    </div>
  );
}
