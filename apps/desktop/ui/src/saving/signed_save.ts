// Whether a save keeps the signatures of a signed document. The engine writes a save as an update after the
// signed bytes only when it keeps every page of the one source, in order and unturned, and only adds to
// them (annotations, fills, stamps, markings other than covers; no change to a comment the file holds); the
// source must not have been edited in place. Any other save rewrites the file, and its signatures no longer hold.

import type { EditPlan } from "../engine/types";
import type { PlannedPage } from "../session/plan";

export function saveKeepsSignatures(plan: EditPlan, source: number, pageCount: number, editedInPlace: boolean): boolean {
  const pages = plan.pages as readonly PlannedPage[];
  const markups = (plan.markups ?? []) as ReadonlyArray<{ kind: string }>;
  const objects = (plan.objects ?? []) as readonly unknown[];
  if (editedInPlace || pages.length !== pageCount) return false;
  const inOrder = pages.every((p, i) => p.source === source && p.pageIndex === i && p.rotationDeg % 360 === 0);
  return (
    inOrder &&
    markups.every((m) => m.kind !== "cover") &&
    objects.length === 0 &&
    plan.numbering == null &&
    plan.crop == null &&
    ((plan.fileComments ?? []) as readonly unknown[]).length === 0
  );
}

export const SIGNED_REWRITE_WARNING =
  "В документе есть цифровые подписи. Такое сохранение запишет файл заново, и подписи перестанут быть действительными. Сохранить всё равно?";
