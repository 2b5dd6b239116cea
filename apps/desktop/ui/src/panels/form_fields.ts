// How the form panel reads a document's fields: which can be filled, which are filled, their short names
// and why a field cannot be filled here.

import type { FormField } from "../engine/types";
import type { FieldFill } from "../session/records";

export type FieldKind = "text" | "checkbox" | "radio" | "signature" | "pushButton" | "comboBox" | "listBox" | string;

/** A field as the panel shows it. */
export interface PanelField {
  name: string;
  kind: FieldKind;
  value: string;
  page: number;
  readOnly: boolean;
  required: boolean;
  multiline: boolean;
  /** A radio group's choices: its buttons' export names; its value is the chosen one. */
  options: readonly string[];
}

export function panelField(field: FormField): PanelField {
  const text = (v: unknown) => (typeof v === "string" ? v : "");
  return {
    name: field.name,
    kind: text(field.kind),
    value: text(field.value),
    page: typeof field.page === "number" ? field.page : 0,
    readOnly: field.readOnly === true,
    required: field.required === true,
    multiline: field.multiline === true,
    options: Array.isArray(field.options) ? field.options.filter((o): o is string => typeof o === "string") : [],
  };
}

/** The fields as the panel lists them: the buttons of a radio group, listed by the engine one by one, as one
 *  field where its first button stands. */
export function panelFields(fields: readonly FormField[]): PanelField[] {
  const seen = new Set<string>();
  const out: PanelField[] = [];
  for (const f of fields.map(panelField)) {
    if (f.kind === "radio") {
      if (seen.has(f.name)) continue;
      seen.add(f.name);
    }
    out.push(f);
  }
  return out;
}

export const CHECKED = "да";

export function fillable(field: PanelField): boolean {
  return !field.readOnly && (field.kind === "text" || field.kind === "checkbox" || field.kind === "radio");
}

/** The fill of the field's name when there is one, else its own value. */
export function shownValue(field: PanelField, fills: readonly FieldFill[]): string {
  return fills.find((f) => f.name === field.name)?.value ?? field.value;
}

export function filled(field: PanelField, fills: readonly FieldFill[]): boolean {
  return shownValue(field, fills) !== "";
}

export function formSummary(fields: readonly PanelField[], fills: readonly FieldFill[]) {
  const open = fields.filter(fillable);
  return {
    fillable: open.length,
    filled: open.filter((f) => filled(f, fills)).length,
    requiredLeft: fields.filter((f) => f.required && !f.readOnly && !filled(f, fills)).length,
  };
}

/** The last dot-separated part of the name without a trailing "[n]"; null for an empty name. */
export function shortFieldName(name: string): string | null {
  const full = name.trim();
  if (full === "") return null;
  const last = full.slice(full.lastIndexOf(".") + 1).replace(/\[\d+\]$/, "");
  return last === "" ? full : last;
}

/** Why a field cannot be filled here; null for a fillable one. */
export function whyNotFillable(field: PanelField): string | null {
  if (fillable(field)) return null;
  if (field.readOnly) return "Автор документа запретил менять это поле.";
  switch (field.kind) {
    case "signature":
      return "Место под электронную подпись — её ставят не здесь.";
    case "pushButton":
      return "Это кнопка, а не поле для ответа.";
    case "comboBox":
    case "listBox":
      return "Выбор из списка пока не заполняется — ограничение движка PDF.";
    default:
      return "Тип поля не распознан.";
  }
}
