// The crop settings: four margins in percent with their millimetres on the current page, crop by content and
// the range of sheets. Every change is reported at once, so the page column previews it while typing (the range
// once a field is left).

import { useT } from "../i18n/lang_context";
import type { Crop } from "../session/records";
import { NumberField } from "./NumberField";
import {
  CROP_MAX_PERCENT,
  cropIsEmpty,
  cropLeavesPage,
  cropMarginOf,
  cropRemainder,
  defaultCrop,
  pointsToMm,
} from "./page_tools";
import { SheetRange } from "./SheetRange";

export interface CropDialogProps {
  pageCount: number;
  /** The current page's size in points as shown (its plan rotation applied). */
  widthPt: number;
  heightPt: number;
  value: Crop | null;
  onChange: (crop: Crop | null) => void;
  onClose: () => void;
}

const SIDES: ReadonlyArray<readonly ["left" | "right" | "top" | "bottom", string]> = [
  ["left", "Слева"],
  ["right", "Справа"],
  ["top", "Сверху"],
  ["bottom", "Снизу"],
];

const percent = (fraction: number) => String(Math.round(fraction * 1000) / 10);

export function CropDialog(props: CropDialogProps) {
  const t = useT();
  const shown = props.value ?? defaultCrop(props.pageCount);
  const set = (change: Partial<Crop>) => props.onChange({ ...shown, ...change });
  const leaves = cropLeavesPage(shown);
  const rest = cropRemainder(shown);
  const mm = (points: number) => `${Math.round(pointsToMm(points))} ${t("мм")}`;
  const setNow = props.value !== null;
  return (
    <div class="settings crop" data-shortcuts="document">
      <div class="settings-head">
        <h2>{t("Обрезка полей")}</h2>
        <button type="button" class="settings-close" aria-label={t("Закрыть")} title={t("Закрыть")} onClick={props.onClose}>
          ×
        </button>
      </div>
      <div class="crop-fields">
        {SIDES.map(([side, label]) => (
          <NumberField
            key={side}
            label={t(label)}
            value={percent(shown[side])}
            min={0}
            max={CROP_MAX_PERCENT}
            onText={(text) => set({ [side]: cropMarginOf(text) })}
            after={mm(shown[side] * (side === "left" || side === "right" ? props.widthPt : props.heightPt))}
          />
        ))}
      </div>
      <label class="crop-content">
        <input
          type="checkbox"
          checked={shown.byContent}
          onChange={(event) => set({ byContent: (event.currentTarget as HTMLInputElement).checked })}
        />
        <span>{t("По содержимому")}</span>
      </label>
      <p class="settings-note">
        {t(
          "По содержимому лишнее убирается само: рамка садится вплотную к тому, что нарисовано, а поля становятся запасом вокруг. Скану это не поможет — там картинка занимает лист целиком.",
        )}
      </p>
      <SheetRange pageCount={props.pageCount} range={shown} onChange={(range) => set(range)} />
      <p class="settings-note">
        {shown.byContent
          ? t(
              "Обрезка прячет, а не выбрасывает: текст и картинки за рамкой остаются в файле. Вернуть поля обратно можно в любой момент. Убирает по-настоящему только «Замазка».",
            )
          : `${t("Останется")} ${Math.round(pointsToMm(props.widthPt * rest.width))} × ${Math.round(pointsToMm(props.heightPt * rest.height))} ${t("мм")}`}
      </p>
      {!leaves ? <p class="settings-note warn">{t("Поля больше самого листа: от страницы ничего не осталось бы.")}</p> : null}
      <div class="settings-actions">
        <button
          type="button"
          class="btn"
          disabled={!leaves || (!setNow && cropIsEmpty(shown))}
          onClick={() => props.onChange(shown)}
        >
          {setNow ? t("Готово") : t("Обрезать")}
        </button>
        {setNow ? (
          <button type="button" onClick={() => props.onChange(null)}>
            {t("Убрать обрезку")}
          </button>
        ) : null}
      </div>
    </div>
  );
}
