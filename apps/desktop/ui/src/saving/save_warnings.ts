// The note of a save with what the engine could not do while writing it: the file is saved, a step of its
// passes left out, and the status bar says which.

import type { Note } from "../session/session";
import { note } from "../session/session";

/** `saved` followed by the engine's warnings, each in the interface's language; `saved` alone without any. */
export function withSaveWarnings(saved: Note, warnings: readonly string[] | undefined): Note {
  if (!warnings || warnings.length === 0) return saved;
  const listed = warnings
    .map((text): Note => ({ text, translate: true }))
    .reduce((a, b) => note("{a}; {b}", { a, b }));
  return note("{saved}. Предупреждения: {warnings}", { saved, warnings: listed });
}
