// Everything the page keeps in the web view's local storage. A value that cannot be read, or is not one of
// the listed values, counts as the default; a write that fails is ignored.

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

let override: KeyValueStore | null | undefined;

/** Replaces the store (tests); undefined goes back to the web view's local storage. */
export function setStorageBackend(store: KeyValueStore | null | undefined): void {
  override = store;
}

function backend(): KeyValueStore | null {
  if (override !== undefined) return override;
  try {
    return (globalThis as { localStorage?: KeyValueStore }).localStorage ?? null;
  } catch {
    return null; // access itself may throw when storage is disabled
  }
}

export function readItem(key: string): string | null {
  try {
    return backend()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeItem(key: string, value: string): void {
  try {
    backend()?.setItem(key, value);
  } catch {
    // full or disabled storage: the setting lives until the page ends
  }
}

export function removeItem(key: string): void {
  try {
    backend()?.removeItem(key);
  } catch {
    // as writeItem
  }
}

export const KEYS = {
  lang: "quorvan.lang",
  theme: "quorvan.theme",
  density: "quorvan.density",
  remember: "quorvan.remember",
  recent: "quorvan.recent",
  place: "quorvan.place",
  sidebarMode: "quorvan.sidebarMode",
  sidebarShown: "quorvan.sidebarShown",
  pageLayout: "quorvan.pageLayout",
  sidebarWidth: "quorvan.sidebarWidth",
  seenVersion: "quorvan.seenVersion",
  updatingTo: "quorvan.updatingTo",
  autoUpdate: "quorvan.autoUpdate",
  autoInstall: "quorvan.autoInstall",
  dropAnswer: "quorvan.dropAnswer",
} as const;

function oneOf<T extends string>(key: string, values: readonly T[], fallback: T): T {
  const stored = readItem(key);
  return values.includes(stored as T) ? (stored as T) : fallback;
}

function oneOfOrNone<T extends string>(key: string, values: readonly T[]): T | null {
  const stored = readItem(key);
  return values.includes(stored as T) ? (stored as T) : null;
}

export type StoredLang = "ru" | "en";
export function readLang(): StoredLang | null {
  return oneOfOrNone(KEYS.lang, ["ru", "en"] as const);
}
export function writeLang(lang: StoredLang): void {
  writeItem(KEYS.lang, lang);
}

export type Theme = "dark" | "grey" | "light" | "system";
export const THEME_CODES: readonly Theme[] = ["dark", "grey", "light", "system"];
export function readTheme(): Theme {
  return oneOf(KEYS.theme, THEME_CODES, "grey");
}
export function writeTheme(theme: Theme): void {
  writeItem(KEYS.theme, theme);
}

export type Density = "small" | "medium";
export const DENSITY_CODES: readonly Density[] = ["small", "medium"];
export function readDensity(): Density {
  return oneOf(KEYS.density, DENSITY_CODES, "small");
}
export function writeDensity(density: Density): void {
  writeItem(KEYS.density, density);
}

export function readRemember(): boolean {
  return readItem(KEYS.remember) !== "нет";
}

export type SidebarMode = "thumbs" | "outline" | "notes" | "contact";
export function readSidebarMode(): SidebarMode {
  return oneOf(KEYS.sidebarMode, ["thumbs", "outline", "notes", "contact"] as const, "thumbs");
}
export function writeSidebarMode(mode: SidebarMode): void {
  writeItem(KEYS.sidebarMode, mode);
}

export function readSidebarShown(): boolean {
  return readItem(KEYS.sidebarShown) !== "no";
}
export function writeSidebarShown(shown: boolean): void {
  writeItem(KEYS.sidebarShown, shown ? "yes" : "no");
}

export type PageLayout = "continuous" | "single" | "two";
export function readPageLayout(): PageLayout {
  return oneOf(KEYS.pageLayout, ["continuous", "single", "two"] as const, "continuous");
}
export function writePageLayout(layout: PageLayout): void {
  writeItem(KEYS.pageLayout, layout);
}

export const SIDEBAR_WIDTH = { min: 56, max: 340, initial: 108 } as const;
export function readSidebarWidth(): number {
  const stored = readItem(KEYS.sidebarWidth);
  const value = stored === null || stored.trim() === "" ? Number.NaN : Number(stored);
  return Number.isFinite(value) && value >= SIDEBAR_WIDTH.min && value <= SIDEBAR_WIDTH.max
    ? value
    : SIDEBAR_WIDTH.initial;
}
export function writeSidebarWidth(width: number): void {
  if (!Number.isFinite(width)) return;
  const clamped = Math.min(SIDEBAR_WIDTH.max, Math.max(SIDEBAR_WIDTH.min, width));
  writeItem(KEYS.sidebarWidth, String(clamped));
}

export function readSeenVersion(): string | null {
  return readItem(KEYS.seenVersion);
}
export function writeSeenVersion(version: string): void {
  writeItem(KEYS.seenVersion, version);
}
export function readUpdatingTo(): string | null {
  return readItem(KEYS.updatingTo);
}
export function writeUpdatingTo(version: string): void {
  writeItem(KEYS.updatingTo, version);
}
export function clearUpdatingTo(): void {
  removeItem(KEYS.updatingTo);
}

export function readAutoUpdate(): boolean {
  return readItem(KEYS.autoUpdate) !== "off";
}
export function writeAutoUpdate(on: boolean): void {
  writeItem(KEYS.autoUpdate, on ? "on" : "off");
}
export function readAutoInstall(): boolean {
  return readItem(KEYS.autoInstall) === "on";
}

export type DropAnswer = "вместе" | "порознь";
export function readDropAnswer(): DropAnswer | null {
  return oneOfOrNone(KEYS.dropAnswer, ["вместе", "порознь"] as const);
}
export function writeDropAnswer(answer: DropAnswer): void {
  writeItem(KEYS.dropAnswer, answer);
}
