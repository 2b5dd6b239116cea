// The strip at the bottom right that tells how an update check, download or installation goes.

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
  const { result, progress } = props;
  if (!result) return null;
  let failure = false;
  let body;
  if (progress?.вид === "ошибка") {
    failure = true;
    body = (
      <span>
        {`Не получилось обновиться: ${progress.текст}. Можно скачать новую версию:`} <DownloadLink />
      </span>
    );
  } else if (result.вид === "нет") {
    body = <span>{`Установлена последняя версия (${result.version}).`}</span>;
  } else if (result.вид === "ошибка") {
    failure = true;
    body = (
      <span>
        {`Не удалось проверить обновления: ${result.текст}. Скачать вручную:`} <DownloadLink />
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
          <span>{`Скачиваю версию ${version}…`}</span>
          <span class={idle ? "update-meter idle" : "update-meter"} role="progressbar" aria-valuenow={idle ? undefined : Math.round(progress.доля! * 100)}>
            <span style={idle ? undefined : { width: `${Math.round(progress.доля! * 100)}%` }} />
          </span>
        </>
      );
    } else if (progress.вид === "ставлю") {
      body = <span>{`Ставлю версию ${version}. Программа закроется и откроется заново…`}</span>;
    } else {
      body = (
        <>
          <span>{`Версия ${version} скачана и установится при перезапуске.`}</span>
          <button type="button" class="primary" onClick={props.onInstall}>
            Перезапустить
          </button>
          <button type="button" class="plain" onClick={props.onClose}>
            Позже
          </button>
        </>
      );
    }
  }
  const classes = ["update-bar", failure ? "failure" : "", props.raised ? "raised" : ""].filter(Boolean).join(" ");
  return (
    <div class={classes} role="status">
      {body}
      <button type="button" class="plain update-close" title="Закрыть" aria-label="Закрыть" onClick={props.onClose}>
        ×
      </button>
    </div>
  );
}
