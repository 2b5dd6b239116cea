// Saved signature files, kept by the back end in the user's data folder. Rejections pass through unchanged.

import type { SavedSignatureItem } from "./types";
import { bytesFromWire, bytesToWire } from "./bytes";
import type { Invoke } from "./wire";
import { invoke as windowInvoke } from "./wire";

/** A key the back end accepts: lower-case letters, digits and dashes only. */
export function newSignatureKey(timeMs: number, random: number): string {
  return `sig-${Math.floor(timeMs).toString(36)}-${Math.floor(random * 16777215).toString(36)}`;
}

export interface SignatureStoreClock {
  now(): number;
  random(): number;
}

const systemClock: SignatureStoreClock = { now: () => Date.now(), random: () => Math.random() };

export class SignatureFileStore {
  readonly #invoke: Invoke;
  readonly #clock: SignatureStoreClock;

  constructor(invoke: Invoke = windowInvoke, clock: SignatureStoreClock = systemClock) {
    this.#invoke = invoke;
    this.#clock = clock;
  }

  async list(): Promise<SavedSignatureItem[]> {
    const answer = (await this.#invoke("list_saved_signatures")) as Array<{
      key: string;
      name: string;
      bytes: unknown;
      addedAt: number;
    }>;
    return answer.map((item) => ({
      key: item.key,
      name: item.name,
      bytes: bytesFromWire(item.bytes),
      addedAt: item.addedAt,
    }));
  }

  async save(name: string, bytes: Uint8Array): Promise<SavedSignatureItem> {
    const addedAt = this.#clock.now();
    const key = newSignatureKey(addedAt, this.#clock.random());
    await this.#invoke("save_signature_file", { key, name, bytes: bytesToWire(bytes), addedAt });
    return { key, name, bytes, addedAt };
  }

  async remove(key: string): Promise<void> {
    await this.#invoke("delete_signature_file", { key });
  }
}
