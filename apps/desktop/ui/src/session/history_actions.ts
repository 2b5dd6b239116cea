// Undo, redo and the revert to the opened state, with the live edits they send to the open documents.

import { engineErrorLine } from "../engine/errors";
import type { History } from "./history";
import type { HistoryResult, SendEdits, SessionState } from "./session";
import { afterFailedStep, afterSent, failedStepBack, redo, revertToOpening, undo } from "./session";
import { sendLiveEdits } from "./live_edits";
import type { WorkspaceStore } from "./workspace_store";

/**
 * Sends each batch of edits to its document page in turn; stops at the first failure and shows it. An undo
 * or redo that fails part way takes back what arrived and is not taken (`before` is the history before it).
 */
async function send(store: WorkspaceStore, batches: readonly SendEdits[], before: History): Promise<boolean> {
  if (batches.length === 0) return true;
  const end = store.beginBusy("Применяю правку");
  try {
    for (const batch of batches) {
      const handle = store.state.handles.get(batch.target.source);
      if (!handle) continue;
      const sent = await sendLiveEdits(handle, batch.target.pageIndex, batch.edits);
      if (sent.error === null || !batch.step) {
        store.updateSession((session) => afterSent(session, batch, sent.applied));
      } else {
        const undone = await sendLiveEdits(handle, batch.target.pageIndex, failedStepBack(batch, sent.applied));
        store.updateSession((session) => afterFailedStep(session, before, batch, sent.applied, undone.applied));
      }
      if (sent.error !== null) {
        store.setError(engineErrorLine(sent.error));
        return false;
      }
    }
    return true;
  } finally {
    end();
  }
}

async function step(store: WorkspaceStore, move: (state: SessionState) => HistoryResult): Promise<boolean> {
  if (store.state.busy) return false;
  const before = store.session.history;
  const result = move(store.session);
  if (result.state === store.session) return false;
  store.updateSession(() => result.state);
  return send(store, result.send, before);
}

export const undoWorkspace = (store: WorkspaceStore) => step(store, undo);
export const redoWorkspace = (store: WorkspaceStore) => step(store, redo);
export const revertWorkspace = (store: WorkspaceStore) => step(store, revertToOpening);
