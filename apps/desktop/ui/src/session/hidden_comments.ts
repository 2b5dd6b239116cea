// The file's comments a save takes off, left out of the page's drawings until then, so the page shows what the
// saved file will. A page drawn with some left out shows other pixels than the page's own content revision:
// its drawings carry a revision of their own, one for each set left out, kept for the tab's life so that a
// set taken back and given again meets its earlier drawings.

import type { ContentState } from "./content";
import { nextRevision, revisionsByPosition } from "./content";
import type { Plan } from "./plan";
import { pageKey } from "./plan";
import type { FileCommentChange } from "./records";

/** Document → its page index → the /Annots places of the removed comments, ascending. */
export type LeftOut = ReadonlyMap<number, ReadonlyMap<number, readonly number[]>>;

export function removedFileComments(changes: readonly FileCommentChange[]): LeftOut {
  const out = new Map<number, Map<number, number[]>>();
  for (const c of changes) {
    if (!c.removed) continue;
    const pages = out.get(c.source) ?? new Map<number, number[]>();
    out.set(c.source, pages);
    pages.set(c.pageIndex, [...(pages.get(c.pageIndex) ?? []), c.index].sort((a, b) => a - b));
  }
  return out;
}

const drawnRevisions = new Map<string, number>();

/** The revision each plan position's drawings are kept under: its content revision, or one of the set left out. */
export function shownRevisions(plan: Plan, content: ContentState, changes: readonly FileCommentChange[]): number[] {
  const leftOut = removedFileComments(changes);
  return revisionsByPosition(plan, content).map((revision, position) => {
    const page = plan[position]!;
    const hidden = leftOut.get(page.source)?.get(page.pageIndex);
    if (!hidden) return revision;
    const key = `${pageKey(page)}@${revision}-${hidden.join(",")}`;
    let shown = drawnRevisions.get(key);
    if (shown === undefined) {
      shown = nextRevision();
      drawnRevisions.set(key, shown);
    }
    return shown;
  });
}
