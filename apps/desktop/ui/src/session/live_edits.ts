// Sending live edits to an open document, one after another, each awaited.

import type { DocumentHandle } from "../engine/native_engine";
import type { LiveEdit } from "./history";

export interface SentEdits {
  /** How many of the edits reached the document, from the first. */
  applied: number;
  error: unknown | null;
}

export async function sendLiveEdits(
  handle: Pick<DocumentHandle, "editObject">,
  pageIndex: number,
  edits: readonly LiveEdit[],
): Promise<SentEdits> {
  let applied = 0;
  try {
    for (const edit of edits) {
      await handle.editObject(pageIndex, edit.index, edit.op);
      applied++;
    }
    return { applied, error: null };
  } catch (error) {
    return { applied, error };
  }
}
