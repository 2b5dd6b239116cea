// Bookkeeping of live edits, keyed by document page (`pageKey`): which objects are hidden and each page's
// content revision. A duplicated page shows the same document page, so it shares both; a page deleted from
// the plan keeps them, so undoing the deletion brings its hidden objects back and the save still deletes them.
// A hidden object sits 100000 pt off its page: every one of them must go into a save as a deletion.

import type { LiveEdit } from "./history";
import type { Plan } from "./plan";
import { pageKey } from "./plan";

export interface ContentState {
  /** Document page → hidden object indices, in the order they were hidden. */
  hidden: Readonly<Record<string, readonly number[]>>;
  /** Document page → content revision; absent means 0. */
  revisions: Readonly<Record<string, number>>;
}

export const emptyContent: ContentState = { hidden: {}, revisions: {} };

// Revisions come from one counter for the whole page, so they only grow: a page that is edited, undone and
// edited again never meets a revision its caches have seen before.
let lastRevision = 0;
export function nextRevision(): number {
  return ++lastRevision;
}

export function revisionOf(content: ContentState, page: { source: number; pageIndex: number }): number {
  return content.revisions[pageKey(page)] ?? 0;
}

/** The state after `edits` (those that reached the document) were applied to a page. */
export function afterLiveEdits(content: ContentState, key: string, edits: readonly LiveEdit[]): ContentState {
  if (edits.length === 0) return content;
  let set = [...(content.hidden[key] ?? [])];
  for (const edit of edits) {
    if (edit.op.kind !== "setHidden") continue;
    set = set.filter((index) => index !== edit.index);
    if (edit.op.hidden === true) set.push(edit.index);
  }
  const hidden = { ...content.hidden };
  if (set.length > 0) hidden[key] = set;
  else delete hidden[key];
  return { hidden, revisions: { ...content.revisions, [key]: nextRevision() } };
}

/**
 * Objects the back end made already hidden (`retype_text` answers a new object that sits 100000 pt off the
 * page): they count as hidden at once, so a later failure cannot leave them to reach a save off the page.
 */
export function markHidden(content: ContentState, key: string, indices: readonly number[]): ContentState {
  if (indices.length === 0) return content;
  const set = (content.hidden[key] ?? []).filter((index) => !indices.includes(index));
  return { ...content, hidden: { ...content.hidden, [key]: [...set, ...indices] } };
}

/** The hidden objects of each plan position, as the page column takes them. */
export function hiddenByPosition(plan: Plan, content: ContentState): Map<number, ReadonlySet<number>> {
  const out = new Map<number, ReadonlySet<number>>();
  plan.forEach((page, position) => {
    const list = content.hidden[pageKey(page)];
    if (list && list.length > 0) out.set(position, new Set(list));
  });
  return out;
}

/** The content revision of each plan position (0 for pages never edited). */
export function revisionsByPosition(plan: Plan, content: ContentState): number[] {
  return plan.map((page) => revisionOf(content, page));
}

/** A page changed by other means (inserted text or image): only its revision moves. */
export function bumpRevision(content: ContentState, key: string): ContentState {
  return { ...content, revisions: { ...content.revisions, [key]: nextRevision() } };
}

export interface ObjectDelete {
  page: number;
  object: number;
  op: { kind: "delete" };
}

/**
 * The deletions a save sends: every hidden object of every plan position from `from` up to `to`, `page`
 * relative to `from`. A page shown twice is deleted from on both positions: hidden objects sit 100000 pt off
 * the page and must reach no output.
 */
export function hiddenAsDeletes(plan: Plan, content: ContentState, from = 0, to = plan.length): ObjectDelete[] {
  const out: ObjectDelete[] = [];
  for (let position = Math.max(0, from); position < Math.min(to, plan.length); position++) {
    for (const object of content.hidden[pageKey(plan[position]!)] ?? []) {
      out.push({ page: position - from, object, op: { kind: "delete" } });
    }
  }
  return out;
}
