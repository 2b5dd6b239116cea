// The stamp buttons of the tool row: the signature library and the text tool in the annotate mode, the
// watermark among the page tools.

import { Icon } from "../foundation/Icon";
import { useT } from "../i18n/lang_context";
import type { Mode } from "../workspace/session";

export interface StampToolsProps {
  mode: Mode;
  busy: boolean;
  panelActive: boolean;
  onPanel: () => void;
  textActive: boolean;
  onText: () => void;
  watermarkSet: boolean;
  onWatermark: () => void;
}

export function StampTools(props: StampToolsProps) {
  const t = useT();
  if (props.mode === "annotate") {
    return (
      <>
        <button type="button" class={props.textActive ? "active" : ""} aria-pressed={props.textActive} onClick={props.onText}>
          <Icon name="text" />
          <span>{t("Надпись")}</span>
        </button>
        <button
          type="button"
          class={props.panelActive ? "active sig-open" : "sig-open"}
          aria-pressed={props.panelActive}
          title={t("Библиотека подписей")}
          onClick={props.onPanel}
        >
          <Icon name="sign" />
          <span>{t("Подписи")}</span>
        </button>
      </>
    );
  }
  if (props.mode === "composer") {
    return (
      <button
        type="button"
        class={props.watermarkSet ? "active" : ""}
        title={t("Надпись поперёк каждого листа: «Копия», «Не для тиража»")}
        disabled={props.busy}
        onClick={props.onWatermark}
      >
        <Icon name="image" />
        <span>{t("Водяной знак")}</span>
      </button>
    );
  }
  return null;
}
