// The empty tab: where to drop or choose files, the sample, and the recent documents.

import { useContext, useState } from "preact/hooks";
import type { RecentEntry } from "../foundation/recent";
import { folderLabel, recentIdentity } from "../foundation/recent";
import { dateLabel } from "../i18n/date_label";
import { LangContext, useT } from "../i18n/lang_context";
import { sizeNote } from "../session/amounts";
import { noteText } from "./bar_texts";

export interface StartScreenProps {
  busy: boolean;
  recent: readonly RecentEntry[];
  onPick: () => void;
  onSample: () => void;
  /** Absent while the batch dialog is not part of the page. */
  onBatch?: () => void;
  onOpenRecent: (path: string) => void;
  onForgetRecent: (identity: string) => void;
}

export function StartScreen(props: StartScreenProps) {
  const t = useT();
  const lang = useContext(LangContext);
  const [over, setOver] = useState(false);
  const recent = props.recent.filter((entry) => typeof entry.path === "string" && entry.path !== "");
  return (
    <div
      class={over ? "start over" : "start"}
      onDragEnter={() => setOver(true)}
      onDragOver={(event) => {
        event.preventDefault();
        setOver(true);
      }}
      onDragLeave={(event) => {
        if (event.currentTarget === event.target) setOver(false);
      }}
      onDrop={() => setOver(false)}
    >
      <div class={recent.length === 0 ? "start-inner alone" : "start-inner"}>
        <section class="start-open">
          <p class="drop-hint">{t("Перетащите PDF или картинки в окно")}</p>
          <p class="drop-note">
            {t("Можно несколько сразу и вперемешку — программа спросит, объединить их или открыть по отдельности.")}
          </p>
          <button type="button" class="btn primary" disabled={props.busy} onClick={props.onPick}>
            {t("Выбрать файлы")}
          </button>
          <div class="start-links">
            {props.onBatch ? (
              <button type="button" class="link-button" onClick={props.onBatch}>
                {t("Обработать несколько файлов сразу")}
              </button>
            ) : null}
            <button
              type="button"
              class="link-button"
              title={t("Документ на 100 страниц формата A4 для знакомства с программой")}
              disabled={props.busy}
              onClick={props.onSample}
            >
              {t("Открыть пример")}
            </button>
          </div>
        </section>
        {recent.length > 0 ? (
          <section class="recent">
            <h2>{t("Недавние")}</h2>
            {recent.map((entry) => (
              <div class="recent-row" key={recentIdentity(entry)}>
                <button
                  type="button"
                  class="recent-open"
                  title={entry.path}
                  disabled={props.busy}
                  onClick={() => props.onOpenRecent(entry.path!)}
                >
                  <span class="recent-name">{entry.label}</span>
                  <span class="recent-where">{folderLabel(entry.path!)}</span>
                  <span class="recent-when">{typeof entry.at === "number" ? dateLabel(entry.at, lang) : ""}</span>
                  <span class="recent-size">{noteText(t, sizeNote(entry.byteLen))}</span>
                </button>
                <button
                  type="button"
                  class="recent-forget"
                  title={t("Убрать из списка")}
                  aria-label={t("Убрать из списка")}
                  onClick={() => props.onForgetRecent(recentIdentity(entry))}
                >
                  ×
                </button>
              </div>
            ))}
          </section>
        ) : null}
      </div>
    </div>
  );
}
