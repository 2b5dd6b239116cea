// The watermark dialog: the text, its width, angle and density, laid over every page of the output.

import { useRef, useState } from "preact/hooks";
import { useModalFocus } from "../foundation/use_modal_focus";
import { useT } from "../i18n/lang_context";
import type { WatermarkSettings } from "./watermark";
import { DEFAULT_WATERMARK, READY_TEXTS, settingsFromFields } from "./watermark";

export interface WatermarkDialogProps {
  value: WatermarkSettings | null;
  onApply: (settings: WatermarkSettings) => void;
  onRemove: () => void;
  onClose: () => void;
  busy: boolean;
}

const percent = (v: number) => String(Math.round(v * 100));

export function WatermarkDialog(props: WatermarkDialogProps) {
  const t = useT();
  const start = props.value ?? DEFAULT_WATERMARK;
  // The ready texts are shown in the interface's language, the default one among them.
  const [text, setText] = useState(props.value ? start.text : t(start.text));
  const [width, setWidth] = useState(percent(start.width));
  const [angle, setAngle] = useState(String(start.angle));
  const [density, setDensity] = useState(percent(start.opacity));
  const set = props.value !== null;
  const box = useRef<HTMLDivElement>(null);
  useModalFocus(box, props.onClose);
  const field = (label: string, value: string, change: (v: string) => void, min: number, max: number) => (
    <label class="settings-row">
      <span>{t(label)}</span>
      <input type="number" min={min} max={max} value={value} onInput={(e) => change(e.currentTarget.value)} />
    </label>
  );
  return (
    <div class="overlay" onPointerDown={(e) => e.target === e.currentTarget && props.onClose()}>
      <div ref={box} class="settings watermark" role="dialog" aria-modal="true" aria-label={t("Водяной знак")} data-shortcuts="document">
        <div class="settings-head">
          <h3>{t("Водяной знак")}</h3>
          <button type="button" class="icon" aria-label={t("Закрыть")} onClick={props.onClose}>
            ×
          </button>
        </div>
        <label class="settings-row">
          <span>{t("Надпись")}</span>
          <input type="text" value={text} onInput={(e) => setText(e.currentTarget.value)} />
        </label>
        <div class="watermark-ready">
          {READY_TEXTS.map((ready) => (
            <button key={ready} type="button" onClick={() => setText(t(ready))}>
              {t(ready)}
            </button>
          ))}
        </div>
        {field("Ширина, %", width, setWidth, 10, 100)}
        {field("Наклон, °", angle, setAngle, -90, 90)}
        {field("Плотность, %", density, setDensity, 3, 100)}
        <p class="settings-note">
          {t("Знак ложится поверх содержимого на каждый лист. Плотность по умолчанию небольшая: читать документ он мешать не должен.")}
        </p>
        <div class="settings-buttons">
          <button
            type="button"
            class="primary"
            disabled={props.busy || text.trim() === ""}
            onClick={() => props.onApply(settingsFromFields({ text, width, angle, density, color: start.color }))}
          >
            {props.busy ? t("Ставлю…") : set ? t("Обновить") : t("Поставить")}
          </button>
          {set ? (
            <button type="button" onClick={props.onRemove}>
              {t("Убрать знак")}
            </button>
          ) : null}
        </div>
      </div>
    </div>
  );
}
