// Files that could not be turned into PDF pages. Shown as it stands, in Russian.

export interface FailedFilesStripProps {
  paths: string[];
  onClose: () => void;
}

export function FailedFilesStrip({ paths, onClose }: FailedFilesStripProps) {
  if (paths.length === 0) return null;
  return (
    <div class="failed-strip" role="alert">
      <span>Не удалось прочитать: {paths.join(", ")}</span>
      <button type="button" class="strip-close" aria-label="Закрыть" onClick={onClose}>
        ×
      </button>
    </div>
  );
}
