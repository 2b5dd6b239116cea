// Recent documents and the page each was left at.

import { KEYS, readItem, readRemember, writeItem } from "./storage";

export interface RecentEntry {
  label: string;
  byteLen: number;
  path?: string;
  at?: number;
}

export const RECENT_LIMIT = 8;

export function readRecent(): RecentEntry[] {
  const parsed = parseJson(readItem(KEYS.recent));
  if (!Array.isArray(parsed)) return [];
  return parsed.filter(
    (item): item is RecentEntry =>
      item !== null &&
      typeof item === "object" &&
      !Array.isArray(item) &&
      typeof item.label === "string" &&
      typeof item.byteLen === "number",
  );
}

/** An entry's identity: its path, or without one its label, a colon and its length. */
export function recentIdentity(entry: RecentEntry): string {
  return typeof entry.path === "string" && entry.path !== "" ? entry.path : placeKey(entry);
}

/** Where the page an entry was left at is kept: always its label, a colon and its length. */
export function placeKey(entry: { label: string; byteLen: number }): string {
  return `${entry.label}:${entry.byteLen}`;
}

export function recordRecent(entry: RecentEntry, now: number = Date.now()): void {
  if (!readRemember()) return;
  const identity = recentIdentity(entry);
  const list = [{ ...entry, at: now }, ...readRecent().filter((item) => recentIdentity(item) !== identity)];
  writeItem(KEYS.recent, JSON.stringify(list.slice(0, RECENT_LIMIT)));
}

export function forgetRecent(identity: string): void {
  const list = readRecent();
  const kept = list.filter((item) => recentIdentity(item) !== identity);
  if (kept.length !== list.length) writeItem(KEYS.recent, JSON.stringify(kept));
}

function readPlaces(): Record<string, unknown> {
  const parsed = parseJson(readItem(KEYS.place));
  return parsed !== null && typeof parsed === "object" && !Array.isArray(parsed)
    ? (parsed as Record<string, unknown>)
    : {};
}

export function rememberPlace(key: string, page: number): void {
  if (!readRemember()) return;
  const live = new Set(readRecent().map(placeKey));
  live.add(key);
  const places: Record<string, unknown> = {};
  for (const [name, value] of Object.entries(readPlaces())) {
    if (live.has(name)) places[name] = value;
  }
  places[key] = page;
  writeItem(KEYS.place, JSON.stringify(places));
}

export function placeOf(key: string): number | null {
  const places = readPlaces();
  if (!Object.prototype.hasOwnProperty.call(places, key)) return null;
  const page = places[key];
  return typeof page === "number" && Number.isFinite(page) && page >= 0 ? page : null;
}

export function setRemember(on: boolean): void {
  writeItem(KEYS.remember, on ? "да" : "нет");
  if (!on) {
    writeItem(KEYS.recent, "[]");
    writeItem(KEYS.place, "{}");
  }
}

/** The folder a file lies in: the second-to-last part of the path, or empty. */
export function folderLabel(path: string): string {
  const parts = path.split(/[\\/]+/).filter((part) => part !== "");
  return parts.length >= 2 ? parts[parts.length - 2]! : "";
}

function parseJson(text: string | null): unknown {
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}
