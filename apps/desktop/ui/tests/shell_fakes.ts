import { afterEach, beforeEach } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { setStorageBackend } from "../src/foundation/storage";
import type { DragDropEvent, QuorvanShell } from "../src/shell/services";
import { MemoryStore } from "./helpers";

/** Before each test a new element in the document to render into (handed to `take`); after it, unmounted and gone. */
export function freshRoot(take: (root: HTMLElement) => void): void {
  let root: HTMLElement;
  beforeEach(() => {
    root = document.createElement("div");
    document.body.appendChild(root);
    take(root);
  });
  afterEach(() => {
    render(null, root);
    root.remove();
  });
}

/** Before each test a new memory store as the storage backend (handed to `take`); after it, the default again. */
export function freshStorage(take: (store: MemoryStore) => void = () => undefined): void {
  beforeEach(() => {
    const store = new MemoryStore();
    take(store);
    setStorageBackend(store);
  });
  afterEach(() => setStorageBackend(undefined));
}

export function fakeShell() {
  const titles: string[] = [];
  let drop: ((event: DragDropEvent) => void) | null = null;
  let opened: (() => void) | null = null;
  let close: (() => boolean) | null = null;
  const destroyed: number[] = [];
  const shell: QuorvanShell = {
    version: async () => "0.1.56",
    systemLanguage: () => "ru_RU.UTF-8",
    openDialog: async () => null,
    saveDialog: async () => null,
    setTitle: async (title) => void titles.push(title),
    destroyWindow: async () => void destroyed.push(1),
    onCloseRequested: (handler) => {
      close = handler;
      return () => (close = null);
    },
    onDragDrop: (handler) => {
      drop = handler;
      return () => (drop = null);
    },
    onFilesOpened: (handler) => {
      opened = handler;
      return () => (opened = null);
    },
    checkUpdate: async () => null,
    restart: async () => undefined,
    printPdf: async () => undefined,
  };
  return {
    shell,
    titles,
    destroyed,
    drop: (event: DragDropEvent) => drop!(event),
    filesOpened: () => opened!(),
    requestClose: () => close!(),
  };
}

export async function settle(rounds = 5): Promise<void> {
  for (let i = 0; i < rounds; i++) {
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
  }
}

export function button(root: ParentNode, text: string): HTMLButtonElement {
  const found = Array.from(root.querySelectorAll("button")).find((b) => b.textContent?.trim() === text);
  if (!found) throw new Error(`no button "${text}"`);
  return found;
}

export function tabNames(root: ParentNode): string[] {
  return Array.from(root.querySelectorAll(".tab-name")).map((el) => el.textContent ?? "");
}
