// The tool settings bar, the third strip of the annotate toolbar: what the chosen tool, the selected placed
// item or the selected stamp can be set to.

import { useRef, useState } from "preact/hooks";
import type { Color } from "../engine/types";
import { Icon } from "../foundation/Icon";
import { useT } from "../i18n/lang_context";
import { PREVIEW_HEIGHT, PREVIEW_PATH, PREVIEW_WIDTH, previewWidth } from "./brush_preview";
import { sameColor, вHex } from "./colors";
import { ColorPicker } from "./ColorPicker";
import { angleCommit, angleTyping, widthCommit, widthTyping } from "./fields";
import { NumberField } from "./NumberField";
import type { Anchor } from "./picker_place";
import type { ShapeKind } from "../session/annotate_tools";
import { MAX_WIDTH, MIN_WIDTH, SHAPE_WIDTH, barHint, barName, brushOf, brushTable, paletteOf, shapeKinds } from "../session/annotate_tools";

export interface StampSettings {
  name: string;
  rotationDeg: number;
  onRotate: (degrees: number) => void;
}

export interface ToolSettingsProps {
  tool: string | null;
  editingPlaced: boolean;
  color: Color;
  onColor: (color: Color) => void;
  /** The colour under the picker's drag: shown on the page, no undo step until the release's `onColor`. */
  onColorPreview: (color: Color) => void;
  custom: boolean;
  brush: string;
  onBrush: (brush: string) => void;
  penWidth: number;
  onPenWidth: (width: number) => void;
  shapeKind?: ShapeKind;
  onShapeKind: (kind: ShapeKind) => void;
  stamp?: StampSettings | null;
}

const TURNS = [
  { step: -90, icon: "rotate-left", title: "Повернуть на четверть влево" },
  { step: 90, icon: "rotate-right", title: "Повернуть на четверть вправо" },
] as const;

function StampBar({ stamp }: { stamp: StampSettings }) {
  const t = useT();
  return (
    <>
      <span class="settings-name">
        {t(stamp.name)} <span class="settings-mark">{t("выделено")}</span>
      </span>
      {TURNS.map((turn) => (
        <button
          key={turn.step}
          type="button"
          class="settings-turn"
          title={t(turn.title)}
          aria-label={t(turn.title)}
          onClick={() => stamp.onRotate(stamp.rotationDeg + turn.step)}
        >
          <Icon name={turn.icon} />
        </button>
      ))}
      <label class="settings-angle">
        <span>{t("Угол")}</span>
        <NumberField
          class="settings-angle-field"
          value={String(Math.round(stamp.rotationDeg * 10) / 10)}
          keep={angleTyping}
          commit={(text) => {
            const n = angleCommit(text);
            if (n !== null) stamp.onRotate(n);
          }}
          label={t("Угол")}
          title={t("Угол поворота по часовой стрелке")}
        />
        <span>°</span>
      </label>
      <button
        type="button"
        disabled={stamp.rotationDeg === 0}
        title={t("Поставить прямо")}
        onClick={() => stamp.onRotate(0)}
      >
        {t("Прямо")}
      </button>
      <span class="settings-hint">{t("Ручка над штампом — повернуть на глаз; с Shift — шагом 15°")}</span>
    </>
  );
}

