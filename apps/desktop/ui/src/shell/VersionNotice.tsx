// The strip at the next start that tells whether the update arrived, did not, or an older copy was started.

import { useEffect, useRef } from "preact/hooks";
import type { VersionNoticeState } from "./updates";
import { DOWNLOAD_PAGE } from "./updates";

export interface VersionNoticeProps {
  notice: VersionNoticeState | null;
  version: string;
  onDismiss: () => void;
}

export function VersionNotice(props: VersionNoticeProps) {
  const ok = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (props.notice?.вид === "обновлена") ok.current?.focus();
  }, [props.notice?.вид]);
  const { notice, version } = props;
  if (!notice) return null;
  if (notice.вид === "не встало") {
    return (
      <div class="version-notice failure" role="status">
        <span>
          {`Обновление до ${notice.хотели} не установилось — программа осталась на ${version}. Скачайте новую версию вручную:`}{" "}
          <a href={DOWNLOAD_PAGE} target="_blank" rel="noopener noreferrer">
            {DOWNLOAD_PAGE}
          </a>
        </span>
        <button type="button" class="primary" onClick={props.onDismiss}>
          Понятно
        </button>
      </div>
    );
  }
  if (notice.вид === "откат") {
    return (
      <div class="version-notice failure" role="status">
        <span>
          Запущена версия <b>{version}</b>
          {`, а раньше работала ${notice.было} — это копия постарее. Проверьте, тот ли ярлык открываете.`}
        </span>
        <button type="button" class="primary" onClick={props.onDismiss}>
          Понятно
        </button>
      </div>
    );
  }
  return (
    <div class="version-notice" role="status">
      <span>
        {`QuorvanPDF обновлена: ${notice.было} → `}
        <b>{version}</b>
        {". Ярлыки, настройки и библиотека подписей остались на месте."}
      </span>
      <button type="button" class="primary" ref={ok} onClick={props.onDismiss}>
        ОК
      </button>
    </div>
  );
}
