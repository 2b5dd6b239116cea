// A veil over the tab while a long operation runs: shown two seconds after the label is set, gone at once
// when it is cleared.

import { useEffect, useState } from "preact/hooks";
import { useT } from "../i18n/lang_context";
import type { Note } from "../session/session";
import { noteText } from "./bar_texts";

export const VEIL_DELAY_MS = 2000;

/** `detail` is the step the operation is at; it changes without restarting the delay. */
export function ProgressVeil({ label, detail = null }: { label: string | null; detail?: Note | null }) {
  const t = useT();
  const [shown, setShown] = useState<string | null>(null);
  useEffect(() => {
    setShown(null);
    if (label === null) return;
    const timer = setTimeout(() => setShown(label), VEIL_DELAY_MS);
    return () => clearTimeout(timer);
  }, [label]);
  if (shown === null || label === null) return null;
  return (
    <div class="progress-veil" role="status" aria-live="polite">
      <div class="progress-box">
        <span class="progress-spinner busy-spinner" aria-hidden="true" />
        <span class="progress-text">
          <b>{t(shown)}</b> {t("Работа идёт. На тяжёлых файлах это занимает время.")}
          {detail ? <span class="progress-detail">{noteText(t, detail)}</span> : null}
        </span>
      </div>
    </div>
  );
}
