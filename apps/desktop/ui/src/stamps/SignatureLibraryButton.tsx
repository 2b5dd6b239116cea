// The annotate strip's button of the signature library, active while the panel is open or a signature waits.

import { Icon } from "../foundation/Icon";
import { useT } from "../i18n/lang_context";

export function SignatureLibraryButton(props: { active: boolean; onToggle: () => void }) {
  const t = useT();
  return (
    <button
      type="button"
      class={props.active ? "active sig-open" : "sig-open"}
      aria-pressed={props.active}
      title={t("Библиотека подписей")}
      onClick={props.onToggle}
    >
      <Icon name="sign" />
      <span>{t("Подписи")}</span>
    </button>
  );
}
