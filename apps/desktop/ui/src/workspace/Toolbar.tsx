// The tool row: the four mode tabs and the tools of the current mode, with "Готово" outside the reader.

import type { ComponentChildren } from "preact";
import { Icon } from "../foundation/Icon";
import { useT } from "../i18n/lang_context";
import type { Mode } from "../session/session";

const MODES: ReadonlyArray<{ mode: Mode; text: string; icon: string; title: string }> = [
  { mode: "reader", text: "Просмотр", icon: "read", title: "Читать и печатать, ничего не задевая" },
  { mode: "annotate", text: "Пометки", icon: "markup", title: "Класть своё поверх: замечания, подписи, пометки" },
  { mode: "edit", text: "Правка", icon: "content", title: "Менять само содержимое страницы" },
  { mode: "composer", text: "Страницы", icon: "pages", title: "Порядок страниц, повороты, деление на файлы" },
];

export interface ToolbarProps {
  mode: Mode;
  onMode: (mode: Mode) => void;
  busy: boolean;
  /** Composer selection size and page count. */
  selected: number;
  pageCount: number;
  onDuplicate: () => void;
  onKeep: () => void;
  onDelete: () => void;
  onAppend: () => void;
  onBatch: () => void;
  /** The numbering, crop and watermark settings: whether each is set, and opening its dialog. */
  numberingSet: boolean;
  cropSet: boolean;
  watermarkSet: boolean;
  onNumbering: () => void;
  onCrop: () => void;
  onWatermark: () => void;
  /** Tools of later features, placed after the mode's own. */
  extraTools?: ComponentChildren;
}

export function Toolbar(props: ToolbarProps) {
  const t = useT();
  const none = props.selected === 0;
  return (
    <div class="toolbar bar" role="toolbar" aria-label={t("Инструменты")}>
      <div class="modes" role="tablist" aria-label={t("Режим работы")}>
        {MODES.map((m) => (
          <button
            key={m.mode}
            type="button"
            role="tab"
            aria-selected={props.mode === m.mode}
            class={props.mode === m.mode ? "mode active" : "mode"}
            title={t(m.title)}
            onClick={() => props.onMode(m.mode)}
          >
            <Icon name={m.icon} />
            <span>{t(m.text)}</span>
          </button>
        ))}
      </div>
      <span class="bar-sep tall" />
      <div class="tools">
        {props.mode === "reader" ? <span class="tools-hint">{t("Чтение: документ не меняется")}</span> : null}
        {props.mode === "edit" ? (
          <span class="tools-hint">{t("Щёлкните элемент страницы: текст, фигуру, картинку")}</span>
        ) : null}
        {props.mode === "composer" ? (
          <>
            <ToolButton icon="copy" text={t("Дублировать")} disabled={none} onClick={props.onDuplicate} />
            <ToolButton
              icon="keep"
              text={t("Оставить")}
              title={t("Оставить только выбранные страницы")}
              disabled={none}
              onClick={props.onKeep}
            />
            <ToolButton
              icon="trash"
              text={t("Удалить")}
              title={`${t("Удалить")} (Delete)`}
              disabled={none || props.selected >= props.pageCount}
              onClick={props.onDelete}
            />
            <span class="bar-sep" />
            <ToolButton
              icon="pages"
              text={t("Нумерация")}
              title={t("Проставить номера листов")}
              active={props.numberingSet}
              disabled={false}
              onClick={props.onNumbering}
            />
            <ToolButton
              icon="crop"
              text={t("Обрезка")}
              title={t("Убрать поля: кайму скана, пустые края чертежа")}
              active={props.cropSet}
              disabled={false}
              onClick={props.onCrop}
            />
            <ToolButton
              icon="text"
              text={t("Водяной знак")}
              title={t("Надпись поперёк каждого листа: «Копия», «Не для тиража»")}
              active={props.watermarkSet}
              disabled={false}
              onClick={props.onWatermark}
            />
            <span class="bar-sep" />
            <ToolButton
              icon="open"
              text={t("Добавить файл")}
              title={t("Добавить к этому страницы другого файла — PDF или картинки")}
              disabled={props.busy}
              onClick={props.onAppend}
            />
            <ToolButton
              icon="batch"
              text={t("Пакетно")}
              title={t("Одно и то же действие сразу над десятками файлов")}
              disabled={props.busy}
              onClick={props.onBatch}
            />
          </>
        ) : null}
        {props.extraTools}
      </div>
      {props.mode !== "reader" ? (
        <button
          type="button"
          class="done"
          title={`${t("Готово")} — ${t("Закончить и вернуться к чтению")} (Esc)`}
          onClick={() => props.onMode("reader")}
        >
          <Icon name="done" />
          <span>{t("Готово")}</span>
        </button>
      ) : null}
    </div>
  );
}

function ToolButton(props: {
  icon: string;
  text: string;
  title?: string;
  active?: boolean;
  disabled: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      class={props.active ? "active" : undefined}
      title={props.title}
      disabled={props.disabled}
      onClick={props.onClick}
    >
      <Icon name={props.icon} />
      <span>{props.text}</span>
    </button>
  );
}
