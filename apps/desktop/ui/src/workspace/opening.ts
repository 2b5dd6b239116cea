// Bringing documents into a workspace: a replace-opening starts the session afresh, further files of the same
// opening join it, an append into a loaded workspace adds the pages after the plan as an edit; the sample and
// the blank document open like a replace without a recent-list entry.

import type { DocumentHandle, NativeEngine } from "../engine/native_engine";
import { PdfEngineError, engineErrorLine } from "../engine/errors";
import type { PathInput } from "../engine/types";
import { clock } from "../foundation/clock";
import { recordRecent } from "../foundation/recent";
import { fileNameOf } from "../saving/plan_build";
import { pagesNote, sizeNote } from "../session/amounts";
import { planOfDocument } from "../session/plan";
import type { Note } from "../session/session";
import { note, openedAppend, openedJoin, openedReplace } from "../session/session";
import type { OpenMode, WorkspaceStore } from "../session/workspace_store";

type Engine = Pick<NativeEngine, "open" | "openSample" | "openBlank">;

/**
 * How an opened document joins the workspace: "replace" starts the session afresh, "join" adds its pages to
 * an opening still under way (part of the opening state, no undo step), "append" adds them as an edit.
 */
export type OpenRole = "replace" | "join" | "append";

/** Puts an opened document into the workspace; the caller has checked that the tab is still there. */
function take(store: WorkspaceStore, handle: DocumentHandle, role: OpenRole, path?: string): void {
  const pages = planOfDocument(handle.sourceId, handle.info.pageCount);
  if (role === "replace") {
    store.closeOthers(null);
    store.addDocument(handle, path);
    store.scrollMemo.current = 0;
    store.update((state) => ({ ...state, startPage: null, session: openedReplace(state.session, pages) }));
  } else {
    store.addDocument(handle, path);
    store.updateSession((session) => (role === "join" ? openedJoin(session, pages) : openedAppend(session, pages)));
  }
  store.update((state) => ({ ...state, passwordPrompt: null }));
}

type Attempt = { kind: "opened" } | { kind: "locked" } | { kind: "failed"; error: PdfEngineError } | { kind: "gone" };

/** One try at opening `input`; the caller shows what it answers. */
async function attempt(store: WorkspaceStore, engine: Engine, input: PathInput, role: OpenRole, password?: string): Promise<Attempt> {
  const end = store.beginBusy("Открываю файл");
  const started = clock();
  try {
    const handle = await engine.open(input, password !== undefined ? { password } : {});
    if (store.disposed) {
      handle.close().catch(() => undefined);
      return { kind: "gone" };
    }
    recordRecent({ label: handle.info.label, byteLen: handle.info.byteLen, path: input.path });
    take(store, handle, role, input.path);
    if (password !== undefined || handle.info.encrypted === true) store.markProtected(handle.sourceId);
    store.updateSession((session) => ({
      ...session,
      selection: [],
      statusNote: openedNote(handle.info.label, handle.info.pageCount, handle.info.byteLen, Math.round(clock() - started)),
    }));
    return { kind: "opened" };
  } catch (failure) {
    if (store.disposed) return { kind: "gone" };
    const error = PdfEngineError.fromWire(failure);
    if (error.code === "password_required") return { kind: "locked" };
    console.error("[Quorvan] открытие документа:", error);
    return { kind: "failed", error };
  } finally {
    end();
  }
}

export function openedNote(label: string, pages: number, byteLen: number, ms: number): Note {
  return note("{label}: {pages}, {size}, разбор за {ms} мс", { label, pages: pagesNote(pages), size: sizeNote(byteLen), ms });
}

/** The role of a single opening: an append into an empty workspace is its opening. */
function roleOf(store: WorkspaceStore, mode: OpenMode): OpenRole {
  return mode === "replace" || store.session.plan.length === 0 ? "replace" : "append";
}

/** Opens a file by path, once; a locked file sets the password prompt. Answers whether it opened. */
export async function openInWorkspace(
  store: WorkspaceStore,
  engine: Engine | null,
  input: PathInput,
  mode: OpenMode,
  password?: string,
): Promise<boolean> {
  if (!engine || store.disposed) return false;
  store.setError(null);
  const result = await attempt(store, engine, input, roleOf(store, mode), password);
  if (result.kind === "locked") {
    store.update((state) => ({ ...state, passwordPrompt: { input, mode, wrong: password !== undefined } }));
  } else if (result.kind === "failed") {
    store.setError(openFailureText([{ path: input.path, error: result.error }]));
  }
  return result.kind === "opened";
}

/** A file of an opening that did not open: its engine error, or null when its password was not given. */
export interface OpenFailure {
  path: string;
  error: PdfEngineError | null;
}

/** One line naming every file that did not open, each with what happened. */
export function openFailureText(failures: readonly OpenFailure[]): string {
  return failures
    .map(({ path, error }) =>
      error === null
        ? `«${fileNameOf(path)}» не открыт: пароль не введён`
        : `Не удалось открыть «${fileNameOf(path)}»: ${engineErrorLine(error)}`,
    )
    .join("; ");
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
    (handle, ms) => note("Пример: {pages}, разбор за {ms} мс", { pages: pagesNote(handle.info.pageCount), ms }),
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

/**
 * Opens paths one after another into this workspace and answers whether any opened. Into an empty workspace
 * (or with "replace") the first file that opens starts the session and the others join its opening state;
 * into a loaded one each file is an append. A locked file asks for its password in its turn while the rest
 * wait; every file that does not open is named in the error line at the end.
 */
export async function openPaths(
  store: WorkspaceStore,
  engine: Engine | null,
  paths: readonly string[],
  mode: OpenMode,
): Promise<boolean> {
  if (!engine || store.disposed) return false;
  store.setError(null);
  const opening = mode === "replace" || store.session.plan.length === 0;
  let openedAny = false;
  const failures: OpenFailure[] = [];
  for (const path of paths) {
    const input: PathInput = { kind: "path", path };
    const role: OpenRole = !opening ? "append" : openedAny ? "join" : "replace";
    let password: string | undefined;
    for (;;) {
      const result = await attempt(store, engine, input, role, password);
      if (result.kind === "gone") return false;
      if (result.kind === "locked") {
        const given = await store.askPassword(input, mode, password !== undefined);
        if (store.disposed) return false;
        if (given !== null) {
          password = given;
          continue;
        }
        failures.push({ path, error: null });
      } else if (result.kind === "failed") {
        failures.push({ path, error: result.error });
      } else {
        openedAny = true;
      }
      break;
    }
    store.cancelPasswordPrompt();
  }
  if (failures.length > 0) store.setError(openFailureText(failures));
  return openedAny;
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
