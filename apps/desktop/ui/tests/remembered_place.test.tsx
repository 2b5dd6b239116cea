// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import type { DocumentInfo } from "../src/engine/types";
import { placeOf } from "../src/foundation/recent";
import { KEYS, setStorageBackend } from "../src/foundation/storage";
import type { WorkspaceState, WorkspaceStore } from "../src/session/workspace_store";
import { PLACE_REST_MS, useRememberedPlace } from "../src/workspace/use_remembered_place";
import { MemoryStore } from "./helpers";
import { freshRoot } from "./shell_fakes";

/** Counts the writes of the remembered places. */
class CountingStore extends MemoryStore {
  placeWrites = 0;
  override setItem(key: string, value: string) {
    if (key === KEYS.place) this.placeWrites++;
    super.setItem(key, value);
  }
}

const info: DocumentInfo = { label: "a.pdf", byteLen: 7, pageCount: 20, pages: [] };
const PLACE = "a.pdf:7";

// Only what the hook reads of the store and the state.
const store = {
  scrollMemo: { current: 0 },
  session: { plan: new Array(20) },
  state: { startPage: null },
  update: () => undefined,
  setStatus: () => undefined,
} as unknown as WorkspaceStore;

function Probe({ current }: { current: number }) {
  useRememberedPlace(store, { documents: new Map([[1, info]]), session: { current } } as unknown as WorkspaceState);
  return null;
}

let root: HTMLElement;
let storage: CountingStore;
freshRoot((el) => (root = el));
beforeEach(() => {
  storage = new CountingStore();
  setStorageBackend(storage);
});
afterEach(() => setStorageBackend(undefined));

const wait = (ms: number) => act(() => new Promise<void>((resolve) => setTimeout(resolve, ms)));

describe("the remembered page", () => {
  it("is written once the turns rest, and at once when the document or the page goes", async () => {
    const cases: Array<[string, () => Promise<unknown>]> = [
      ["the turns rest", () => wait(PLACE_REST_MS + 100)],
      ["the document closes", () => act(() => render(null, root))],
      ["the page hides", () => act(() => void window.dispatchEvent(new Event("pagehide")))],
    ];
    for (const [name, end] of cases) {
      storage = new CountingStore();
      setStorageBackend(storage);
      for (const current of [1, 2, 3, 4]) await act(() => render(<Probe current={current} />, root));
      expect(storage.placeWrites, `${name}: nothing while turning`).toBe(0);
      await end();
      expect([storage.placeWrites, placeOf(PLACE)], name).toEqual([1, 4]);
      // Nothing more is written for the same page.
      await wait(PLACE_REST_MS + 100);
      await act(() => render(null, root));
      expect(storage.placeWrites, `${name}: once`).toBe(1);
    }
  });
});
