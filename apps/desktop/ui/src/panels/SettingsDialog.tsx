// The settings: look, interface size, recent documents, language, updates, and what the program is.

import type { ComponentChildren } from "preact";
import type { Density, Theme } from "../foundation/storage";
import { PRODUCT } from "../foundation/product";
import { DENSITIES, THEMES } from "../foundation/themes";
import { useT } from "../i18n/lang_context";
import type { Lang } from "../i18n/translator";
import { DOWNLOAD_PAGE } from "../shell/updates";
import { DialogFrame } from "./PanelParts";

export interface SettingsDialogProps {
  theme: Theme;
  onTheme: (theme: Theme) => void;
  density: Density;
  onDensity: (density: Density) => void;
  rememberRecent: boolean;
  onRememberRecent: (on: boolean) => void;
  lang: Lang;
  onLang: (lang: Lang) => void;
  onClose: () => void;
  version: string;
  autoUpdate?: boolean;
  onAutoUpdate?: (on: boolean) => void;
  autoInstall?: boolean;
  onAutoInstall?: (on: boolean) => void;
  onCheckUpdates?: () => void;
  updateStatus?: string;
}

const LANGUAGES: ReadonlyArray<{ code: Lang; label: string }> = [
  { code: "ru", label: "Русский" },
  { code: "en", label: "English" },
];

function Group(props: { title: string; children: ComponentChildren }) {
  return (
    <fieldset class="settings-group">
      <legend>{props.title}</legend>
      {props.children}
    </fieldset>
  );
}

function Radio<T extends string>(props: { name: string; value: T; current: T; label: string; onPick: (v: T) => void }) {
  return (
    <label class="settings-choice">
      <input type="radio" name={props.name} checked={props.value === props.current} onChange={() => props.onPick(props.value)} />
      {props.label}
    </label>
  );
}

export function SettingsDialog(props: SettingsDialogProps) {
  const t = useT();
  const autoUpdate = props.autoUpdate ?? true;
  return (
    <DialogFrame class="settings" title={t("Настройки")} onClose={props.onClose}>
        <Group title={t("Оформление")}>
          {THEMES.map((theme) => (
            <Radio key={theme.code} name="theme" value={theme.code} current={props.theme} label={t(theme.label)} onPick={props.onTheme} />
          ))}
        </Group>
        <Group title={t("Размер интерфейса")}>
          {DENSITIES.map((d) => (
            <Radio key={d.code} name="density" value={d.code} current={props.density} label={t(d.label)} onPick={props.onDensity} />
          ))}
          <p class="settings-note">{t("Маленький отдаёт документу верхнюю четверть полос. Средний — прежний размер.")}</p>
        </Group>
        <Group title={t("Недавние документы")}>
          <label class="settings-choice">
            <input
              type="checkbox"
              checked={props.rememberRecent}
              onChange={(e) => props.onRememberRecent((e.currentTarget as HTMLInputElement).checked)}
            />
            {t("Помнить открытые документы")}
          </label>
          <p class="settings-note">
            {t("Список недавних на пустом экране и страница, на которой закрыли документ. Хранится только на этом компьютере. Если снять — список стирается сразу.")}
          </p>
        </Group>
        <Group title={t("Язык интерфейса")}>
          {LANGUAGES.map((l) => (
            <Radio key={l.code} name="lang" value={l.code} current={props.lang} label={l.label} onPick={props.onLang} />
          ))}
        </Group>
        {props.onAutoUpdate ? (
          <Group title={t("Обновления")}>
            <label class="settings-choice">
              <input
                type="checkbox"
                checked={autoUpdate}
                onChange={(e) => props.onAutoUpdate!((e.currentTarget as HTMLInputElement).checked)}
              />
              {t("Обновляться автоматически")}
            </label>
            <p class="settings-note">
              {t("Программа сама скачивает новую версию в фоне и предлагает перезапуститься. Проверяет при запуске и потом раз в шесть часов.")}
            </p>
            {props.onAutoInstall ? (
              <>
                <label class="settings-choice">
                  <input
                    type="checkbox"
                    checked={props.autoInstall ?? false}
                    disabled={!autoUpdate}
                    onChange={(e) => props.onAutoInstall!((e.currentTarget as HTMLInputElement).checked)}
                  />
                  {t("Ставить сразу, не спрашивая")}
                </label>
                <p class="settings-note">
                  {t("Установка закрывает программу и открывает её заново. Несохранённое перед этим всё равно спросят.")}
                </p>
              </>
            ) : null}
            {props.onCheckUpdates ? (
              <div class="settings-check">
                <button type="button" onClick={props.onCheckUpdates}>
                  {t("Проверить сейчас")}
                </button>
                <span class="settings-check-status" role="status">
                  {props.updateStatus ?? ""}
                </span>
              </div>
            ) : null}
          </Group>
        ) : null}
        <div class="settings-about">
          <strong>{`${PRODUCT} ${props.version}`}</strong>
          <p class="settings-note">{t("Бесплатный редактор PDF. Всё считается на вашем компьютере, файлы никуда не отправляются.")}</p>
          <a href={DOWNLOAD_PAGE} target="_blank" rel="noopener noreferrer">
            {DOWNLOAD_PAGE}
          </a>
        </div>
    </DialogFrame>
  );
}
