// The strip at the bottom right that tells how an update check, download or installation goes.

import { useT } from "../i18n/lang_context";
import { fill } from "../i18n/translator";
import type { CheckResult, Progress } from "./updates";
import { DOWNLOAD_PAGE } from "./updates";

export interface UpdateBarProps {
  result: CheckResult | null;
  progress: Progress | null;
  /** The version notice shows too: the bar sits higher. */
  raised: boolean;
  onInstall: () => void;
  onClose: () => void;
}

function DownloadLink() {
  return (
    <a href={DOWNLOAD_PAGE} target="_blank" rel="noopener noreferrer">
      {DOWNLOAD_PAGE}
    </a>
  );
}

export function UpdateBar(props: UpdateBarProps) {
  const t = useT();
  const { result, progress } = props;
  if (!result) return null;
  let failure = false;
  let body;
  if (progress?.вид === "ошибка") {
    failure = true;
    body = (
      <span>
        {fill(t("Не получилось обновиться: {text}. Можно скачать новую версию:"), { text: t(progress.текст) })} <DownloadLink />
      </span>
    );
  } else if (result.вид === "нет") {
    body = <span>{fill(t("Установлена последняя версия ({version})."), { version: result.version })}</span>;
  } else if (result.вид === "ошибка") {
    failure = true;
    body = (
      <span>
        {fill(t("Не удалось проверить обновления: {text}. Скачать вручную:"), { text: t(result.текст) })} <DownloadLink />
      </span>
    );
  } else if (!progress) {
    return null;
  } else {
    const version = result.обновление.version;
    if (progress.вид === "качаю") {
      const idle = progress.доля === null;
      body = (
        <>
          <span>{fill(t("Скачиваю версию {version}…"), { version })}</span>
          <span class={idle ? "update-meter idle" : "update-meter"} role="progressbar" aria-valuenow={idle ? undefined : Math.round(progress.доля! * 100)}>
            <span style={idle ? undefined : { width: `${Math.round(progress.доля! * 100)}%` }} />
          </span>
        </>
      );
    } else if (progress.вид === "ставлю") {
      body = <span>{fill(t("Ставлю версию {version}. Программа закроется и откроется заново…"), { version })}</span>;
    } else {
      body = (
        <>
          <span>{fill(t("Версия {version} скачана и установится при перезапуске."), { version })}</span>
          <button type="button" class="primary" onClick={props.onInstall}>
            {t("Перезапустить")}
          </button>
          <button type="button" class="plain" onClick={props.onClose}>
            {t("Позже")}
          </button>
        </>
      );
    }
  }
  const classes = ["update-bar", failure ? "failure" : "", props.raised ? "raised" : ""].filter(Boolean).join(" ");
  return (
    <div class={classes} role="status">
      {body}
      <button type="button" class="plain update-close" title={t("Закрыть")} aria-label={t("Закрыть")} onClick={props.onClose}>
        ×
      </button>
    </div>
  );
}
