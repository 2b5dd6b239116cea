// Content edits carried out on an open document: each action's live edits are sent one after another and
// recorded as one history step. When an edit fails part way, the ones already applied are taken back, so
// the document, its bitmap and the history agree; no entry is made.

import type { DocumentHandle } from "../engine/native_engine";
import { engineErrorLine } from "../engine/errors";
import type { Color, FontInput, ImageInput } from "../engine/types";
import { markHidden, revisionOf } from "../session/content";
import type { LiveEdit, PageRef } from "../session/history";
import { sendLiveEdits } from "../session/live_edits";
import { pageKey } from "../session/plan";
import { note, recordLiveEdits, shownSize } from "../session/session";
import type { WorkspaceStore } from "../session/workspace_store";
import type { EditStep } from "./edit_steps";
import { inverseOf, isMoveOnly, opsOf, retypeStep } from "./edit_steps";
import type { PageObject } from "./objects";
import type { PageObjects } from "./page_objects";

type Handle = Pick<DocumentHandle, "editObject" | "listObjects" | "objectsInfo" | "addText" | "addImage" | "retypeText">;
type Lister = {
  listObjects(page: number, options: { brief?: boolean }): Promise<readonly object[]>;
  objectsInfo(page: number, indices: number[]): Promise<readonly object[]>;
};

export interface EditContext {
  store: WorkspaceStore;
  objects: PageObjects;
}

function targetOf(ctx: EditContext, position: number): { target: PageRef; handle: Handle } | null {
  const page = ctx.store.session.plan[position];
  const handle = page ? ctx.store.state.handles.get(page.source) : undefined;
  return page && handle ? { target: { source: page.source, pageIndex: page.pageIndex }, handle } : null;
}

export function hiddenOf(ctx: EditContext, target: PageRef): ReadonlySet<number> {
  return new Set(ctx.store.session.content.hidden[pageKey(target)] ?? []);
}

/** Brings the page's object list to its current revision (moves shift it, anything else lists again). */
export async function refreshObjects(ctx: EditContext, target: PageRef, handle: Lister): Promise<void> {
  const key = pageKey(target);
  await ctx.objects.request(key, revisionOf(ctx.store.session.content, target), hiddenOf(ctx, target), {
    list: async () => (await handle.listObjects(target.pageIndex, { brief: true })) as unknown as PageObject[],
    details: async (indices) => (await handle.objectsInfo(target.pageIndex, indices)) as unknown as PageObject[],
  });
}

/** The object list after `edits` reached the page at revision `before`: moves shift it, else it is listed. */
function afterApplied(ctx: EditContext, target: PageRef, handle: Handle, edits: readonly LiveEdit[], before: number): void {
  const key = pageKey(target);
  const revision = revisionOf(ctx.store.session.content, target);
  const moves = edits.map((e) => ({ index: e.index, dx: Number(e.op.dx), dy: Number(e.op.dy) }));
  if (!isMoveOnly(edits) || !ctx.objects.shift(key, before, revision, moves)) void refreshObjects(ctx, target, handle);
}

/** Sends the step; true when all of it arrived and was recorded as one entry. */
export async function commitContentEdit(ctx: EditContext, position: number, step: EditStep): Promise<boolean> {
  const found = targetOf(ctx, position);
  if (!found || step.pairs.length === 0) return false;
  const { target, handle } = found;
  const end = ctx.store.beginBusy("Применяю правку");
  // Ended only once the edits are recorded: a listing started earlier would show them under the old revision.
  const endEdits = ctx.objects.beginEdits(pageKey(target));
  try {
    const ops = opsOf(step);
    const before = revisionOf(ctx.store.session.content, target);
    const sent = await sendLiveEdits(handle, target.pageIndex, ops);
    if (sent.error === null) {
      ctx.store.updateSession((s) => recordLiveEdits(s, target, ops, { ops, inverse: inverseOf(step.pairs), label: step.label }));
      afterApplied(ctx, target, handle, ops, before);
      return true;
    }
    const back = inverseOf(step.pairs.slice(0, sent.applied));
    const undone = await sendLiveEdits(handle, target.pageIndex, back);
    const reached = [...ops.slice(0, sent.applied), ...back.slice(0, undone.applied)];
    ctx.store.updateSession((s) => {
      const next = recordLiveEdits(s, target, reached);
      // Fully taken back, the document is as it was before the gesture.
      return undone.error === null ? { ...next, dirty: s.dirty } : next;
    });
    if (reached.length > 0) void refreshObjects(ctx, target, handle);
    ctx.store.setError(engineErrorLine(sent.error));
    return false;
  } finally {
    endEdits();
    end();
  }
}

