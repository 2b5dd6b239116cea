// The password form over a protected document: a wrong password asks again.

import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { useT } from "../i18n/lang_context";
import { fill } from "../i18n/translator";

export interface PasswordFormProps {
  /** The file asked about. */
  name: string;
  wrong: boolean;
  /** The question being answered: each new one (a wrong password asks again) starts with an empty field. */
  asked: object;
  busy: boolean;
  onSubmit: (password: string) => void;
  onCancel: () => void;
}

export function PasswordForm(props: PasswordFormProps) {
  const t = useT();
  const [password, setPassword] = useState("");
  const field = useRef<HTMLInputElement>(null);
  // In the commit that shows the new question, not after it: a password typed once the "wrong" label shows
  // must not be wiped by a late clear.
  useLayoutEffect(() => {
    setPassword("");
    if (field.current) {
      field.current.value = "";
      field.current.focus();
    }
  }, [props.asked]);
  return (
    <form
      class="password"
      onSubmit={(event) => {
        event.preventDefault();
        if (password !== "") props.onSubmit(password);
      }}
    >
      <label for="pdf-password">
        {fill(t(props.wrong ? "Пароль к «{name}» не подошёл. Попробуйте ещё раз" : "Документ «{name}» защищён паролем"), {
          name: props.name,
        })}
      </label>
      <div class="password-row">
        <input
          ref={field}
          id="pdf-password"
          name="password"
          type="password"
          autocomplete="off"
          placeholder={t("Пароль документа")}
          value={password}
          onInput={(event) => setPassword((event.target as HTMLInputElement).value)}
        />
        <button type="submit" class="btn" disabled={props.busy}>
          {t("Открыть")}
        </button>
        <button type="button" onClick={props.onCancel}>
          {t("Отмена")}
        </button>
      </div>
    </form>
  );
}
