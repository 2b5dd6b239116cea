// The page's context menu: groups of items with their keys, each enabled as the captured selection allows.

import type { PopupEntry } from "../foundation/PopupMenu";
import type { Translate } from "../i18n/translator";
import type { Strip } from "./selection_strips";

export interface ContextCapture {
  /** The window's selected text when the right button was pressed. */
  text: string;
  /** The plan position of the page the menu was opened on, when it was opened on one. */
  page?: number | null;
  /** The selection's strips on the page sheets. */
  strips?: Strip[];
}

export interface ContextActions {
  copyText: (text: string) => void;
  selectPageText: () => void;
  findText: (query: string) => void;
  print: () => void;
  snapshot: () => void;
  properties: () => void;
  /** Sets or removes the cut that starts a new file after plan position `page`. */
  cutAfter: (page: number) => void;
  /** Marks the captured strips with a text markup tool (annotate mode). */
  markSelection?: (tool: string, strips: Strip[]) => void;
}

export interface ContextMenuInput {
  t: Translate;
  /** "⌘" or "Ctrl". */
  mod: string;
  capture: ContextCapture;
  busy: boolean;
  /** The page the menu is about (the one it was opened on, else the current one), the page count and the cuts. */
  pages: { at: number; count: number; cuts: readonly number[] };
  actions: ContextActions;
  /** Which of the later items exist in this build. */
  has: { snapshot: boolean; properties: boolean; search: boolean };
}

/** The query a selection searches for: its trimmed text, at most 80 characters. */
export function queryOf(text: string): string {
  return Array.from(text.trim()).slice(0, 80).join("");
}

export function pageContextMenu({ t, mod, capture, busy, pages, actions, has }: ContextMenuInput): PopupEntry[] {
  const text = capture.text;
  const blank = text.trim() === "";
  const items: PopupEntry[] = [
    { label: t("Копировать"), keys: `${mod}+C`, disabled: blank, onPick: () => actions.copyText(text) },
    { label: t("Выделить весь текст страницы"), keys: `${mod}+A`, onPick: actions.selectPageText },
  ];
  if (has.search) {
    items.push({ label: t("Найти это в документе"), disabled: blank, onPick: () => actions.findText(queryOf(text)) });
  }
  const mark = actions.markSelection;
  if (mark) {
    const strips = capture.strips ?? [];
    const marks: Array<[string, string]> = [
      ["Подсветить", "highlight"],
      ["Подчеркнуть", "underline"],
      ["Зачеркнуть", "strike"],
    ];
    items.push("sep", ...marks.map(([label, tool]) => ({ label: t(label), disabled: blank, onPick: () => mark(tool, strips) })));
  }
  // A cut after the page: the next page begins a new file when the workspace is saved.
  const at = pages.at;
  const cut = pages.cuts.includes(at + 1);
  items.push("sep", {
    label: cut ? t("Убрать разрез после этой страницы") : t("Разрезать после этой страницы"),
    disabled: busy || !(at >= 0 && at < pages.count - 1),
    onPick: () => actions.cutAfter(at),
  });
  items.push("sep", { label: t("Печать"), keys: `${mod}+P`, disabled: busy, onPick: actions.print });
  if (has.snapshot) items.push({ label: t("Снимок области"), onPick: actions.snapshot });
  if (has.properties) items.push({ label: t("Свойства документа"), onPick: actions.properties });
  return items;
}
