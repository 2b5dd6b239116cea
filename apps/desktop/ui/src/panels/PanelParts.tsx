// The frame pieces the floating panels and the dialogs share: a panel's head with its close button, and a
// dialog over a dimmed page with its closing button.

import type { ComponentChildren } from "preact";
import { Icon } from "../foundation/Icon";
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
  return (
    <div class="overlay" onClick={(e) => e.target === e.currentTarget && props.onClose()}>
      <div class={props.class} role="dialog" aria-modal="true" aria-label={props.title}>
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
