// The element panel of edit mode: the selected group's geometry, text (rewrite, or retype when the
// document's font lacks characters), fill and stroke with opacity, hide and restore, undo.

import { useEffect, useRef, useState } from "preact/hooks";
import type { Color, FontEntry, FontInput } from "../engine/types";
import { useT } from "../i18n/lang_context";
import { fill } from "../i18n/translator";
import { ColorPicker } from "../annotate/ColorPicker";
import { вHex, изHex } from "../annotate/colors";
import type { Anchor } from "../annotate/picker_place";
import { PEN_PALETTE } from "../session/annotate_tools";
import { FontChoice } from "./FontChoice";
import { fontsFor, missingCharacters, typedNumber } from "./fonts";
import type { ObjectGroup, Paint } from "./objects";
import { kindName } from "./objects";

export interface ObjectPanelProps {
  group: ObjectGroup | null;
  repertoire: Readonly<Record<string, string>>;
  systemFonts: readonly FontEntry[];
  onLoadFont: (path: string) => Promise<FontInput>;
  onRetype: (text: string, font: FontInput) => Promise<unknown>;
  hidden: boolean;
  /** An edit is under way: changes wait for it. */
  busy: boolean;
  /** The group's full record (text, paint) is still being read: changes that take it back wait for it. */
  reading: boolean;
  onSetText: (text: string) => void;
  onSetFill: (color: Color, alpha: number) => void;
  onSetStroke: (color: Color, alpha: number, width: number) => void;
  onResize: (width: number, height: number) => void;
  onMoveTo: (x: number, y: number) => void;
  onHide: () => void;
  onRestore: () => void;
  onUndo: () => void;
  canUndo: boolean;
  onClose: () => void;
}

const REPLACEMENT = "\uFFFD";
const BLACK: Color = [0, 0, 0];

function GeometryField(props: { label: string; value: number; min: number; onCommit: (v: number) => void }) {
  const shown = (Math.round(props.value * 10) / 10).toString();
  const [text, setText] = useState(shown);
  useEffect(() => setText(shown), [shown]);
  const commit = () => {
    const value = typedNumber(text, props.value, props.min);
    if (value === null) setText(shown);
    else props.onCommit(value);
  };
  return (
    <label class="object-field">
      {props.label}
      <input
        type="text"
        inputMode="decimal"
        value={text}
        onInput={(e) => setText(e.currentTarget.value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === "Enter") commit();
          if (e.key === "Escape") setText(shown);
        }}
      />
    </label>
  );
}

function PaintRow(props: {
  label: string;
  paint: Paint | undefined;
  disabled: boolean;
  onChange: (color: Color, alpha: number) => void;
  children?: preact.ComponentChildren;
}) {
  const t = useT();
  const [anchor, setAnchor] = useState<Anchor | null>(null);
  const { paint } = props;
  if (!paint) {
    return (
      <div class="paint-row">
        <span>{t(props.label)}</span>
        <button
          type="button"
          disabled={props.disabled}
          title={t("У элемента этого цвета нет. Нажмите, чтобы задать.")}
          onClick={() => props.onChange(BLACK, 255)}
        >
          {t("нет")}
        </button>
        {props.children}
      </div>
    );
  }
  const percent = Math.round((paint.alpha / 255) * 100);
  return (
    <div class="paint-row">
      <span>{t(props.label)}</span>
      <input
        type="color"
        aria-label={t(props.label)}
        disabled={props.disabled}
        value={вHex(paint.color)}
        onChange={(e) => {
          const color = изHex(e.currentTarget.value);
          if (color) props.onChange(color, paint.alpha);
        }}
      />
      <button
        type="button"
        disabled={props.disabled}
        title={t("Веера RAL, NCS, Pantone")}
        onClick={(e) => {
          const r = e.currentTarget.getBoundingClientRect();
          setAnchor(anchor ? null : { left: r.left, top: r.top, right: r.right, bottom: r.bottom });
        }}
      >
        ⋯
      </button>
      <input
        type="range"
        min={0}
        max={255}
        disabled={props.disabled}
        value={paint.alpha}
        title={fill(t("Непрозрачность {percent}% — двойной щелчок вернёт 100%"), { percent })}
        onChange={(e) => props.onChange(paint.color, Number(e.currentTarget.value))}
        onDblClick={() => props.onChange(paint.color, 255)}
      />
      {props.children}
      {anchor ? (
        <ColorPicker
          anchor={anchor}
          color={paint.color}
          palette={PEN_PALETTE.map((s) => s.color)}
          onPick={(color) => props.onChange(color, paint.alpha)}
          onClose={() => setAnchor(null)}
        />
      ) : null}
    </div>
  );
}

