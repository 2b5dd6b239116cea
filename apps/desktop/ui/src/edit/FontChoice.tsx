// Choosing a font for new or retyped text: an installed font (filtered by the text) or a font file; choosing
// one drops the other.

import type { FontEntry, FontInput } from "../engine/types";
import { useT } from "../i18n/lang_context";
import { fileFontName, fontLabel } from "./fonts";

const FONT_FILES = ".ttf,.otf,.ttc,font/ttf,font/otf";

export interface FontChoiceProps {
  label: string;
  /** The installed fonts the text allows. */
  fonts: readonly FontEntry[];
  /** Shown in the list's place when there are no installed fonts at all. */
  noFonts?: string;
  path: string;
  onPath: (path: string) => void;
  file: FontInput | null;
  onFile: (font: FontInput | null) => void;
}

export function FontChoice(props: FontChoiceProps) {
  const t = useT();
  return (
    <>
      <label>
        {t(props.label)}
        {props.noFonts !== undefined ? (
          <p class="hint">{t(props.noFonts)}</p>
        ) : (
          <select
            value={props.fonts.some((f) => f.path === props.path) ? props.path : ""}
            onChange={(e) => {
              props.onPath(e.currentTarget.value);
              props.onFile(null);
            }}
          >
            <option value="">{t("Выберите шрифт")}</option>
            {props.fonts.map((f) => (
              <option key={f.path} value={f.path}>
                {fontLabel(f, t(" — без кириллицы"))}
              </option>
            ))}
          </select>
        )}
      </label>
      <label class="file-pick">
        {props.file ? `${t("Свой файл шрифта")}: ${props.file.name}` : t("Свой файл шрифта")}
        <input
          type="file"
          hidden
          accept={FONT_FILES}
          onChange={async (e) => {
            const file = e.currentTarget.files?.[0];
            if (!file) return;
            props.onFile({ name: fileFontName(file.name), bytes: new Uint8Array(await file.arrayBuffer()) });
            props.onPath("");
          }}
        />
      </label>
    </>
  );
}
