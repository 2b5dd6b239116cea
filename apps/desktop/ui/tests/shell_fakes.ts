import { act } from "preact/test-utils";
import type { DragDropEvent, QuorvanShell } from "../src/shell/services";

export function fakeShell() {
  const titles: string[] = [];
  let drop: ((event: DragDropEvent) => void) | null = null;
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
    checkUpdate: async () => null,
    restart: async () => undefined,
    printPdf: async () => undefined,
  };
  return {
    shell,
    titles,
    destroyed,
    drop: (event: DragDropEvent) => drop!(event),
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
