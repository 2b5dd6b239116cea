// Whether a save drops a document's password protection. The engine writes a save of one document's pages
// protected as that document is; a file that takes pages of two or more documents is written unprotected.

import type { EditPlan } from "../engine/types";
import type { PlannedPage } from "../session/plan";

/** The documents opened with a password whose pages a plan of `plans` puts beside another document's. */
export function protectionsLost(plans: readonly EditPlan[], isProtected: (source: number) => boolean): number[] {
  const lost = new Set<number>();
  for (const plan of plans) {
    const sources = new Set((plan.pages as readonly PlannedPage[]).map((p) => p.source));
    if (sources.size < 2) continue;
    for (const source of sources) if (isProtected(source)) lost.add(source);
  }
  return [...lost];
}

export const LOST_PROTECTION_WARNING = "Защита файла «{name}» не сохранится в объединённом документе. Сохранить всё равно?";
