// The document tabs as data: which tabs exist, which is current, and how files and closes change them.

import { PRODUCT } from "../foundation/product";

export interface TabEntry {
  id: number;
  /** The files the tab was opened with, or null. */
  paths: string[] | null;
  /** The title its workspace reported last. */
  title: string;
  /** Opened with several files to become one document. */
  склейка: boolean;
  /** Opened for a new blank document. */
  blank: boolean;
}

export interface TabsState {
  entries: TabEntry[];
  currentId: number;
  counter: number;
}

export function initialTabs(): TabsState {
  return { entries: [emptyEntry(1)], currentId: 1, counter: 1 };
}

function emptyEntry(id: number): TabEntry {
  return { id, paths: null, title: "", склейка: false, blank: false };
}

/**
 * The document label in a workspace title ("• " when unsaved, the label, " — ", the product): the text
 * before the last " — " after which no further "—" follows, trimmed, without a leading "•".
 */
export function labelFromTitle(title: string): string | null {
  const match = /^([\s\S]*) — [^—]*$/.exec(title);
  if (!match) return null;
  const label = match[1]!.trim().replace(/^•\s*/, "").trim();
  return label === "" ? null : label;
}

/** The title a workspace reports: "• " when unsaved, the label, " — " and the product; the product alone without a document. */
export function workspaceTitle(label: string | null, dirty: boolean): string {
  if (label === null) return PRODUCT;
  return `${dirty ? "• " : ""}${label} — ${PRODUCT}`;
}

/** A tab that still shows the empty start screen: no files, not blank, and no document opened since. */
export function showsEmptyStart(entry: TabEntry): boolean {
  return entry.paths === null && !entry.blank && labelFromTitle(entry.title) === null;
}

export type NewTab = Pick<TabEntry, "paths" | "склейка" | "blank">;

export function tabsForPaths(paths: string[], together: boolean): NewTab[] {
  if (paths.length === 0) return [];
  if (together) return [{ paths: [...paths], склейка: true, blank: false }];
  return paths.map((path) => ({ paths: [path], склейка: false, blank: false }));
}

/** Empty start tabs give way; the new tabs go after the remaining ones and the first becomes current. */
export function placeNewTabs(state: TabsState, tabs: NewTab[]): TabsState {
  if (tabs.length === 0) return state;
  let counter = state.counter;
  const made = tabs.map((tab) => ({ ...emptyEntry(++counter), ...tab }));
  const kept = state.entries.filter((entry) => !showsEmptyStart(entry));
  return { entries: [...kept, ...made], currentId: made[0]!.id, counter };
}

export function addEmptyTab(state: TabsState): TabsState {
  const id = state.counter + 1;
  return { entries: [...state.entries, emptyEntry(id)], currentId: id, counter: id };
}

export function selectTab(state: TabsState, id: number): TabsState {
  return state.entries.some((entry) => entry.id === id) && state.currentId !== id ? { ...state, currentId: id } : state;
}

export function setTabTitle(state: TabsState, id: number, title: string): TabsState {
  const at = state.entries.findIndex((entry) => entry.id === id);
  if (at < 0 || state.entries[at]!.title === title) return state;
  const entries = state.entries.slice();
  entries[at] = { ...entries[at]!, title };
  return { ...state, entries };
}

/** Removes a tab. The list is never empty; a closed current tab hands over to the one now at its place. */
export function removeTab(state: TabsState, id: number): TabsState {
  const at = state.entries.findIndex((entry) => entry.id === id);
  if (at < 0) return state;
  const entries = state.entries.filter((entry) => entry.id !== id);
  if (entries.length === 0) {
    const fresh = state.counter + 1;
    return { entries: [emptyEntry(fresh)], currentId: fresh, counter: fresh };
  }
  if (state.currentId !== id) return { ...state, entries };
  return { ...state, entries, currentId: entries[Math.min(at, entries.length - 1)]!.id };
}

export type CloseAnswer = "save" | "discard" | "cancel";

export interface CloseFlow {
  isDirty(id: number): boolean;
  /** Makes the tab current and asks about its unsaved work. */
  ask(id: number): Promise<CloseAnswer>;
  /** The tab's save function; null when it has none. Answers whether the save succeeded. */
  saver(id: number): (() => Promise<boolean>) | null;
}

/** Asks about one tab's unsaved work; true when it may go. */
export async function mayClose(id: number, flow: CloseFlow): Promise<boolean> {
  if (!flow.isDirty(id)) return true;
  const answer = await flow.ask(id);
  if (answer === "cancel") return false;
  if (answer === "save") {
    const save = flow.saver(id);
    if (!save) return false;
    try {
      return await save();
    } catch {
      return false;
    }
  }
  return true;
}

/** The guard over all tabs: one question at a time, in the order the tabs were marked unsaved. */
export async function guardAll(markedOrder: readonly number[], flow: CloseFlow): Promise<boolean> {
  for (const id of markedOrder) {
    if (!flow.isDirty(id)) continue;
    if (!(await mayClose(id, flow))) return false;
  }
  return true;
}
