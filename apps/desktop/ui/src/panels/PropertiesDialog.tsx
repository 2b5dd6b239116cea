// What the document is: its file, pages and metadata, and notes on its text layer, signatures and fields.

import type { DocumentMeta } from "../engine/types";
import { useT } from "../i18n/lang_context";
import { DialogFrame } from "./PanelParts";
import { propertyRows } from "./properties";

export interface PropertiesDialogProps {
  label: string;
  byteLen: number;
  pageCount: number;
  pageSizePt: { width: number; height: number } | null;
  meta: DocumentMeta | null;
  hasText: boolean | null;
  signatures: number;
  fields: number;
  onClose: () => void;
}

export function PropertiesDialog(props: PropertiesDialogProps) {
  const t = useT();
  const rows = propertyRows(props, t);
  const notes: string[] = [];
  if (props.hasText === false)
    notes.push("На этой странице нет текстового слоя — это скан или картинка: искать и выделять текст на ней нечем.");
  if (props.hasText === true) notes.push("Текст на странице настоящий: его можно выделить, скопировать и найти поиском.");
  if (props.signatures > 0)
    notes.push("Документ подписан электронной подписью. Любая правка её сломает: подпись заверяет байты файла.");
  if (props.fields > 0) notes.push("В документе есть заполняемые поля формы — их видно в «Пометках».");
  return (
    <DialogFrame class="settings properties" title={t("Свойства документа")} onClose={props.onClose}>
      <dl class="properties-list">
        {rows.map((row) => (
          <div key={row.label} class="properties-row">
            <dt>{t(row.label)}</dt>
            <dd>{row.value}</dd>
          </div>
        ))}
      </dl>
      {notes.map((text) => (
        <p key={text} class="settings-note">
          {t(text)}
        </p>
      ))}
    </DialogFrame>
  );
}
