// The texts about a comment marked done: the check box's tooltip, the short form and the page's tooltip.

import type { Translate } from "../i18n/translator";
import { fill } from "../i18n/translator";
import type { DoneMarks } from "../session/records";

function when(item: DoneMarks): string {
  if (item.сделалКогда === undefined) return "";
  const date = new Date(item.сделалКогда);
  if (Number.isNaN(date.getTime())) return "";
  return date.toLocaleString(undefined, { dateStyle: "short", timeStyle: "short" });
}

export function doneText(t: Translate, item: DoneMarks, long: boolean): string {
  const who = when(item);
  if (long) return who ? fill(t("Сделано: {who}. Щёлкните, чтобы открыть снова"), { who }) : t("Сделано. Щёлкните, чтобы открыть снова");
  return who ? fill(t("Сделано: {who}"), { who }) : t("Сделано");
}

/** The contents and the short done text of an item marked done; null for one not marked. */
export function commentTooltip(t: Translate, item: DoneMarks & { contents: string }): string | null {
  if (!item.сделано) return null;
  return `${item.contents}\n${doneText(t, item, false)}`;
}

/** "Примечаний: n", and " · не сделано: m" once any is done. */
export function commentsSummary(t: Translate, items: readonly DoneMarks[]): string {
  const count = fill(t("Примечаний: {n}"), { n: items.length });
  if (!items.some((i) => i.сделано)) return count;
  return `${count} · ${fill(t("не сделано: {n}"), { n: items.filter((i) => !i.сделано).length })}`;
}
