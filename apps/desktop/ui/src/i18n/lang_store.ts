// The current interface language for the whole page: the stored choice, else what the system names.

import { readLang, writeLang } from "../foundation/storage";
import type { Lang } from "./translator";
import { detectLang, languageSources } from "./translator";

type Listener = (lang: Lang) => void;
const listeners = new Set<Listener>();

export function startLang(shell?: { systemLanguage?: () => string | null } | null): Lang {
  return readLang() ?? detectLang(languageSources(shell));
}

/** Stores the choice and tells every listener (the settings dialog calls this). */
export function chooseLang(lang: Lang): void {
  writeLang(lang);
  for (const listener of listeners) listener(lang);
}

export function onLangChange(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
