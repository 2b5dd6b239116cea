import type { KeyValueStore } from "../src/foundation/storage";
import type { Invoke } from "../src/engine/wire";
import type { SnapshotRoad } from "../src/saving/snapshot";

export class MemoryStore implements KeyValueStore {
  readonly items = new Map<string, string>();
  getItem(key: string) {
    return this.items.has(key) ? this.items.get(key)! : null;
  }
  setItem(key: string, value: string) {
    this.items.set(key, value);
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
}

/** A store whose every call throws, as a disabled local storage does. */
export const brokenStore: KeyValueStore = {
  getItem() {
    throw new Error("denied");
  },
  setItem() {
    throw new Error("denied");
  },
  removeItem() {
    throw new Error("denied");
  },
};

export interface RecordedCall {
  command: string;
  args: Record<string, unknown> | undefined;
}

/** An invoke that records its calls and answers from a table of handlers. */
export function fakeInvoke(handlers: Record<string, (args: any) => unknown> = {}) {
  const calls: RecordedCall[] = [];
  const invoke: Invoke = async (command, args) => {
    calls.push({ command, args });
    const handler = handlers[command];
    if (!handler) throw `Command ${command} not found`;
    return handler(args);
  };
  return { invoke, calls };
}

export function bitmapAnswer(width: number, height: number): ArrayBuffer {
  const buffer = new ArrayBuffer(8 + width * height * 4);
  const view = new DataView(buffer);
  view.setUint32(0, width, true);
  view.setUint32(4, height, true);
  new Uint8Array(buffer, 8).fill(7);
  return buffer;
}

export const FIVE_PAGES = {
  docId: 3,
  info: {
    label: "report.pdf",
    byteLen: 1234,
    pageCount: 5,
    pages: Array.from({ length: 5 }, (_, index) => ({ index, widthPt: 595, heightPt: 842, rotationDeg: 0 })),
  },
};

/** The document commands of a back end whose every file opens as `pageCount` A4 pages labelled by its file name. */
export function documentCommands(nextId: () => number, pageCount = 1): Record<string, (args: any) => unknown> {
  const pages = Array.from({ length: pageCount }, (_, index) => ({ index, widthPt: 595, heightPt: 842, rotationDeg: 0 }));
  return {
    open_document: ({ path }: { path: string }) => ({
      docId: nextId(),
      info: { label: path.split("/").pop()!, byteLen: 2048, pageCount, pages },
    }),
    close_document: () => true,
    form_fields: () => [],
    document_signatures: () => [],
    document_comments: () => [],
    document_outline: () => [],
    page_text: () => [],
    page_links: () => [],
    render_page: ({ width }: { width: number }) => bitmapAnswer(width, Math.round((width * 842) / 595)),
    render_region: ({ width, height }: { width: number; height: number }) => bitmapAnswer(width, height),
  };
}

/** A snapshot road that records the encoded sizes and the downloads; `refuseClipboard` makes the clipboard fail. */
export function fakeSnapshotRoad() {
  const encoded: Array<[number, number]> = [];
  const downloads: string[] = [];
  let clipboard = true;
  const road: SnapshotRoad = {
    encode: async (b: { width: number; height: number }) => (encoded.push([b.width, b.height]), new Blob(["png"])),
    toClipboard: async () => {
      if (!clipboard) throw new Error("refused");
    },
    download: (_: Blob, name: string) => void downloads.push(name),
  };
  return { road, encoded, downloads, refuseClipboard: () => void (clipboard = false) };
}
