// One tab's state outside its layout: the session of session.ts, the open documents with their handles, the
// busy state and the password prompt. A plain store: actions change it through `update`, the component
// re-renders on every change.

import type { DocumentHandle } from "../engine/native_engine";
import type { DocumentInfo, PathInput } from "../engine/types";
import type { TabSignature } from "./records";
import { ThumbnailRenderer } from "../panels/thumbnail_renderer";
import { forgetSource } from "../page/caches";
import type { Mode, Note, SessionState } from "./session";
import { initialSession } from "./session";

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
  busy: boolean;
  busyLabel: string | null;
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

  constructor(mode: Mode = "reader", renderer: ThumbnailRenderer = new ThumbnailRenderer()) {
    this.renderer = renderer;
    this.#state = {
      session: initialSession(mode),
      handles: new Map(),
      documents: new Map(),
      busy: false,
      busyLabel: null,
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
    const next = change(this.#state);
    if (next === this.#state) return;
    this.#state = next;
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
      if (this.#busyDepth === 0) this.update((state) => ({ ...state, busy: false, busyLabel: null }));
    };
  }

  /** Adds an opened document after the others. */
  addDocument(handle: DocumentHandle): void {
    this.renderer.addDocument(handle);
    this.update((state) => ({
      ...state,
      handles: new Map([...state.handles, [handle.sourceId, handle]]),
      documents: new Map([...state.documents, [handle.sourceId, handle.info]]),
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
    }));
  }

  /** The tab went away: its documents are closed and nothing more changes. */
  dispose(): void {
    if (this.#disposed) return;
    for (const handle of this.#state.handles.values()) this.#release(handle);
    this.renderer.clear();
    this.#disposed = true;
    this.#listeners.clear();
  }

  #release(handle: DocumentHandle): void {
    this.renderer.removeDocument(handle.sourceId);
    forgetSource(handle.sourceId);
    handle.close().catch(() => undefined);
  }
}
