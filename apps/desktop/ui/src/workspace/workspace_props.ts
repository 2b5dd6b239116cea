// What the tab strip hands each tab's workspace.

import type { ComponentChildren } from "preact";
import type { NativeEngine } from "../engine/native_engine";
import type { SignatureFileStore } from "../engine/signature_store";
import type { PathInput } from "../engine/types";
import type { Translate } from "../i18n/translator";

export interface ShellHandOver {
  engine: NativeEngine;
  signatureStore: SignatureFileStore;
  pickFiles: () => Promise<PathInput[]>;
  pickSavePath: (defaultPath: string) => Promise<string | null>;
  pickSaveDir: () => Promise<string | null>;
  превратить: (paths: string[]) => Promise<string[]>;
  startPending: boolean;
  version: string;
  autoUpdate: boolean;
  onAutoUpdate: (on: boolean) => void;
  onCheckUpdates: () => void;
  updateStatus: string;
  subtitle: (t: Translate) => string;
}

export interface WorkspaceProps extends ShellHandOver {
  active: boolean;
  tabsSlot: ComponentChildren | null;
  droppedPaths: string[] | null;
  startMode: "composer" | undefined;
  startBlank: boolean;
  onTitleChange: (title: string) => void;
  onDirtyChange: (dirty: boolean) => void;
  /** The tab's save function, answering whether the save succeeded; null when there is nothing to save. */
  onSaveChange: (save: (() => Promise<boolean>) | null) => void;
  onOpenInNewTab: (paths: string[]) => void;
  onNewBlankTab: () => void;
  /** None of `droppedPaths` opened: the tab may go; `message` names the files and why. */
  onOpenFailed?: (message: string) => void;
}
