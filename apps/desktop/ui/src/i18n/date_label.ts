// The day a recent file was opened, as the start screen names it in the interface language: today, yesterday,
// else the date (with its year when that is another).

import type { Lang } from "./translator";

const DAY_MS = 86_400_000;

export function dateLabel(time: number, lang: Lang, now: number = Date.now()): string {
  const then = new Date(time);
  const today = new Date(now);
  const dayOf = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  // Rounded: a day across a clock change is 23 or 25 hours long.
  const days = Math.round((dayOf(today) - dayOf(then)) / DAY_MS);
  if (days <= 0) return lang === "en" ? "today" : "сегодня";
  if (days === 1) return lang === "en" ? "yesterday" : "вчера";
  const options: Intl.DateTimeFormatOptions = { day: "numeric", month: "short" };
  if (then.getFullYear() !== today.getFullYear()) options.year = "numeric";
  return then.toLocaleDateString(lang === "en" ? "en-US" : "ru-RU", options);
}
