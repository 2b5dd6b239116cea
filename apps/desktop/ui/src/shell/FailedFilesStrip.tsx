// Files that could not be taken in: pictures that did not become PDF pages, and files a new tab could not open
// (that tab is gone; this strip says why).

import { useT } from "../i18n/lang_context";
import { fill } from "../i18n/translator";

export interface FailedFilesStripProps {
  paths: string[];
  /** Error lines of openings that left no tab behind. */
  messages?: string[];
  onClose: () => void;
}

export function FailedFilesStrip({ paths, messages = [], onClose }: FailedFilesStripProps) {
  const t = useT();
  if (paths.length === 0 && messages.length === 0) return null;
  const lines = [...(paths.length > 0 ? [fill(t("Не удалось прочитать: {files}"), { files: paths.join(", ") })] : []), ...messages.map(t)];
  return (
    <div class="failed-strip" role="alert">
      <span>{lines.join(" ")}</span>
      <button type="button" class="strip-close" aria-label={t("Закрыть")} onClick={onClose}>
        ×
      </button>
    </div>
  );
}
