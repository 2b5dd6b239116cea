// The two interface languages and the lookup from a Russian text to the text shown.

import { englishTexts } from "./dictionary";
import { panelsEnglishTexts } from "./dictionary_panels";
import { englishMessage } from "./message_english";
import { pageToolsEnglishTexts } from "./page_tools_words";

export type Lang = "ru" | "en";

export const LANGS: ReadonlyArray<{ code: Lang; label: string }> = [
  { code: "ru", label: "Рус" },
  { code: "en", label: "Eng" },
];

export type Translate = (text: string) => string;

// A Map, not an object: a text like "constructor" must not find a prototype member. Built at the first
// English text.
let english: Map<string, string> | null = null;
const englishTable = () =>
  (english ??= new Map<string, string>([...englishTexts(), ...panelsEnglishTexts(), ...pageToolsEnglishTexts()]));

const identity: Translate = (text) => text;

// Messages filled in before they reach the page are matched by their pattern; an error line "title. words"
// is translated in its two parts.
function toEnglish(text: string): string {
  const known = englishTable().get(text) ?? englishMessage(text, toEnglish);
  if (known !== null && known !== undefined) return known;
  const titled = /^(.+?)\. (.+)$/s.exec(text);
  const title = titled ? englishTable().get(titled[1]!) : undefined;
  return title !== undefined ? `${title}. ${toEnglish(titled![2]!)}` : text;
}

export function translator(lang: Lang): Translate {
  return lang === "en" ? toEnglish : identity;
}

/** Replaces every "{name}" that has a value; a name without one stays as it is, braces included. */
export function fill(text: string, values: Record<string, unknown>): string {
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(values, name) && values[name] !== undefined ? String(values[name]) : whole,
  );
}

export function isLang(value: unknown): value is Lang {
  return value === "ru" || value === "en";
}

export interface LanguageSources {
  /** The system's language as the desktop shell reports it (the web view itself may report none). */
  systemLanguage?: string | null;
  /** navigator.languages */
  languages?: ReadonlyArray<string> | null;
  /** navigator.language */
  language?: string | null;
}

/** "ru" when the first language named begins with "ru" (any case), or when none is named; otherwise "en". */
export function detectLang(sources: LanguageSources = languageSources()): Lang {
  const named =
    nonEmpty(sources.systemLanguage) ?? nonEmpty(sources.languages?.[0]) ?? nonEmpty(sources.language);
  if (named === null) return "ru";
  return named.toLowerCase().startsWith("ru") ? "ru" : "en";
}

function nonEmpty(value: string | null | undefined): string | null {
  const trimmed = typeof value === "string" ? value.trim() : "";
  // The C locale names no language.
  if (trimmed === "" || /^(c|posix)([._@]|$)/i.test(trimmed)) return null;
  return trimmed;
}

interface LanguageShell {
  systemLanguage?: () => string | null;
}

/** What the page knows about the language: the given shell (else the injected one) and the web view. */
export function languageSources(shell?: LanguageShell | null): LanguageSources {
  const holder = globalThis as {
    quorvanShell?: LanguageShell;
    navigator?: { languages?: ReadonlyArray<string>; language?: string };
  };
  let systemLanguage: string | null = null;
  try {
    systemLanguage = (shell ?? holder.quorvanShell)?.systemLanguage?.() ?? null;
  } catch {
    systemLanguage = null;
  }
  return {
    systemLanguage,
    languages: holder.navigator?.languages ?? null,
    language: holder.navigator?.language ?? null,
  };
}
