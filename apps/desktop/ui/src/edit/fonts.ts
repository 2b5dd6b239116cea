// Font helpers of the object panel and the text panel: labels, the Cyrillic filter, missing characters.

import type { FontEntry } from "../engine/types";

export const hasCyrillic = (text: string) => /[\u0400-\u04FF]/.test(text);

export function fontLabel(font: FontEntry, withoutCyrillic: string): string {
  const name = font.style ? `${font.name} ${font.style}` : font.name;
  return font.cyrillic ? name : `${name}${withoutCyrillic}`;
}

/** Only fonts with Cyrillic when the text holds a Cyrillic letter, else all. */
export function fontsFor(fonts: readonly FontEntry[], text: string): FontEntry[] {
  return hasCyrillic(text) ? fonts.filter((f) => f.cyrillic) : [...fonts];
}

/** Characters of `text` that are not white space and not in `repertoire`, each once, in order. */
export function missingCharacters(text: string, repertoire: string | undefined): string[] {
  if (repertoire === undefined) return [];
  const have = new Set(Array.from(repertoire));
  const out: string[] = [];
  for (const ch of Array.from(text)) {
    if (/\s/.test(ch) || have.has(ch) || out.includes(ch)) continue;
    out.push(ch);
  }
  return out;
}

/** Commits a typed number: finite, not below `min` and at least 0.01 away from `current`; else null. */
export function typedNumber(text: string, current: number, min: number): number | null {
  const value = Number(text.trim().replace(",", "."));
  if (text.trim() === "" || !Number.isFinite(value) || value < min || Math.abs(value - current) < 0.01) return null;
  return value;
}

/** A font file's name without its last extension. */
export const fileFontName = (fileName: string) => fileName.replace(/\.[^.]*$/, "");
