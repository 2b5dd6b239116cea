// The notes and callouts of the tab: tick done, go to, rewrite, take off; those the documents' files already
// hold as well, their changes written into the file at the next save.

import { useEffect, useRef, useState } from "preact/hooks";
import { Icon } from "../foundation/Icon";
import { useT } from "../i18n/lang_context";
import { PanelHead } from "./PanelParts";
import { fill } from "../i18n/translator";
import type { CommentItem } from "../session/comment_items";
import { commentsSummary, doneText } from "./comment_texts";
import { cssColor } from "./MarksPanel";

export interface CommentsPanelProps {
  items: readonly CommentItem[];
  active: { source: "note" | "callout"; index: number } | null;
  onPick: (item: CommentItem) => void;
  onEdit: (item: CommentItem, text: string) => void;
  onRemove: (item: CommentItem) => void;
  onDone: (item: CommentItem, done: boolean) => void;
  onClose: () => void;
}

const idOf = (item: CommentItem) =>
  item.file ? `file-${item.file.doc}-${item.file.pageIndex}-${item.file.index}` : `${item.source}-${item.index}`;

export function CommentsPanel(props: CommentsPanelProps) {
  const t = useT();
  const [editing, setEditing] = useState<string | null>(null);
  return (
    <section class="comments-panel" aria-label={t("Примечания")}>
      <PanelHead class="comments-head" title={t("Примечания")} onClose={props.onClose} />
      {props.items.length === 0 ? (
        <p class="sidebar-empty">
          {t("Записок и выносок пока нет. Выноска пишет замечание рядом с местом и показывает на него стрелкой; записка прячет текст за значком на полях.")}
        </p>
      ) : (
        <>
          <p class="comments-count">{commentsSummary(t, props.items)}</p>
          <ul class="comments-list">
            {props.items.map((item) => {
              const id = idOf(item);
              const active = props.active?.source === item.source && props.active.index === item.index;
              const inFile = item.source === "file";
              const classes = ["comment", active ? "active" : "", item.сделано ? "done" : "", inFile ? "in-file" : ""].filter(Boolean).join(" ");
              const look = inFile ? item.kind : item.source;
              return (
                <li key={id} class={classes} style={{ borderLeftColor: cssColor(item.color) }}>
                  <div class="comment-head">
                    <label class="comment-done" title={item.сделано ? doneText(t, item, true) : t("Отметить сделанным")}>
                      <input
                        type="checkbox"
                        aria-label={t("Сделано")}
                        checked={item.сделано === true}
                        onChange={(e) => props.onDone(item, (e.currentTarget as HTMLInputElement).checked)}
                      />
                    </label>
                    <button type="button" class="comment-go" title={t("Показать на странице")} onClick={() => props.onPick(item)}>
                      <Icon name={look === "callout" ? "callout" : "note"} size={14} />
                      {fill(t("стр. {n}"), { n: item.page + 1 })}
                    </button>
                    {inFile ? (
                      <span class="comment-origin" title={t("Это примечание уже записано в файле: изменения войдут в него при сохранении")}>
                        {t("Из файла")}
                      </span>
                    ) : null}
                    <span class="comment-actions">
                      <button type="button" onClick={() => setEditing((was) => (was === id ? null : id))}>
                        {t("Переписать")}
                      </button>
                      <button type="button" class="comment-remove" onClick={() => props.onRemove(item)}>
                        {t("Снять примечание")}
                      </button>
                    </span>
                  </div>
                  {editing === id ? (
                    <CommentEditor
                      text={item.contents}
                      onDone={(text) => {
                        setEditing(null);
                        if (text.trim() === "") props.onRemove(item);
                        else props.onEdit(item, text);
                      }}
                      onCancel={() => setEditing(null)}
                    />
                  ) : (
                    <p class="comment-text" onClick={() => props.onPick(item)}>
                      {item.contents === "" ? t("(пусто)") : item.contents}
                    </p>
                  )}
                </li>
              );
            })}
          </ul>
        </>
      )}
    </section>
  );
}

function CommentEditor(props: { text: string; onDone: (text: string) => void; onCancel: () => void }) {
  const t = useT();
  const [text, setText] = useState(props.text);
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    const el = area.current;
    if (!el) return;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, []);
  return (
    <div
      class="comment-editor"
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === "Escape") props.onCancel();
      }}
    >
      <textarea ref={area} rows={3} value={text} onInput={(e) => setText((e.currentTarget as HTMLTextAreaElement).value)} />
      <div class="comment-editor-buttons">
        <button type="button" class="primary" onClick={() => props.onDone(text)}>
          {t("Готово")}
        </button>
        <button type="button" onClick={props.onCancel}>
          {t("Отмена")}
        </button>
      </div>
    </div>
  );
}
