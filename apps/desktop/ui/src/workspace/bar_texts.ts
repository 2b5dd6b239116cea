// The texts of the workspace's bars that depend on its state: the save and undo buttons, the zoom button, the
// counts of the status bar, the page field and the progress veil's note.

import type { Translate } from "../i18n/translator";
import { fill } from "../i18n/translator";
import type { Zoom } from "../page/zoom";
import { pagesNote } from "../session/amounts";
import type { Note, SessionState } from "../session/session";

export function noteText(t: Translate, note: Note | null): string {
  if (!note) return "";
  const text = note.translate ? t(note.text) : note.text;
  const values: Record<string, string | number> = {};
  for (const [name, value] of Object.entries(note.values ?? {})) values[name] = typeof value === "object" ? noteText(t, value) : value;
  const filled = note.values ? fill(text, values) : text;
  return note.lower ? filled.toLowerCase() : filled;
}

export function saveButton(t: Translate, cuts: number): { text: string; title: string } {
  if (cuts > 0) {
    const text = fill(t("Сохранить {files} файла"), { files: cuts + 1 });
    return { text, title: text };
  }
  return { text: t("Сохранить"), title: `${t("Сохранить")} (⌘S)` };
}

export function undoTitle(t: Translate, newestLabel: string | null): string {
  return newestLabel ? `${t("Отменить")}: ${t(newestLabel).toLowerCase()} (⌘Z)` : `${t("Отменить")} (⌘Z)`;
}

export function zoomLabel(t: Translate, zoom: Zoom): string {
  if (zoom === "fit-page") return t("Страница");
  if (zoom === "fit-width") return t("По ширине");
  return `${Math.round(zoom * 100)} %`;
}

export interface CountsInput {
  session: Pick<SessionState, "plan" | "selection" | "stamps" | "annotations" | "callouts" | "drawings" | "markups" | "cuts" | "dirty">;
  /** Signature images whose stamps are text (hidden from the signature panel). */
  hiddenSignatures: ReadonlySet<number>;
}

export function countsText(t: Translate, { session, hiddenSignatures }: CountsInput): string {
  const parts = [noteText(t, pagesNote(session.plan.length))];
  const add = (key: string, n: number) => {
    if (n > 0) parts.push(fill(t(key), { n }));
  };
  const textStamps = session.stamps.filter((s) => hiddenSignatures.has(s.signature)).length;
  add("выделено {n}", session.selection.length);
  add("подписей {n}", session.stamps.length - textStamps);
  add("текста {n}", textStamps);
  add("пометок {n}", session.annotations.length);
  add("выносок {n}", session.callouts.length);
  add("рисунков {n}", session.drawings.length);
  add("замазок {n}", session.markups.length);
  if (session.cuts.length > 0) parts.push(fill(t("{n} файла"), { n: session.cuts.length + 1 }));
  if (session.dirty) parts.push(t("не сохранено"));
  return parts.join(" · ");
}

/** What typing leaves in the page field: its digits. */
export function pageFieldDigits(text: string): string {
  return text.replace(/[^0-9]/g, "");
}

/** The plan index the page field names on leaving, or null when it names no page. */
export function pageFieldTarget(text: string, pageCount: number): number | null {
  const digits = pageFieldDigits(text);
  if (digits === "") return null;
  const n = Number(digits);
  return Number.isInteger(n) && n >= 1 && n <= pageCount ? n - 1 : null;
}

/** The brand's tooltip: the shell's subtitle and the size note, joined by " · ". */
export function brandTooltip(t: Translate, subtitle: (t: Translate) => string): string {
  return [subtitle(t), t("без ограничения по размеру")].filter((part) => part !== "").join(" · ");
}

/** The tab's title: "• " when unsaved, the first label, " и ещё {n}" for further documents, " — " and the product. */
export function titleOf(labels: readonly string[], dirty: boolean, product: string, t: Translate = (text) => text): string {
  if (labels.length === 0) return product;
  const more = labels.length > 1 ? fill(t(" и ещё {n}"), { n: labels.length - 1 }) : "";
  // The names the engine gives a new or sample document are texts of the program, not of the user.
  return `${dirty ? "• " : ""}${t(labels[0]!)}${more} — ${product}`;
}
