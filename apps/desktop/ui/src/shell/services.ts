// The desktop shell's services as the page sees them: one object, `window.quorvanShell`, which the native
// shell injects before the page's script runs (tests inject a double with the same shape).
//
// Rules for an implementation:
// - Every method that answers a Promise rejects with an Error or a text on failure; the page survives both.
// - Events reach the page by calling the handler given to the `on…` method with plain values (decoded JSON),
//   never by building script source from them. Each `on…` method answers a function that stops listening.
// - `onCloseRequested`: the handler answers synchronously; `true` holds the close back (the page then asks
//   about unsaved work and calls `destroyWindow` itself). Any other answer, a thrown error, or no answer in
//   reasonable time (the shell's choice, a few seconds) lets the window close, so a broken page cannot make
//   the window unclosable.
// - `systemLanguage` answers synchronously: the page needs it for its very first render. The shell takes it
//   from the process locale (LC_ALL, LC_MESSAGES, LANG, in that order; "ru_RU.UTF-8" is fine as it is).

/** One filter of a file dialog: a name shown to the user and extensions without the dot. */
export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  /** Several files may be chosen. */
  multiple?: boolean;
  /** Choose a folder instead of files. */
  directory?: boolean;
  filters?: DialogFilter[];
  title?: string;
}

export interface SaveDialogOptions {
  /** A proposed file name or full path. */
  defaultPath?: string;
  filters?: DialogFilter[];
  title?: string;
}

/** The web view's drag-and-drop events; only "drop" carries paths the page uses. */
export type DragDropEvent =
  | { type: "enter"; paths: string[] }
  | { type: "over" }
  | { type: "leave" }
  | { type: "drop"; paths: string[] };

/** Progress of an update download, as the update service reports it. */
export type UpdateDownloadEvent =
  | { event: "Started"; contentLength?: number | null }
  | { event: "Progress"; chunkLength: number }
  | { event: "Finished" };

/** A newer version found by `checkUpdate`. */
export interface ShellUpdate {
  version: string;
  /** Downloads the package and verifies its signature against the built-in public key. */
  download(onEvent: (event: UpdateDownloadEvent) => void): Promise<void>;
  /** Installs the downloaded, verified package. */
  install(): Promise<void>;
}

export type RenderCommand = "render_page" | "render_region";
import type { FirstPageReport } from "./first_page_report";

export interface QuorvanShell {
  /** The application version, e.g. "0.1.56". */
  version(): Promise<string>;
  /** The system's interface language ("ru_RU.UTF-8", "ru-RU", "en"), or null/empty when unknown. */
  systemLanguage(): string | null;

  /** Native open dialog. Answers one path, a list of paths (multiple), or null when cancelled. */
  openDialog(options: OpenDialogOptions): Promise<string | string[] | null>;
  /** Native save dialog. Answers the chosen path, or null when cancelled. */
  saveDialog(options: SaveDialogOptions): Promise<string | null>;

  setTitle(title: string): Promise<void>;
  destroyWindow(): Promise<void>;
  /** See the rules at the top: answer true to hold the close back. */
  onCloseRequested(handler: () => boolean): () => void;
  onDragDrop(handler: (event: DragDropEvent) => void): () => void;
  /**
   * A later launch of the program (a file manager's "open") handed its files to this window: they wait in
   * take_pending_files, as the command line's do. Absent outside the window.
   */
  onFilesOpened?(handler: () => void): () => void;

  /** Asks the update service; answers the newer version or null when there is none. */
  checkUpdate(): Promise<ShellUpdate | null>;
  /** Re-executes the program (after an installed update). */
  restart(): Promise<void>;

  /** Prints a PDF file on disk through the system's print dialog; `title` names the job. */
  printPdf(path: string, title: string): Promise<void>;

  /** The page has painted its first page: the window's launch preview of it gives way. */
  pageShown?(report: FirstPageReport): Promise<unknown>;

  /**
   * A page in view has its whole bitmap on screen: written into the launch trace (paging benches). Absent
   * unless the trace is on.
   */
  pagePainted?(report: { page: number; width: number }): Promise<unknown>;

  /**
   * Optional fast road for the two render commands: answers the raw `RenderedBitmap` bytes (8-byte header,
   * then RGBA) like the IPC answer would, and rejects with the same values (a {code, message} object or a
   * text). Absent: the page uses the IPC road.
   */
  renderInto?(command: RenderCommand, args: Record<string, unknown>): Promise<ArrayBuffer | Uint8Array>;

  /**
   * Hands back the buffer of a `renderInto` answer once its pixels are drawn and nothing reads it again: a later
   * answer of the same size is written into it instead of a new buffer left for the collector.
   */
  givePixelsBack?(buffer: ArrayBuffer): void;

  /**
   * The window's command token, given to the main frame only: sent with every command request as the header
   * "X-Quorvan-Token" (see engine/wire.ts). Absent outside the window.
   */
  readonly commandToken?: string;
}

declare global {
  interface Window {
    quorvanShell?: QuorvanShell;
  }
}

/** The injected shell, or null outside the window (a plain browser, a unit test). */
export function currentShell(): QuorvanShell | null {
  const holder = globalThis as { quorvanShell?: QuorvanShell };
  return holder.quorvanShell ?? null;
}
