// What an empty tab shows: a note while its files open, else the start screen.

import { useT } from "../i18n/lang_context";
import { StartScreen } from "./StartScreen";
import type { RecentFiles } from "./use_recent_files";
import type { WorkspaceActions } from "./use_workspace_actions";

export interface EmptyTabProps {
  /** Files are being opened and none failed yet. */
  opening: boolean;
  busy: boolean;
  recent: RecentFiles;
  actions: WorkspaceActions;
  onBatch: () => void;
}

export function EmptyTab({ opening, busy, recent, actions, onBatch }: EmptyTabProps) {
  const t = useT();
  if (opening) {
    return (
      <div class="drop">
        <p class="drop-hint">{t("Открываю файл…")}</p>
      </div>
    );
  }
  return (
    <StartScreen
      busy={busy}
      recent={recent.entries}
      onPick={() => actions.pickAndOpen("replace")}
      onSample={actions.openSample}
      onBatch={onBatch}
      onOpenRecent={actions.openPath}
      onForgetRecent={recent.forget}
    />
  );
}
