// Bringing documents into a workspace: a replace-opening starts the session afresh, an append adds the pages
// after the plan; the sample and the blank document open like a replace without a recent-list entry.

import type { DocumentHandle, NativeEngine } from "../engine/native_engine";
import { PdfEngineError, engineErrorLine } from "../engine/errors";
import type { PathInput } from "../engine/types";
import { clock } from "../foundation/clock";
import { recordRecent } from "../foundation/recent";
import { megabytes } from "../saving/plan_build";
import { planOfDocument } from "./plan";
import type { Note } from "./session";
import { note, openedAppend, openedReplace } from "./session";
import type { OpenMode, WorkspaceStore } from "./workspace_store";

type Engine = Pick<NativeEngine, "open" | "openSample" | "openBlank">;

/** Puts an opened document into the workspace; the caller has checked that the tab is still there. */
function take(store: WorkspaceStore, handle: DocumentHandle, mode: OpenMode): void {
  const pages = planOfDocument(handle.sourceId, handle.info.pageCount);
  if (mode === "replace") {
    store.closeOthers(null);
    store.addDocument(handle);
    store.scrollMemo.current = 0;
    store.update((state) => ({ ...state, startPage: null, session: openedReplace(state.session, pages) }));
  } else {
    store.addDocument(handle);
    store.updateSession((session) => openedAppend(session, pages));
  }
  store.update((state) => ({ ...state, passwordPrompt: null }));
}

/** Opens a file by path; answers whether it opened. */
export async function openInWorkspace(
  store: WorkspaceStore,
  engine: Engine | null,
  input: PathInput,
  mode: OpenMode,
  password?: string,
): Promise<boolean> {
  if (!engine || store.disposed) return false;
  store.setError(null);
  const end = store.beginBusy("Открываю файл");
  const started = clock();
  try {
    const handle = await engine.open(input, password !== undefined ? { password } : {});
    if (store.disposed) {
      handle.close().catch(() => undefined);
      return false;
    }
    recordRecent({ label: handle.info.label, byteLen: handle.info.byteLen, path: input.path });
    take(store, handle, mode);
    store.updateSession((session) => ({
      ...session,
      selection: [],
      statusNote: note("{label}: {pages} стр., {size} МБ, разбор за {ms} мс", {
        label: handle.info.label,
        pages: handle.info.pageCount,
        size: megabytes(handle.info.byteLen),
        ms: Math.round(clock() - started),
      }),
    }));
    return true;
  } catch (failure) {
    const error = PdfEngineError.fromWire(failure);
    if (error.code === "password_required") {
      store.update((state) => ({ ...state, passwordPrompt: { input, mode, wrong: password !== undefined } }));
    } else {
      console.error("[Quorvan] открытие документа:", error);
      store.setError(engineErrorLine(error));
    }
    return false;
  } finally {
    end();
  }
}

/** The sample and the blank document: opened like a replace into an empty workspace, with no recent-list entry. */
async function openUnlisted(
  store: WorkspaceStore,
  engine: Engine | null,
  open: (engine: Engine) => Promise<DocumentHandle>,
  status: (handle: DocumentHandle, ms: number) => Note,
  errorText: (failure: unknown) => string,
): Promise<boolean> {
  if (!engine || store.disposed || store.session.plan.length > 0) return false;
  store.setError(null);
  const end = store.beginBusy("Открываю файл");
  const started = clock();
  try {
    const handle = await open(engine);
    if (store.disposed) {
      handle.close().catch(() => undefined);
      return false;
    }
    take(store, handle, "replace");
    store.setStatus(status(handle, Math.round(clock() - started)));
    return true;
  } catch (failure) {
    store.setError(errorText(failure));
    return false;
  } finally {
    end();
  }
}

export function openSampleDocument(store: WorkspaceStore, engine: Engine | null): Promise<boolean> {
  return openUnlisted(
    store,
    engine,
    (e) => e.openSample(),
    (handle, ms) => note("Пример: {pages} стр., разбор за {ms} мс", { pages: handle.info.pageCount, ms }),
    engineErrorLine,
  );
}

export function openBlankDocument(store: WorkspaceStore, engine: Engine | null): Promise<boolean> {
  return openUnlisted(
    store,
    engine,
    (e) => e.openBlank(),
    () => note("Новый документ: одна пустая страница"),
    (failure) => PdfEngineError.fromWire(failure).message,
  );
}

/** Opens paths one after another: the first with `mode`, every further one appended. */
export async function openPaths(
  store: WorkspaceStore,
  engine: Engine | null,
  paths: readonly string[],
  mode: OpenMode,
): Promise<void> {
  for (let i = 0; i < paths.length; i++) {
    if (store.disposed) return;
    await openInWorkspace(store, engine, { kind: "path", path: paths[i]! }, i === 0 ? mode : "append");
  }
}

export interface PickDeps {
  pickFiles: () => Promise<PathInput[]>;
  превратить: (paths: string[]) => Promise<string[]>;
}

export async function pickAndOpen(store: WorkspaceStore, engine: Engine | null, deps: PickDeps, mode: OpenMode): Promise<void> {
  let paths: string[];
  try {
    const picked = await deps.pickFiles();
    if (picked.length === 0) return;
    paths = await deps.превратить(picked.map((input) => input.path));
  } catch (failure) {
    store.setError(PdfEngineError.fromWire(failure).message);
    return;
  }
  await openPaths(store, engine, paths, mode);
}
