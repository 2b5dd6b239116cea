// The rows of the properties dialog and the reading of PDF dates ("D:20240131…").

import type { DocumentMeta } from "../engine/types";
import type { Translate } from "../i18n/translator";
import { fill } from "../i18n/translator";
import { sizeNote } from "../session/amounts";

/** "D:YYYY[MMDD[HHmm]]…" as day.month.year[, hour:minute]; the year alone as the year; any other text trimmed. */
export function formatPdfDate(text: string): string {
  const trimmed = text.trim();
  const m = /^D:(\d{4})(?:(\d{2})(\d{2})(?:(\d{2})(\d{2}))?)?/.exec(trimmed);
  if (!m) return trimmed;
  const [, year, month, day, hour, minute] = m;
  if (!month) return year!;
  const date = `${day}.${month}.${year}`;
  return hour ? `${date}, ${hour}:${minute}` : date;
}

export interface PropertyRow {
  label: string;
  value: string;
}

const MM_PER_PT = 25.4 / 72;

export function propertyRows(input: {
  label: string;
  byteLen: number;
  pageCount: number;
  pageSizePt: { width: number; height: number } | null;
  meta: DocumentMeta | null;
}, t: Translate = (text) => text): PropertyRow[] {
  const rows: PropertyRow[] = [
    { label: "Имя файла", value: input.label },
    { label: "Страниц", value: String(input.pageCount) },
  ];
  if (input.pageSizePt) {
    const { width, height } = input.pageSizePt;
    rows.push({
      label: "Размер страницы",
      value: `${Math.round(width * MM_PER_PT)} × ${Math.round(height * MM_PER_PT)}${t(" мм")}`,
    });
  }
  const size = sizeNote(input.byteLen);
  rows.push({ label: "Объём", value: fill(t(size.text), size.values ?? {}) });
  const meta = input.meta;
  if (meta) {
    const more: Array<[string, string]> = [
      ["Заголовок", meta.title],
      ["Автор", meta.author],
      ["Тема", meta.subject],
      ["Ключевые слова", meta.keywords],
      ["В чём создан", meta.creator],
      ["Чем сделан PDF", meta.producer],
      ["Создан", formatPdfDate(meta.created ?? "")],
      ["Изменён", formatPdfDate(meta.modified ?? "")],
      ["Версия формата", meta.version?.trim() ? `PDF ${meta.version.trim()}` : ""],
    ];
    for (const [label, value] of more) if ((value ?? "").trim() !== "") rows.push({ label, value: value.trim() });
  }
  return rows;
}
