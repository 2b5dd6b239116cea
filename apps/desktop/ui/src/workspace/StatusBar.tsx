// The status bar: the error or status note, the page navigation and zoom, and the counts of the workspace.

import { Icon } from "../foundation/Icon";
import { useT } from "../i18n/lang_context";
import type { Zoom } from "../page/zoom";
import { zoomLabel } from "./bar_texts";
import { PageField } from "./PageField";

export interface StatusBarProps {
  errorText: string | null;
  statusText: string;
  /** Navigation and zoom show outside the composer while the workspace is not empty. */
  navigation: boolean;
  current: number;
  pageCount: number;
  zoom: Zoom;
  /** Null while the workspace is empty. */
  counts: string | null;
  onGo: (index: number) => void;
  onZoomStep: (direction: 1 | -1) => void;
  onZoomToggle: () => void;
}

export function StatusBar(props: StatusBarProps) {
  const t = useT();
  return (
    <footer class="statusbar bar">
      {props.errorText ? (
        <span class="err">{props.errorText}</span>
      ) : (
        <span class="status-note">{props.statusText}</span>
      )}
      {props.navigation ? (
        <div class="status-nav">
          <button
            type="button"
            class="icon"
            title={`${t("Предыдущая страница")} (←)`}
            aria-label={t("Предыдущая страница")}
            disabled={props.current <= 0}
            onClick={() => props.onGo(props.current - 1)}
          >
            <Icon name="prev" />
          </button>
          <span class="status-counter">
            <PageField current={props.current} pageCount={props.pageCount} onGo={props.onGo} />
            <span class="page-total">/ {props.pageCount}</span>
          </span>
          <button
            type="button"
            class="icon"
            title={`${t("Следующая страница")} (→)`}
            aria-label={t("Следующая страница")}
            disabled={props.current >= props.pageCount - 1}
            onClick={() => props.onGo(props.current + 1)}
          >
            <Icon name="next" />
          </button>
          <span class="status-sep" />
          <button
            type="button"
            class="icon"
            title={`${t("Мельче")} (−)`}
            aria-label={t("Мельче")}
            onClick={() => props.onZoomStep(-1)}
          >
            <Icon name="zoom-out" />
          </button>
          <button type="button" class="status-zoom" title={t("Вписать в окно")} onClick={props.onZoomToggle}>
            {zoomLabel(t, props.zoom)}
          </button>
          <button
            type="button"
            class="icon"
            title={`${t("Крупнее")} (+)`}
            aria-label={t("Крупнее")}
            onClick={() => props.onZoomStep(1)}
          >
            <Icon name="zoom-in" />
          </button>
        </div>
      ) : null}
      {props.counts !== null ? <span class="counts">{props.counts}</span> : null}
    </footer>
  );
}
