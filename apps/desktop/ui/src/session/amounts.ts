// Page counts and file sizes as status texts: "1 стр." has its own text so English can say "1 page", and a
// size under 0.1 MB is given in KB rather than as "0.0 MB".

import type { Note } from "./session";
import { note } from "./session";

const MB = 1_048_576;

export function pagesNote(pages: number): Note {
  return pages === 1 ? note("1 стр.") : note("{n} стр.", { n: pages });
}

export function sizeNote(bytes: number): Note {
  if (bytes < MB / 10) return note("{n} КБ", { n: Math.max(1, Math.round(bytes / 1024)) });
  return note("{n} МБ", { n: (bytes / MB).toFixed(1) });
}
