import { createContext } from "preact";
import { useContext } from "preact/hooks";
import type { Lang, Translate } from "./translator";
import { translator } from "./translator";

export const LangContext = createContext<Lang>("ru");

/** The translator of the current language. */
export function useT(): Translate {
  return translator(useContext(LangContext));
}
