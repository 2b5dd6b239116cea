// The header: the brand, the file and history buttons, and the actions of the document.

import { Icon } from "../foundation/Icon";
import { PRODUCT } from "../foundation/product";
import { useT } from "../i18n/lang_context";
import type { Translate } from "../i18n/translator";
import { brandTooltip, saveButton, undoTitle } from "./bar_texts";

export interface WorkspaceHeadProps {
  version: string;
  subtitle: (t: Translate) => string;
  busy: boolean;
  empty: boolean;
  dirty: boolean;
  cuts: number;
  canUndo: boolean;
  canRedo: boolean;
  newestUndo: string | null;
  searchOpen: boolean;
  commentsOpen: boolean;
  commentCount: number;
  shortcutsOpen: boolean;
  settingsOpen: boolean;
  /** In the composer the rotation buttons turn the selection, and need one. */
  rotateDisabled: boolean;
  onOpen: () => void;
  onNew: () => void;
  onSave: () => void;
  onRevert: () => void;
  onUndo: () => void;
  onRedo: () => void;
  onSearch: () => void;
  onComments: () => void;
  onRotate: (degrees: 90 | -90) => void;
  onPrint: () => void;
  onShortcuts: () => void;
  onSettings: () => void;
}

export function WorkspaceHead(props: WorkspaceHeadProps) {
  const t = useT();
  const save = saveButton(t, props.cuts);
  return (
    <header class="head bar">
      <div class="brand" title={brandTooltip(t, props.subtitle)}>
        <h1>
          {PRODUCT}
          {props.version ? <span class="version">{props.version}</span> : null}
        </h1>
      </div>
      <div class="head-files">
        <button type="button" title={t("Открыть документ")} disabled={props.busy} onClick={props.onOpen}>
          <Icon name="open" />
          <span>{t("Открыть")}</span>
        </button>
        <button type="button" title={t("Создать пустой документ")} disabled={props.busy} onClick={props.onNew}>
          <Icon name="new" />
          <span>{t("Создать")}</span>
        </button>
        {props.dirty || props.cuts > 0 ? (
          <button type="button" class="primary" title={save.title} disabled={props.busy} onClick={props.onSave}>
            <Icon name="save" />
            <span>{save.text}</span>
          </button>
        ) : null}
        {props.dirty ? (
          <button
            type="button"
            title={t("Вернуть документ к тому виду, что был при открытии")}
            disabled={props.busy}
            onClick={props.onRevert}
          >
            <Icon name="undo" />
            <span>{t("Вернуть как было")}</span>
          </button>
        ) : null}
        {!props.empty ? (
          <>
            <span class="head-sep" />
            <button
              type="button"
              class="icon"
              title={undoTitle(t, props.newestUndo)}
              aria-label={t("Отменить")}
              disabled={!props.canUndo || props.busy}
              onClick={props.onUndo}
            >
              <Icon name="undo" />
            </button>
            <button
              type="button"
              class="icon"
              title={`${t("Вернуть")} (⇧⌘Z)`}
              aria-label={t("Вернуть")}
              disabled={!props.canRedo || props.busy}
              onClick={props.onRedo}
            >
              <Icon name="redo" />
            </button>
          </>
        ) : null}
      </div>
      <div class="head-actions">
        {!props.empty ? (
          <>
            <button
              type="button"
              class={props.searchOpen ? "icon active" : "icon"}
              title={`${t("Найти")} (⌘F)`}
              aria-label={t("Найти")}
              onClick={props.onSearch}
            >
              <Icon name="search" />
            </button>
            <button
              type="button"
              class={props.commentsOpen ? "icon active" : "icon"}
              title={`${t("Примечания")} — ${t("Список записок и выносок")}`}
              aria-label={t("Примечания")}
              onClick={props.onComments}
            >
              <Icon name="comments" />
              {props.commentCount > 0 ? <span class="badge">{props.commentCount}</span> : null}
            </button>
            <span class="head-sep" />
            <button
              type="button"
              class="icon"
              title={`${t("Повернуть влево")} ([)`}
              aria-label={t("Повернуть влево")}
              disabled={props.rotateDisabled || props.busy}
              onClick={() => props.onRotate(-90)}
            >
              <Icon name="rotate-left" />
            </button>
            <button
              type="button"
              class="icon"
              title={`${t("Повернуть вправо")} (])`}
              aria-label={t("Повернуть вправо")}
              disabled={props.rotateDisabled || props.busy}
              onClick={() => props.onRotate(90)}
            >
              <Icon name="rotate-right" />
            </button>
            <span class="head-sep" />
            <button
              type="button"
              class="icon"
              title={`${t("Печать")} (⌘P)`}
              aria-label={t("Печать")}
              disabled={props.busy}
              onClick={props.onPrint}
            >
              <Icon name="print" />
            </button>
          </>
        ) : null}
        <button
          type="button"
          class={props.shortcutsOpen ? "icon head-hint active" : "icon head-hint"}
          title={`${t("Клавиши")} (F1)`}
          onClick={props.onShortcuts}
        >
          ?
        </button>
        <button
          type="button"
          class={props.settingsOpen ? "icon active" : "icon"}
          title={t("Настройки")}
          aria-label={t("Настройки")}
          onClick={props.onSettings}
        >
          <Icon name="settings" />
        </button>
      </div>
    </header>
  );
}
