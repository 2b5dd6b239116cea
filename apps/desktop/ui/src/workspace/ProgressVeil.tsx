// A veil over the tab while a long operation runs: shown two seconds after the label is set, gone at once
// when it is cleared.

import { useEffect, useState } from "preact/hooks";
import { useT } from "../i18n/lang_context";

export const VEIL_DELAY_MS = 2000;

export function ProgressVeil({ label }: { label: string | null }) {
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
          <b>{shown}</b> {t("Работа идёт. На тяжёлых файлах это занимает время.")}
        </span>
      </div>
    </div>
  );
}
