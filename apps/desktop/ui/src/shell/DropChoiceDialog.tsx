// Asks whether several files become one document. Escape is its cancel, for any files: a deliberate key.

import { useRef, useState } from "preact/hooks";
import { useModalFocus } from "../foundation/use_modal_focus";
import { useT } from "../i18n/lang_context";
import { fill } from "../i18n/translator";
import { writeDropAnswer } from "../foundation/storage";
import { fileName } from "./intake";

export interface DropChoiceDialogProps {
  paths: string[];
  /** Dropped on the window; else picked in the open dialog or named on the command line. */
  dropped: boolean;
  /** true: together, false: apart, null: cancelled. */
  onAnswer: (together: boolean | null) => void;
}

const SHOWN = 5;

export function DropChoiceDialog({ paths, dropped, onAnswer }: DropChoiceDialogProps) {
  const t = useT();
  const [remember, setRemember] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useModalFocus(box, () => onAnswer(null));
  const answer = (together: boolean) => {
    if (remember) writeDropAnswer(together ? "вместе" : "порознь");
    onAnswer(together);
  };
  const rest = paths.length - SHOWN;
  return (
    <div
      class="drop-overlay"
      onPointerDown={(event) => {
        // A press beside it takes back files dropped by a slip; files the user asked to open stay asked about.
        if (dropped && event.target === event.currentTarget) onAnswer(null);
      }}
    >
      <div ref={box} class="drop-dialog" role="dialog" aria-modal="true" aria-label={t("Что сделать с файлами")}>
        <h2>{fill(t(dropped ? "Принесли файлов: {n}" : "Файлов к открытию: {n}"), { n: paths.length })}</h2>
        <ul class="drop-files">
          {paths.slice(0, SHOWN).map((path, index) => (
            <li key={index}>{fileName(path)}</li>
          ))}
          {rest > 0 ? <li class="more">{fill(t("и ещё {n}"), { n: rest })}</li> : null}
        </ul>
        <div class="drop-buttons">
          <button type="button" class="primary" onClick={() => answer(true)}>
            {t("Объединить в один")}
          </button>
          <button type="button" onClick={() => answer(false)}>
            {t("Открыть по отдельности")}
          </button>
        </div>
        <label class="drop-remember">
          <input
            type="checkbox"
            checked={remember}
            onChange={(event) => setRemember((event.currentTarget as HTMLInputElement).checked)}
          />
          {t("Больше не спрашивать")}
        </label>
      </div>
    </div>
  );
}
