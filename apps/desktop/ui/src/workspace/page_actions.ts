// Actions the page column asks for: following a link, copying text, selecting a page's text, the area snapshot.

import type { NativeEngine } from "../engine/native_engine";
import type { LinkTarget } from "../engine/types";
import { safeLinkUrl } from "../page/TextLayer";
import type { SnapshotArea, SnapshotRoad } from "../saving/snapshot";
import {
  SNAPSHOT_COPIED,
  SNAPSHOT_COPIED_MARKED,
  SNAPSHOT_DOWNLOADED,
  SNAPSHOT_FAILED,
  pageSnapshotRoad,
  snapshotArea,
} from "../saving/snapshot";
import { firstPositionOf } from "../session/plan";
import { note, setCurrent } from "../session/session";
import type { WorkspaceStore } from "../session/workspace_store";

type Engine = Pick<NativeEngine, "openExternal">;

export async function followLink(store: WorkspaceStore, engine: Engine | null, source: number, target: LinkTarget): Promise<void> {
  if (target.kind === "page") {
    const at = firstPositionOf(store.session.plan, source, target.page);
    if (at < 0) store.setStatus(note("Страницы, на которую ведёт ссылка, в документе больше нет"));
    else store.updateSession((session) => setCurrent(session, at));
    return;
  }
  const url = safeLinkUrl(target.uri);
  if (url === null) {
    store.setStatus(note(`Такие ссылки не открываются: ${target.uri}`));
    return;
  }
  try {
    if (!engine) throw new Error("no engine");
    await engine.openExternal(url);
  } catch {
    store.setStatus(note("Не удалось открыть ссылку"));
  }
}

export interface ClipboardLike {
  writeText(text: string): Promise<void>;
}

function systemClipboard(): ClipboardLike | null {
  return (globalThis as { navigator?: { clipboard?: ClipboardLike } }).navigator?.clipboard ?? null;
}

export async function copyText(store: WorkspaceStore, text: string, clipboard: ClipboardLike | null = systemClipboard()): Promise<void> {
  if (text.trim() === "") return;
  try {
    if (!clipboard) throw new Error("no clipboard");
    await clipboard.writeText(text);
    store.setStatus(note("Скопировано"));
  } catch {
    store.setStatus(note("Буфер обмена недоступен"));
  }
}

/** Selects the current page's text, or says that the page has none. */
export function selectCurrentPageText(store: WorkspaceStore, select: (index: number) => boolean): void {
  if (!select(store.session.current)) store.setStatus(note("На этой странице нет текста — только изображение"));
}

/** The area drag of snapshot mode ended on plan position `index`: the area goes to the clipboard as a picture. */
export async function snapshotPageArea(
  store: WorkspaceStore,
  index: number,
  area: SnapshotArea,
  road: SnapshotRoad = pageSnapshotRoad,
): Promise<void> {
  const page = store.session.plan[index];
  const handle = page ? store.state.handles.get(page.source) : undefined;
  const info = page ? store.state.documents.get(page.source)?.pages[page.pageIndex] : undefined;
  if (!page || !handle || !info || store.state.busy) return;
  const end = store.beginBusy(null);
  try {
    const how = await snapshotArea(handle, page.pageIndex, info.widthPt, page.rotationDeg, area, index, road);
    const s = store.session;
    const marked = [s.markups, s.annotations, s.stamps, s.drawings].some((list) => list.some((r) => r.page === index));
    store.setStatus(note(how === "downloaded" ? SNAPSHOT_DOWNLOADED : marked ? SNAPSHOT_COPIED_MARKED : SNAPSHOT_COPIED));
  } catch {
    store.setError(SNAPSHOT_FAILED);
  } finally {
    end();
  }
}
