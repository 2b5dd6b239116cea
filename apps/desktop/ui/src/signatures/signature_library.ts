// The tab's signature images: saved signatures loaded at start, pictures added from a file or the pad, a
// signature forgotten, and hidden pictures (text stamps, watermarks) released once nothing can use them.

import type { NativeEngine } from "../engine/native_engine";
import type { SignatureFileStore } from "../engine/signature_store";
import type { ImageInput, SignatureImage } from "../engine/types";
import { forgetSignatureStamps, unusedHidden } from "../stamps/stamp_session";
import type { TabSignature } from "../session/records";
import type { WorkspaceStore } from "../session/workspace_store";
import { decodeImage } from "./decode_image";
import { nameForType } from "./picture_type";

export type SignatureEngine = Pick<NativeEngine, "addSignature" | "removeSignature">;
export type SignatureStore = Pick<SignatureFileStore, "list" | "save" | "remove">;
export type Decode = (bytes: Uint8Array, type?: string) => Promise<ImageInput>;

/** The loaded entries first, then the others but those replaced by a loaded entry of the same key. */
export function mergeLoaded(existing: readonly TabSignature[], loaded: readonly TabSignature[]): TabSignature[] {
  const keys = new Set(loaded.map((s) => s.storeKey).filter((k) => k !== undefined));
  return [...loaded, ...existing.filter((s) => s.storeKey === undefined || !keys.has(s.storeKey))];
}

const entryOf = (image: SignatureImage, extra: Partial<TabSignature> = {}): TabSignature => ({
  id: image.id,
  width: image.width,
  height: image.height,
  rgba: image.rgba,
  inkCoverage: image.inkCoverage,
  ...extra,
});

function setSignatures(store: WorkspaceStore, change: (list: TabSignature[]) => TabSignature[]): void {
  store.update((s) => ({ ...s, signatures: change(s.signatures) }));
}

/** Saved signatures into the library at start; a failed listing or item is skipped. */
export async function loadSavedSignatures(
  store: WorkspaceStore,
  engine: SignatureEngine,
  files: SignatureStore,
  decode: Decode = decodeImage,
): Promise<void> {
  let items;
  try {
    items = await files.list();
  } catch {
    return;
  }
  const loaded: TabSignature[] = [];
  // The store lists newest first; oldest first keeps the order the signatures were added in, run after run.
  const ordered = [...items].sort((a, b) => a.addedAt - b.addedAt);
  for (const item of ordered) {
    try {
      const image = await engine.addSignature(await decode(item.bytes));
      loaded.push(entryOf(image, { storeKey: item.key }));
    } catch {
      // A saved signature that no longer decodes is left out.
    }
  }
  if (store.disposed) {
    for (const entry of loaded) engine.removeSignature(entry.id).catch(() => undefined);
    return;
  }
  setSignatures(store, (list) => mergeLoaded(list, loaded));
}

export interface PictureFile {
  name: string;
  bytes: Uint8Array;
  type?: string;
}

/**
 * A picture into the library as a visible signature that becomes the waiting one; the file's own bytes are
 * saved under its name with the extension of its real type. Rejects with the engine's error.
 */
export async function addSignatureFromFile(
  store: WorkspaceStore,
  engine: SignatureEngine,
  files: SignatureStore | null,
  file: PictureFile,
  decode: Decode = decodeImage,
): Promise<void> {
  const image = await engine.addSignature(await decode(file.bytes, file.type));
  let storeKey: string | undefined;
  if (files) {
    try {
      storeKey = (await files.save(nameForType(file.name, file.bytes), file.bytes)).key;
    } catch {
      store.setStatus({ text: "Подпись добавлена, но сохранить её в библиотеку не удалось", translate: true });
    }
  }
  const entry = entryOf(image, storeKey !== undefined ? { storeKey } : {});
  setSignatures(store, (list) => [...list, entry]);
  store.updateSession((s) => ({ ...s, pendingSignature: entry.id, tool: null }));
}

/** A hidden picture (a text or a watermark) into the library. */
export async function addHiddenPicture(store: WorkspaceStore, engine: SignatureEngine, image: ImageInput): Promise<TabSignature> {
  const entry = entryOf(await engine.addSignature(image), { hidden: true });
  setSignatures(store, (list) => [...list, entry]);
  return entry;
}

export function forgetSignature(store: WorkspaceStore, engine: SignatureEngine, files: SignatureStore | null, id: number): void {
  const entry = store.state.signatures.find((s) => s.id === id);
  engine.removeSignature(id).catch(() => undefined);
  if (entry?.storeKey !== undefined && files) files.remove(entry.storeKey).catch(() => undefined);
  setSignatures(store, (list) => list.filter((s) => s.id !== id));
  store.updateSession((s) => forgetSignatureStamps(s, id));
}

/** Hidden pictures that neither the stamps nor the history can use leave the library. */
export function releaseUnusedPictures(store: WorkspaceStore, engine: SignatureEngine): void {
  const hidden = store.state.signatures.filter((s) => s.hidden).map((s) => s.id);
  const gone = new Set(unusedHidden(store.session, hidden));
  if (gone.size === 0) return;
  for (const id of gone) engine.removeSignature(id).catch(() => undefined);
  setSignatures(store, (list) => list.filter((s) => !gone.has(s.id)));
}
