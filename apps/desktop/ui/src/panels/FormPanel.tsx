// The document's form fields: how many are filled, a filter, and one row per field to fill it, show it on
// its page, or read why it cannot be filled here.

import { useEffect, useRef, useState } from "preact/hooks";
import { useT } from "../i18n/lang_context";
import { PanelHead } from "./PanelParts";
import { fill } from "../i18n/translator";
import type { FieldFill } from "../session/records";
import type { PanelField } from "./form_fields";
import { CHECKED, fillable, filled, formSummary, shortFieldName, shownValue, whyNotFillable } from "./form_fields";

export interface FormPanelProps {
  fields: readonly PanelField[];
  fills: readonly FieldFill[];
  onChange: (name: string, value: string) => void;
  onReveal: (field: PanelField) => void;
  onClose: () => void;
}

export function FormPanel(props: FormPanelProps) {
  const t = useT();
  const [onlyEmpty, setOnlyEmpty] = useState(false);
  const summary = formSummary(props.fields, props.fills);
  const shown = onlyEmpty ? props.fields.filter((f) => !filled(f, props.fills)) : props.fields;
  return (
    <section class="form-panel" aria-label={t("Поля формы")}>
      <PanelHead class="form-head" title={t("Поля формы")} onClose={props.onClose} />
      {props.fields.length === 0 ? (
        <p class="sidebar-empty">
          {t("В этом документе полей формы нет. Такой PDF — просто страницы; вписать текст можно инструментом «Текст», он ляжет поверх.")}
        </p>
      ) : (
        <>
          <p class="form-summary">
            {fill(t("Заполнено {filled} из {fillable}"), { filled: summary.filled, fillable: summary.fillable })}
            {summary.requiredLeft > 0 ? (
              <span class="form-required-left">{fill(t("осталось обязательных: {n}"), { n: summary.requiredLeft })}</span>
            ) : null}
          </p>
          <div class="form-filter" role="radiogroup">
            {[
              { on: false, label: "Все" },
              { on: true, label: "Незаполненные" },
            ].map((choice) => (
              <button
                key={choice.label}
                type="button"
                role="radio"
                aria-checked={onlyEmpty === choice.on}
                class={onlyEmpty === choice.on ? "active" : ""}
                onClick={() => setOnlyEmpty(choice.on)}
              >
                {t(choice.label)}
              </button>
            ))}
          </div>
          {shown.length === 0 ? (
            <p class="sidebar-empty">{t("Все поля заполнены.")}</p>
          ) : (
            <ul class="form-fields">
              {shown.map((field, i) => (
                <FieldRow key={`${field.page}:${field.name}:${i}`} field={field} {...props} />
              ))}
            </ul>
          )}
        </>
      )}
    </section>
  );
}

function FieldRow(props: FormPanelProps & { field: PanelField }) {
  const t = useT();
  const { field } = props;
  const open = fillable(field);
  const value = shownValue(field, props.fills);
  const why = whyNotFillable(field);
  const name = shortFieldName(field.name) ?? t("Поле без имени");
  const toggle = field.kind === "checkbox" || (field.kind === "radio" && field.options.length === 0);
  return (
    <li class={open ? "form-field" : "form-field readonly"}>
      <div class="form-field-head">
        <button type="button" class="form-field-name" title={t("Показать на странице")} onClick={() => props.onReveal(field)}>
          {name}
        </button>
        {field.required ? (
          <span class="form-required" title={t("Обязательное")}>
            *
          </span>
        ) : null}
        <span class="form-field-page">{fill(t("стр. {n}"), { n: field.page + 1 })}</span>
      </div>
      {toggle ? (
        <label class="form-check-row">
          <input
            type="checkbox"
            class="form-check"
            checked={value === CHECKED}
            disabled={!open}
            onChange={(e) => props.onChange(field.name, (e.currentTarget as HTMLInputElement).checked ? CHECKED : "")}
          />
          {value === CHECKED ? t("Отмечено") : t("Не отмечено")}
        </label>
      ) : field.kind === "radio" ? (
        <div class="form-choices" role="radiogroup" aria-label={name}>
          {field.options.map((option) => (
            <label key={option} class="form-choice">
              <input
                type="radio"
                class="form-radio"
                name={`form-radio:${field.name}`}
                value={option}
                checked={value === option}
                disabled={!open}
                onChange={() => props.onChange(field.name, option)}
              />
              {option}
            </label>
          ))}
        </div>
      ) : field.kind === "text" ? (
        <TextInput value={value} multiline={field.multiline} disabled={!open} label={name} onCommit={(v) => props.onChange(field.name, v)} />
      ) : null}
      {why ? <p class="form-field-why">{t(why)}</p> : null}
    </li>
  );
}

/** Keeps its own text while focused, reports it when left, and follows the workspace's value otherwise. */
function TextInput(props: { value: string; multiline: boolean; disabled: boolean; label: string; onCommit: (v: string) => void }) {
  const [text, setText] = useState(props.value);
  const focused = useRef(false);
  useEffect(() => {
    if (!focused.current) setText(props.value);
  }, [props.value]);
  const common = {
    value: text,
    disabled: props.disabled,
    "aria-label": props.label,
    onFocus: () => (focused.current = true),
    onInput: (e: Event) => setText((e.currentTarget as HTMLInputElement).value),
    onBlur: () => {
      focused.current = false;
      if (text !== props.value) props.onCommit(text);
    },
  };
  return props.multiline ? (
    <textarea class="form-text" rows={3} {...common} />
  ) : (
    <input
      class="form-text"
      type="text"
      {...common}
      onKeyDown={(e) => {
        if (e.key === "Enter") (e.currentTarget as HTMLInputElement).blur();
      }}
    />
  );
}
