// The numbering settings: the format, the place, the size, the margin, the first number and the range of
// sheets. Every change is reported at once, so the page column previews it (the range once a field is left).

import { useT } from "../i18n/lang_context";
import type { Numbering } from "../session/records";
import { SheetRange } from "./SheetRange";
import { NumberField } from "./NumberField";
import {
  NUMBER_FORMATS,
  NUMBER_MARGIN,
  NUMBER_PLACES,
  NUMBER_SIZE,
  defaultNumbering,
  numberMarginOf,
  numberSizeOf,
  numberStartOf,
} from "./page_tools";

export interface NumberingDialogProps {
  pageCount: number;
  value: Numbering | null;
  onChange: (numbering: Numbering | null) => void;
  onClose: () => void;
}

export function NumberingDialog(props: NumberingDialogProps) {
  const t = useT();
  const shown = props.value ?? defaultNumbering(props.pageCount);
  const set = (change: Partial<Numbering>) => props.onChange({ ...shown, ...change });
  const setNow = props.value !== null;
  return (
    <div class="settings numbering" data-shortcuts="document">
      <div class="settings-head">
        <h2>{t("Нумерация листов")}</h2>
        <button type="button" class="settings-close" aria-label={t("Закрыть")} title={t("Закрыть")} onClick={props.onClose}>
          ×
        </button>
      </div>
      <div class="settings-row">
        <span class="settings-label">{t("Вид")}</span>
        <div class="number-formats">
          {NUMBER_FORMATS.map(([text, format]) => (
            <button
              key={format}
              type="button"
              class={shown.format === format ? "active" : undefined}
              aria-pressed={shown.format === format}
              onClick={() => set({ format })}
            >
              {text}
            </button>
          ))}
        </div>
      </div>
      <div class="settings-row">
        <span class="settings-label">{t("Где")}</span>
        <div class="number-places">
          {NUMBER_PLACES.map(([place, title]) => (
            <button
              key={place}
              type="button"
              class={shown.place === place ? `place ${place} active` : `place ${place}`}
              title={t(title)}
              aria-label={t(title)}
              aria-pressed={shown.place === place}
              onClick={() => set({ place })}
            >
              <span class="place-mark" />
            </button>
          ))}
        </div>
      </div>
      <div class="settings-fields">
        <NumberField
          label={t("Кегль")}
          value={String(shown.sizePt)}
          min={NUMBER_SIZE.min}
          max={NUMBER_SIZE.max}
          onText={(text) => set({ sizePt: numberSizeOf(text, shown.sizePt) })}
        />
        <NumberField
          label={t("Отступ")}
          value={String(shown.marginPt)}
          min={NUMBER_MARGIN.min}
          max={NUMBER_MARGIN.max}
          onText={(text) => set({ marginPt: numberMarginOf(text, shown.marginPt) })}
        />
        <NumberField label={t("Начать с")} value={String(shown.start)} min={1} onText={(text) => set({ start: numberStartOf(text) })} />
      </div>
      <SheetRange pageCount={props.pageCount} range={shown} onChange={(range) => set(range)} />
      <p class="settings-note">
        {t(
          "Номер ложится вектором встроенным шрифтом: он ничего не весит и остаётся резким при любом увеличении. По-русски подписать лист можно «Надписью».",
        )}
      </p>
      <div class="settings-actions">
        <button type="button" class="btn" onClick={() => props.onChange(shown)}>
          {setNow ? t("Готово") : t("Пронумеровать")}
        </button>
        {setNow ? (
          <button type="button" onClick={() => props.onChange(null)}>
            {t("Убрать нумерацию")}
          </button>
        ) : null}
      </div>
    </div>
  );
}