/** `retype_text`, then the old members hidden and the new object shown as one step; selects the new one. */
export async function retypeGroup(
  ctx: EditContext,
  position: number,
  members: { members: number[] },
  text: string,
  font: FontInput,
): Promise<boolean> {
  const found = targetOf(ctx, position);
  if (!found) return false;
  const { target, handle } = found;
  const end = ctx.store.beginBusy("Набираю строку заново");
  try {
    let created: number;
    try {
      created = await handle.retypeText(target.pageIndex, members.members[0]!, text, font);
    } catch (failure) {
      ctx.store.setError(engineErrorLine(failure));
      return false;
    }
    // The new object arrives hidden: it counts as hidden at once, so no failure lets it reach a save.
    ctx.store.updateSession((s) => ({ ...s, content: markHidden(s.content, pageKey(target), [created]) }));
    const ok = await commitContentEdit(ctx, position, retypeStep(members.members, created));
    if (ok) {
      ctx.objects.select({ key: pageKey(target), index: created });
      ctx.store.setStatus(note("Строка набрана заново выбранным шрифтом; он внедрён в документ"));
    }
    return ok;
  } finally {
    end();
  }
}

function insertedEntry(ctx: EditContext, target: PageRef, created: number, label: string): void {
  // Undoing an insert hides the new object (the save then cuts it out); redoing shows it again.
  const show: LiveEdit = { index: created, op: { kind: "setHidden", hidden: false } };
  const hide: LiveEdit = { index: created, op: { kind: "setHidden", hidden: true } };
  ctx.store.updateSession((s) => {
    const next = recordLiveEdits(s, target, [show], { ops: [show], inverse: [hide], label });
    return { ...next, dirty: true };
  });
}

/** The current page as the user sees it: its size turned by the plan's turn, which the insert is told. */
function currentPage(ctx: EditContext): { position: number; W: number; H: number; turnDeg: number } {
  const s = ctx.store.session;
  const page = s.plan[s.current];
  const size = shownSize(page, ctx.store.state.documents);
  return { position: s.current, W: size.width, H: size.height, turnDeg: page?.rotationDeg ?? 0 };
}

export async function insertText(
  ctx: EditContext,
  text: string,
  font: FontInput,
  sizePt: number,
  color: Color,
): Promise<boolean> {
  const { position, W, H, turnDeg } = currentPage(ctx);
  const found = targetOf(ctx, position);
  if (!found) return false;
  const end = ctx.store.beginBusy("Применяю правку");
  try {
    const created = await found.handle.addText(found.target.pageIndex, text, font, sizePt, W / 4, H / 2, color, turnDeg);
    insertedEntry(ctx, found.target, created, "Надпись поставлена");
    void refreshObjects(ctx, found.target, found.handle);
    ctx.objects.select({ key: pageKey(found.target), index: created });
    ctx.store.setStatus(note("Надпись поставлена; её можно двигать и править как обычный текст"));
    return true;
  } catch (failure) {
    ctx.store.setError(engineErrorLine(failure));
    return false;
  } finally {
    end();
  }
}

export async function insertImage(ctx: EditContext, image: ImageInput, width: number, height: number): Promise<boolean> {
  const { position, W, H, turnDeg } = currentPage(ctx);
  const found = targetOf(ctx, position);
  if (!found) return false;
  const end = ctx.store.beginBusy("Применяю правку");
  try {
    const created = await found.handle.addImage(found.target.pageIndex, image, (W - width) / 2, (H - height) / 2, width, height, turnDeg);
    insertedEntry(ctx, found.target, created, "Картинка вставлена");
    void refreshObjects(ctx, found.target, found.handle);
    ctx.store.setStatus(note("Картинка вставлена; перетаскивание двигает, привязки работают"));
    return true;
  } catch (failure) {
    ctx.store.setError(engineErrorLine(failure));
    return false;
  } finally {
    end();
  }
}
