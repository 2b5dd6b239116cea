// One tab's state outside its layout: the session of session.ts, the open documents with their handles, the
// busy state and the password prompt. A plain store: actions change it through `update`, the component
// re-renders on every change.

import type { DocumentHandle } from "../engine/native_engine";
import type { DocumentInfo, PathInput } from "../engine/types";
import type { TabSignature } from "./records";
import { ThumbnailRenderer } from "../render/thumbnail_renderer";
import { forgetSource } from "../render/caches";
import type { Mode, Note, SessionState } from "./session";
import { initialSession } from "./session";
import { removedFileComments } from "./hidden_comments";

export type OpenMode = "replace" | "append";

export interface PasswordPrompt {
  input: PathInput;
  mode: OpenMode;
  wrong: boolean;
}

export interface WorkspaceState {
  session: SessionState;
  /** Open documents in the order they were opened; the first is the first entry. */
  handles: ReadonlyMap<number, DocumentHandle>;
  documents: ReadonlyMap<number, DocumentInfo>;
  /** The file each open document came from, when it came from one. */
  paths: ReadonlyMap<number, string>;
  busy: boolean;
  busyLabel: string | null;
  /** What the long operation is doing now (the part of how many, the pages written), shown under its label. */
  busyDetail: Note | null;
  passwordPrompt: PasswordPrompt | null;
  /** The plan index the page column opens at, or null. */
  startPage: number | null;
  /** Every picture this tab gave to the back end's signature library, in library order. */
  signatures: TabSignature[];
}

type Listener = () => void;

export class WorkspaceStore {
  #state: WorkspaceState;
  readonly #listeners = new Set<Listener>();
  #busyDepth = 0;
  #disposed = false;
  readonly renderer: ThumbnailRenderer;
  /** The page column's remembered scroll top; outlives the column (0 = nothing remembered). */
  readonly scrollMemo = { current: 0 };
  /** The opening that waits for the shown password prompt. */
  #passwordAnswer: ((password: string | null) => void) | null = null;
  /** The documents opened with a password. */
  readonly #protectedIds = new Set<number>();

  constructor(mode: Mode = "reader", renderer: ThumbnailRenderer = new ThumbnailRenderer()) {
    this.renderer = renderer;
    this.#state = {
      session: initialSession(mode),
      handles: new Map(),
      documents: new Map(),
      paths: new Map(),
      busy: false,
      busyLabel: null,
      busyDetail: null,
      passwordPrompt: null,
      startPage: null,
      signatures: [],
    };
  }

  get state(): WorkspaceState {
    return this.#state;
  }

  get session(): SessionState {
    return this.#state.session;
  }

  get disposed(): boolean {
    return this.#disposed;
  }

  subscribe(listener: Listener): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  update(change: (state: WorkspaceState) => WorkspaceState): void {
    if (this.#disposed) return;
    const before = this.#state;
    const next = change(before);
    if (next === before) return;
    this.#state = next;
    // Before anything draws the new state: its drawings leave out the comments the save will remove.
    if (next.session.fileComments !== before.session.fileComments || next.handles !== before.handles) this.#leaveOut();
    for (const listener of [...this.#listeners]) listener();
  }

  updateSession(change: (session: SessionState) => SessionState): void {
    this.update((state) => {
      const session = change(state.session);
      return session === state.session ? state : { ...state, session };
    });
  }

  setStatus(note: Note | null): void {
    this.updateSession((session) => ({ ...session, statusNote: note }));
  }

  setError(text: string | null): void {
    this.updateSession((session) => (session.errorText === text ? session : { ...session, errorText: text }));
  }

  /** Marks an operation as running; the answer ends it. Nested operations keep the workspace busy until the last ends. */
  beginBusy(label: string | null): () => void {
    this.#busyDepth++;
    this.update((state) => ({ ...state, busy: true, busyLabel: label ?? state.busyLabel }));
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      this.#busyDepth = Math.max(0, this.#busyDepth - 1);
      if (this.#busyDepth === 0) this.update((state) => ({ ...state, busy: false, busyLabel: null, busyDetail: null }));
    };
  }

  /** The step a long operation is at, while it keeps the workspace busy. */
  setBusyDetail(detail: Note | null): void {
    if (this.#busyDepth > 0) this.update((state) => ({ ...state, busyDetail: detail }));
  }

  /** Shows the password prompt for `input` and answers the password given, or null when it was cancelled. */
  askPassword(input: PathInput, mode: OpenMode, wrong: boolean): Promise<string | null> {
    this.#passwordAnswer?.(null);
    return new Promise((resolve) => {
      if (this.#disposed) return resolve(null);
      this.#passwordAnswer = resolve;
      this.update((state) => ({ ...state, passwordPrompt: { input, mode, wrong } }));
    });
  }

  /** The password form's answer; the prompt stays up while the password is tried. */
  answerPassword(password: string): void {
    const answer = this.#passwordAnswer;
    this.#passwordAnswer = null;
    answer?.(password);
  }

  /** Takes the prompt away; an opening waiting for it goes on without the file. */
  cancelPasswordPrompt(): void {
    const answer = this.#passwordAnswer;
    this.#passwordAnswer = null;
    this.update((state) => (state.passwordPrompt === null ? state : { ...state, passwordPrompt: null }));
    answer?.(null);
  }

  /** Notes that the document `sourceId` is protected (it opened with a password, or under an owner password
   *  alone): a merge writes it unprotected. */
  markProtected(sourceId: number): void {
    this.#protectedIds.add(sourceId);
  }

  isProtected(sourceId: number): boolean {
    return this.#protectedIds.has(sourceId);
  }

  /** Adds an opened document after the others; `path` is the file it came from. */
  addDocument(handle: DocumentHandle, path?: string): void {
    this.renderer.addDocument(handle);
    this.update((state) => ({
      ...state,
      handles: new Map([...state.handles, [handle.sourceId, handle]]),
      documents: new Map([...state.documents, [handle.sourceId, handle.info]]),
      paths: path === undefined ? state.paths : new Map([...state.paths, [handle.sourceId, path]]),
    }));
  }

  /** Closes every open document but `keep`, and empties the thumbnail cache. */
  closeOthers(keep: number | null): void {
    const gone = [...this.#state.handles.values()].filter((handle) => handle.sourceId !== keep);
    for (const handle of gone) this.#release(handle);
    this.renderer.clear();
    this.update((state) => ({
      ...state,
      handles: new Map([...state.handles].filter(([id]) => id === keep)),
      documents: new Map([...state.documents].filter(([id]) => id === keep)),
      paths: new Map([...state.paths].filter(([id]) => id === keep)),
    }));
  }

  /** The tab went away: its documents are closed and nothing more changes. */
  dispose(): void {
    if (this.#disposed) return;
    for (const handle of this.#state.handles.values()) this.#release(handle);
    this.renderer.clear();
    this.#disposed = true;
    this.#passwordAnswer?.(null);
    this.#passwordAnswer = null;
    this.#listeners.clear();
  }

  #leaveOut(): void {
    const removed = removedFileComments(this.#state.session.fileComments);
    for (const handle of this.#state.handles.values()) handle.leaveOut?.(removed.get(handle.sourceId) ?? new Map());
  }

  #release(handle: DocumentHandle): void {
    this.renderer.removeDocument(handle.sourceId);
    forgetSource(handle.sourceId);
    handle.close().catch(() => undefined);
  }
}