export function ObjectPanel(props: ObjectPanelProps) {
  const t = useT();
  const { group } = props;
  const [text, setText] = useState(group?.text ?? "");
  const [fontPath, setFontPath] = useState("");
  const [fileFont, setFileFont] = useState<FontInput | null>(null);
  const [working, setWorking] = useState(false);
  const [fontError, setFontError] = useState<string | null>(null);
  const first = group?.members[0] ?? null;
  const shownText = useRef(group?.text ?? "");
  useEffect(() => {
    setText(group?.text ?? "");
    setFontError(null);
    shownText.current = group?.text ?? "";
  }, [first]);
  // A text arriving later (the full record of a brief entry) replaces the field unless it was edited.
  useEffect(() => {
    const next = group?.text ?? "";
    setText((now) => (now === shownText.current ? next : now));
    shownText.current = next;
  }, [group?.text]);

  if (!group) {
    return (
      <aside class="object-panel" aria-label={t("Элемент")}>
        <h3>{t("Элемент")}</h3>
        <p class="hint">
          {t(
            "Щёлкните по элементу страницы, чтобы выделить его. Перетаскивание двигает, Delete убирает. Строка выделяется целиком, даже если документ разложил её на отдельные буквы, а тонкая линия ловится щелчком рядом — попадать в неё точно не нужно.",
          )}
        </p>
      </aside>
    );
  }

  const isText = group.kind === "text";
  const held = props.busy || props.reading;
  const missing = isText ? missingCharacters(text, group.font ? props.repertoire[group.font] : undefined) : [];
  const replaced = isText && group.text.includes(REPLACEMENT);
  const retyping = missing.length > 0 || replaced;
  const fonts = fontsFor(props.systemFonts, text);
  const chosen = fonts.find((f) => f.path === fontPath) ?? null;
  const retype = async () => {
    setWorking(true);
    setFontError(null);
    try {
      const font = fileFont ?? (chosen ? await props.onLoadFont(chosen.path) : null);
      if (font) await props.onRetype(text, font);
    } catch (failure) {
      setFontError(failure instanceof Error ? failure.message : String((failure as { message?: unknown })?.message ?? failure));
    } finally {
      setWorking(false);
    }
  };

  return (
    <aside class="object-panel" aria-label={t(kindName(group.kind))}>
      <header class="object-panel-head">
        <h3>{t(kindName(group.kind))}</h3>
        <button type="button" class="icon" aria-label={t("Закрыть")} onClick={props.onClose}>
          ×
        </button>
      </header>
      <div class="object-geometry">
        <GeometryField label="X" value={group.x} min={-Infinity} onCommit={(x) => props.onMoveTo(x, group.y)} />
        <GeometryField label="Y" value={group.y} min={-Infinity} onCommit={(y) => props.onMoveTo(group.x, y)} />
        <GeometryField label={t("Ширина")} value={group.width} min={0.1} onCommit={(w) => props.onResize(w, group.height)} />
        <GeometryField label={t("Высота")} value={group.height} min={0.1} onCommit={(h) => props.onResize(group.width, h)} />
      </div>
      {group.members.length > 1 ? <p class="hint">{fill(t("Собран из {count} кусков."), { count: group.members.length })}</p> : null}
      {group.kind === "form" ? (
        <p class="hint">
          {t(
            "Внутри этого элемента лежит своё содержимое — двигать и менять размер можно только целиком. Замазка поверх такого места закроет текст, но из файла не уберёт.",
          )}
        </p>
      ) : null}
      {isText ? (
        <div class="object-text">
          <p>
            {t("Шрифт строки:")} {group.font ?? ""}
          </p>
          {replaced ? (
            <p class="warning">
              {t("Часть знаков этой строки в файле не названа буквами — они показаны знаком «замены».")}{" "}
              {t(
                "Так делают распознавалки: номер начертания в файле есть, а какая это буква — не записано. Править такую строку нельзя: сохранение запишет в файл сами «замены». Наберите её заново шрифтом ниже — тогда буквы станут настоящими.",
              )}
            </p>
          ) : null}
          <label>
            {t("Текст")}
            <textarea rows={2} value={text} onInput={(e) => setText(e.currentTarget.value)} />
          </label>
          {retyping ? (
            <div class="object-retype">
              {missing.length > 0 ? (
                <p class="warning">
                  {t("В шрифте документа нет:")} {missing.join(" ")}.{" "}
                  {t(
                    "Шрифт в PDF внедряется подмножеством — только теми начертаниями, что уже встречались в документе, — и в латинском документе кириллицы нет вовсе. Этими буквами строка нарисуется пустотой. Выберите шрифт, в котором они есть: строка будет набрана им заново, а шрифт внедрён в документ.",
                  )}
                </p>
              ) : null}
              <FontChoice label="Набрать шрифтом" fonts={fonts} path={fontPath} onPath={setFontPath} file={fileFont} onFile={setFileFont} />
              <button type="button" disabled={working || props.busy || text.trim() === "" || (!chosen && !fileFont)} onClick={() => void retype()}>
                {working ? t("Набираю…") : t("Набрать заново этим шрифтом")}
              </button>
              {fontError ? <p class="warning">{fontError}</p> : null}
              <p class="hint">
                {t(
                  "Строка собирается заново: прежняя убирается, новая встаёт на её место тем же кеглем и цветом. Начертание при этом меняется на выбранный шрифт — соседние строки останутся прежними.",
                )}
              </p>
            </div>
          ) : (
            <div>
              <button type="button" disabled={held || text === group.text} onClick={() => props.onSetText(text)}>
                {t("Применить текст")}
              </button>
              <p class="hint">
                {t("Правка годится, чтобы исправить написанное. Строка собирается заново по метрикам шрифта, поэтому исходная разрядка может измениться.")}
              </p>
            </div>
          )}
        </div>
      ) : null}
      <PaintRow label="Заливка" paint={group.fill} disabled={held} onChange={props.onSetFill} />
      <PaintRow
        label="Обводка"
        paint={group.stroke}
        disabled={held}
        onChange={(color, alpha) => props.onSetStroke(color, alpha, group.strokeWidth ?? 1)}
      >
        <GeometryField
          label={t("пт")}
          value={group.strokeWidth ?? 1}
          min={0}
          onCommit={(width) => props.onSetStroke(group.stroke?.color ?? BLACK, group.stroke?.alpha ?? 255, width)}
        />
      </PaintRow>
      <div class="object-actions">
        {props.hidden ? (
          <button type="button" disabled={props.busy} onClick={props.onRestore}>
            {t("Вернуть")}
          </button>
        ) : (
          <button type="button" disabled={props.busy} onClick={props.onHide}>
            {t("Убрать")}
          </button>
        )}
        <button type="button" disabled={props.busy || !props.canUndo} onClick={props.onUndo}>
          {t("Отменить правку")}
        </button>
      </div>
    </aside>
  );
}