export function ToolSettings(props: ToolSettingsProps) {
  const t = useT();
  const [picker, setPicker] = useState<Anchor | null>(null);
  const customRef = useRef<HTMLButtonElement>(null);
  const { tool } = props;
  const shapeKind = props.shapeKind ?? "rect";

  let body;
  if (props.stamp) body = <StampBar stamp={props.stamp} />;
  else if (tool === null) {
    body = <span class="settings-hint">{t("Выберите инструмент во второй полосе или пометку на странице")}</span>;
  } else if (tool === "cover") {
    body = (
      <>
        <span class="settings-name">{t("Замазка")}</span>
        <span class="settings-hint">{t("Убирает текст из файла, а не закрашивает его. На скане только закрасит.")}</span>
      </>
    );
  } else if (tool === "erase") {
    body = (
      <>
        <span class="settings-name">{t("Ластик")}</span>
        <span class="settings-hint">
          {t("Проведите по нарисованному: от линии отрежется задетое, фигура снимется целиком")}
        </span>
      </>
    );
  } else {
    const palette = paletteOf(tool);
    const lined = tool === "draw" || tool === "shape";
    const resetWidth = tool === "shape" ? SHAPE_WIDTH : brushOf(props.brush).width;
    body = (
      <>
        <span class="settings-name">
          {t(barName(tool))}
          {props.editingPlaced ? <span class="settings-mark"> {t("выделено")}</span> : null}
        </span>
        {tool === "draw" && !props.editingPlaced ? (
          <div class="settings-brushes" role="group" aria-label={t("Кисть")}>
            {brushTable.map((brush) => (
              <button
                key={brush.id}
                type="button"
                class={brush.id === brushOf(props.brush).id ? "settings-brush active" : "settings-brush"}
                aria-pressed={brush.id === brushOf(props.brush).id}
                title={`${t(brush.name)} — ${t(brush.hint)}`}
                onClick={() => props.onBrush(brush.id)}
              >
                <svg width={PREVIEW_WIDTH} height={PREVIEW_HEIGHT} viewBox={`0 0 ${PREVIEW_WIDTH} ${PREVIEW_HEIGHT}`} aria-hidden="true">
                  <path
                    d={PREVIEW_PATH}
                    fill="none"
                    stroke={вHex(props.color)}
                    stroke-width={previewWidth(brush, brushOf(props.brush).id, props.penWidth)}
                    stroke-opacity={brush.opacity}
                    stroke-linecap="round"
                  />
                </svg>
                <span>{t(brush.name)}</span>
              </button>
            ))}
          </div>
        ) : null}
        {tool === "shape" && !props.editingPlaced ? (
          <div class="settings-shapes" role="group" aria-label={t("Фигура")}>
            {shapeKinds.map((shape) => (
              <button
                key={shape.kind}
                type="button"
                class={shape.kind === shapeKind ? "settings-shape active" : "settings-shape"}
                aria-pressed={shape.kind === shapeKind}
                title={t(shape.name)}
                aria-label={t(shape.name)}
                onClick={() => props.onShapeKind(shape.kind)}
              >
                <Icon name={shape.icon} />
              </button>
            ))}
          </div>
        ) : null}
        <div class="settings-swatches" role="group" aria-label={t("Цвет пометки")}>
          {palette.map((swatch) => (
            <button
              key={swatch.name}
              type="button"
              class={sameColor(swatch.color, props.color) ? "swatch active" : "swatch"}
              aria-pressed={sameColor(swatch.color, props.color)}
              title={t(swatch.name)}
              aria-label={t(swatch.name)}
              style={{ background: вHex(swatch.color) }}
              onClick={() => props.onColor(swatch.color)}
            />
          ))}
          <button
            ref={customRef}
            type="button"
            class={props.custom ? "swatch custom active" : "swatch custom"}
            title={t("Свой цвет и веера RAL, NCS, Pantone")}
            aria-label={t("Свой цвет")}
            aria-expanded={picker !== null}
            onClick={() => {
              if (picker) return setPicker(null);
              const box = customRef.current!.getBoundingClientRect();
              setPicker({ left: box.left, top: box.top, right: box.right, bottom: box.bottom });
            }}
          >
            {props.custom ? <span class="swatch-dot" style={{ background: вHex(props.color) }} /> : "+"}
          </button>
        </div>
        {lined ? (
          <label class="settings-width">
            <span>{t("Толщина")}</span>
            <input
              type="range"
              min={MIN_WIDTH}
              max={MAX_WIDTH}
              step={0.1}
              value={props.penWidth}
              aria-label={t("Толщина")}
              title={`${t("Толщина")}: ${t("двойной щелчок вернёт")} ${resetWidth} ${t("пт")}`}
              onInput={(event) => props.onPenWidth(Number((event.currentTarget as HTMLInputElement).value))}
              onDblClick={() => props.onPenWidth(resetWidth)}
            />
            <NumberField
              class="settings-width-field"
              value={props.penWidth.toFixed(1)}
              keep={widthTyping}
              commit={(text) => {
                const width = widthCommit(text);
                if (width !== null) props.onPenWidth(width);
              }}
              label={t("Толщина линии в пунктах")}
            />
            <span>{t("пт")}</span>
          </label>
        ) : null}
        <span class="settings-hint">
          {props.editingPlaced ? t("Потяните, чтобы подвинуть; Delete — снять") : t(barHint(tool))}
        </span>
      </>
    );
  }

  return (
    <div class="settings-bar bar" role="toolbar" aria-label={t("Настройки инструмента")}>
      {body}
      {picker && tool !== null && !props.stamp ? (
        <ColorPicker
          anchor={picker}
          color={props.color}
          palette={paletteOf(tool).map((s) => s.color)}
          onPick={props.onColor}
          onPreview={props.onColorPreview}
          onClose={() => setPicker(null)}
        />
      ) : null}
    </div>
  );
}
