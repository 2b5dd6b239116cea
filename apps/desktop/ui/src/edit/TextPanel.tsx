// The text panel: new text set in an installed font or a font file, embedded into the document, with a live
// check of the characters the font cannot draw. The typed text stays when placing fails.

import { useEffect, useRef, useState } from "preact/hooks";
import type { Color, DocumentFont, FontEntry, FontInput } from "../engine/types";
import { useT } from "../i18n/lang_context";
import { изHex } from "../annotate/colors";
import { FontChoice } from "./FontChoice";
import { fontsFor } from "./fonts";

export interface TextPanelProps {
  systemFonts: readonly FontEntry[];
  documentFonts: readonly DocumentFont[];
  onLoadFont: (path: string) => Promise<FontInput>;
  onCheck: (font: FontInput, text: string) => Promise<string>;
  /** True when the text was placed. */
  onPlace: (text: string, font: FontInput, size: number, color: Color) => Promise<boolean>;
  onClose: () => void;
}

const SIZES = [8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 32, 36, 48, 60, 72];

const messageOf = (failure: unknown) =>
  failure instanceof Error ? failure.message : String((failure as { message?: unknown })?.message ?? failure);

export function TextPanel(props: TextPanelProps) {
  const t = useT();
  const [text, setText] = useState("");
  const [path, setPath] = useState("");
  const [fileFont, setFileFont] = useState<FontInput | null>(null);
  const [size, setSize] = useState(12);
  const [color, setColor] = useState<Color>([0, 0, 0]);
  const [missing, setMissing] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const loaded = useRef<{ path: string; font: FontInput } | null>(null);
  const fonts = fontsFor(props.systemFonts, text);
  const chosen = fonts.find((f) => f.path === path) ?? null;

  useEffect(() => {
    if (path !== "" && !chosen) setPath("");
  }, [path, chosen]);

  const fontNow = async (): Promise<FontInput | null> => {
    if (fileFont) return fileFont;
    if (!chosen) return null;
    if (loaded.current?.path === chosen.path) return loaded.current.font;
    const font = await props.onLoadFont(chosen.path);
    loaded.current = { path: chosen.path, font };
    return font;
  };

  useEffect(() => {
    setMissing("");
    if (text.trim() === "" || (!chosen && !fileFont)) return;
    let stale = false;
    void (async () => {
      try {
        const font = await fontNow();
        const answer = font ? await props.onCheck(font, text) : "";
        if (!stale) setMissing(answer);
      } catch {
        if (!stale) setMissing("");
      }
    })();
    return () => {
      stale = true;
    };
  }, [text, chosen?.path, fileFont]);

  const place = async () => {
    setBusy(true);
    setError(null);
    try {
      const font = await fontNow();
      if (!font) return;
      if (await props.onPlace(text, font, size, color)) setText("");
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <aside class="object-panel text-panel" aria-label={t("Надпись")}>
      <header class="object-panel-head">
        <h3>{t("Надпись")}</h3>
        <button type="button" class="icon" aria-label={t("Закрыть")} onClick={props.onClose}>
          ×
        </button>
      </header>
      <textarea rows={3} placeholder={t("Что написать")} value={text} onInput={(e) => setText(e.currentTarget.value)} />
      <FontChoice
        label="Шрифт"
        fonts={fonts}
        noFonts={
          props.systemFonts.length > 0
            ? undefined
            : "В браузере нет доступа к шрифтам системы. Выберите файл шрифта — TTF или OTF, — и он будет внедрён в документ."
        }
        path={path}
        onPath={setPath}
        file={fileFont}
        onFile={setFileFont}
      />
      <div class="text-panel-row">
        <label>
          {t("Кегль")}
          <select value={String(size)} onChange={(e) => setSize(Number(e.currentTarget.value))}>
            {SIZES.map((s) => (
              <option key={s} value={String(s)}>
                {`${s} ${t("пт")}`}
              </option>
            ))}
          </select>
        </label>
        <label>
          {t("Цвет")}
          <input
            type="color"
            onInput={(e) => {
              const c = изHex(e.currentTarget.value);
              if (c) setColor(c);
            }}
          />
        </label>
      </div>
      {missing !== "" ? (
        <p class="warning">
          {t("В этом шрифте нет знаков:")} {Array.from(missing).join(" ")}.{" "}
          {t("Ими надпись не нарисуется — PDF рисует только то, что есть в шрифте. Выберите другой шрифт или замените эти знаки.")}
        </p>
      ) : null}
      <button type="button" disabled={text.trim() === "" || (!chosen && !fileFont) || missing !== "" || busy} onClick={() => void place()}>
        {t("Поставить надпись")}
      </button>
      {error ? <p class="warning">{error}</p> : null}
      <p class="hint">
        {t(
          "Надпись ложится в середину страницы настоящим текстом: её можно выделить, подвинуть с привязками, поправить и найти поиском. Шрифт внедряется в документ, поэтому у получателя она выглядит так же, как у вас.",
        )}
      </p>
      {props.documentFonts.length > 0 ? (
        <details>
          <summary>{t("Шрифты этого документа")}</summary>
          <ul>
            {props.documentFonts.map((f, i) => (
              <li key={i}>{f.embedded ? f.name : `${f.name} — ${t("не внедрён")}`}</li>
            ))}
          </ul>
          <p class="hint">
            {t("Набирать ими нельзя: в PDF внедряются только те начертания, что уже встречались в документе. Буквы, которой в нём не было, в шрифте нет.")}
          </p>
        </details>
      ) : null}
    </aside>
  );
}
