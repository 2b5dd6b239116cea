import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  KEYS,
  readAutoInstall,
  readAutoUpdate,
  readDensity,
  readDropAnswer,
  readLang,
  readPageLayout,
  readRemember,
  readSidebarMode,
  readSidebarShown,
  readSidebarWidth,
  readTheme,
  setStorageBackend,
  writeSidebarWidth,
  writeTheme,
} from "../src/foundation/storage";
import {
  folderLabel,
  forgetRecent,
  placeKey,
  placeOf,
  readRecent,
  recordRecent,
  rememberPlace,
  setRemember,
} from "../src/foundation/recent";
import { dateLabel } from "../src/i18n/date_label";
import { startLang } from "../src/i18n/lang_store";
import { MemoryStore, brokenStore } from "./helpers";

let store: MemoryStore;
beforeEach(() => {
  store = new MemoryStore();
  setStorageBackend(store);
});
afterEach(() => setStorageBackend(undefined));

describe("settings", () => {
  it("reads listed values and falls back to the default for anything else", () => {
    const cases: Array<[string, string | null, () => unknown, unknown]> = [
      [KEYS.theme, "dark", readTheme, "dark"],
      [KEYS.theme, "blue", readTheme, "grey"],
      [KEYS.theme, null, readTheme, "grey"],
      [KEYS.density, "medium", readDensity, "medium"],
      [KEYS.density, "large", readDensity, "small"],
      [KEYS.lang, "en", readLang, "en"],
      [KEYS.lang, "de", readLang, null],
      [KEYS.remember, "нет", readRemember, false],
      [KEYS.remember, "no", readRemember, true],
      [KEYS.sidebarMode, "outline", readSidebarMode, "outline"],
      [KEYS.sidebarMode, "x", readSidebarMode, "thumbs"],
      [KEYS.sidebarShown, "no", readSidebarShown, false],
      [KEYS.sidebarShown, "false", readSidebarShown, true],
      [KEYS.pageLayout, "two", readPageLayout, "two"],
      [KEYS.pageLayout, "", readPageLayout, "continuous"],
      [KEYS.sidebarWidth, "200", readSidebarWidth, 200],
      [KEYS.sidebarWidth, "56", readSidebarWidth, 56],
      [KEYS.sidebarWidth, "341", readSidebarWidth, 108],
      [KEYS.sidebarWidth, "wide", readSidebarWidth, 108],
      [KEYS.sidebarWidth, "", readSidebarWidth, 108],
      [KEYS.autoUpdate, "off", readAutoUpdate, false],
      [KEYS.autoUpdate, "no", readAutoUpdate, true],
      [KEYS.autoInstall, "on", readAutoInstall, true],
      [KEYS.autoInstall, "yes", readAutoInstall, false],
      [KEYS.dropAnswer, "порознь", readDropAnswer, "порознь"],
      [KEYS.dropAnswer, "apart", readDropAnswer, null],
    ];
    for (const [key, stored, read, expected] of cases) {
      store.items.clear();
      if (stored !== null) store.setItem(key, stored);
      expect(read(), `${key} = ${stored}`).toEqual(expected);
    }
  });

  it("clamps a dragged sidebar width into 56..340", () => {
    writeSidebarWidth(10);
    expect(store.getItem(KEYS.sidebarWidth)).toBe("56");
    writeSidebarWidth(1000);
    expect(readSidebarWidth()).toBe(340);
  });

  it("uses the stored language, and detection only when none is stored or it is unknown", () => {
    store.setItem(KEYS.lang, "en");
    expect(startLang()).toBe("en");
    store.setItem(KEYS.lang, "fr");
    const holder = globalThis as { quorvanShell?: unknown };
    holder.quorvanShell = { systemLanguage: () => "ru_RU.UTF-8" };
    try {
      expect(startLang()).toBe("ru");
      holder.quorvanShell = { systemLanguage: () => "en_US.UTF-8" };
      expect(startLang()).toBe("en");
    } finally {
      delete holder.quorvanShell;
    }
  });

  it("survives a storage that throws on every call", () => {
    setStorageBackend(brokenStore);
    expect(readTheme()).toBe("grey");
    expect(readRecent()).toEqual([]);
    expect(() => writeTheme("dark")).not.toThrow();
    expect(() => recordRecent({ label: "a", byteLen: 1 })).not.toThrow();
    expect(() => setRemember(false)).not.toThrow();
  });
});

describe("recent documents", () => {
  const entry = (n: number) => ({ label: `doc${n}.pdf`, byteLen: n, path: `/home/u/doc${n}.pdf` });

  it("keeps eight, newest first, and moves a document recorded again to the front", () => {
    for (let n = 1; n <= 9; n++) recordRecent(entry(n), 1000 + n);
    let list = readRecent();
    expect(list.map((e) => e.label)).toEqual([9, 8, 7, 6, 5, 4, 3, 2].map((n) => `doc${n}.pdf`));
    expect(list[0]!.at).toBe(1009);
    recordRecent(entry(5), 2000);
    list = readRecent();
    expect(list.map((e) => e.byteLen)).toEqual([5, 9, 8, 7, 6, 4, 3, 2]);
    expect(list.filter((e) => e.byteLen === 5)).toHaveLength(1);
  });

  it("tells entries apart by path, or by label and length without one", () => {
    recordRecent({ label: "a.pdf", byteLen: 1, path: "/x/a.pdf" }, 1);
    recordRecent({ label: "a.pdf", byteLen: 1, path: "/y/a.pdf" }, 2);
    recordRecent({ label: "b.pdf", byteLen: 2 }, 3);
    recordRecent({ label: "b.pdf", byteLen: 2 }, 4);
    expect(readRecent().map((e) => e.path ?? e.label)).toEqual(["b.pdf", "/y/a.pdf", "/x/a.pdf"]);
    forgetRecent("/y/a.pdf");
    forgetRecent("b.pdf:2");
    expect(readRecent().map((e) => e.path)).toEqual(["/x/a.pdf"]);
  });

  it("reads leniently: only objects with a text label and a number length", () => {
    const cases: Array<[string, number]> = [
      ["not json", 0],
      ['{"label":"a","byteLen":1}', 0],
      ['[{"label":"a","byteLen":1},{"label":2,"byteLen":1},{"label":"b"},null,"x",[1],{"label":"c","byteLen":3}]', 2],
    ];
    for (const [text, count] of cases) {
      store.setItem(KEYS.recent, text);
      expect(readRecent(), text).toHaveLength(count);
    }
  });

  it("records nothing while remembering is off; switching it off empties both lists at once", () => {
    recordRecent(entry(1), 1);
    rememberPlace(placeKey(entry(1)), 4);
    setRemember(false);
    expect([store.getItem(KEYS.recent), store.getItem(KEYS.place), store.getItem(KEYS.remember)]).toEqual(["[]", "{}", "нет"]);
    recordRecent(entry(2), 2);
    rememberPlace("doc2.pdf:2", 1);
    expect(readRecent()).toEqual([]);
    expect(placeOf("doc2.pdf:2")).toBeNull();
    setRemember(true);
    expect(readRecent()).toEqual([]);
    recordRecent(entry(3), 3);
    expect(readRecent()).toHaveLength(1);
  });

  it("keeps places only for recent documents and the one just stored", () => {
    recordRecent(entry(1), 1);
    store.setItem(KEYS.place, JSON.stringify({ "doc1.pdf:1": 3, "old.pdf:9": 2, "bad.pdf:1": -1 }));
    rememberPlace("other.pdf:5", 7);
    expect(JSON.parse(store.getItem(KEYS.place)!)).toEqual({ "doc1.pdf:1": 3, "other.pdf:5": 7 });
    expect(placeOf("doc1.pdf:1")).toBe(3);
    expect(placeOf("other.pdf:5")).toBe(7);
    expect(placeOf("missing")).toBeNull();
    store.setItem(KEYS.place, JSON.stringify({ a: -1, b: "3", c: 0 }));
    expect([placeOf("a"), placeOf("b"), placeOf("c"), placeOf("constructor")]).toEqual([null, null, 0, null]);
  });
});

describe("labels of the recent list", () => {
  it("names the folder a file lies in", () => {
    const cases: Array<[string, string]> = [
      ["C:\\Docs\\report.pdf", "Docs"],
      ["/home/anna//Документы/отчёт.pdf", "Документы"],
      ["report.pdf", ""],
      ["/report.pdf", ""],
      ["", ""],
    ];
    for (const [path, folder] of cases) expect(folderLabel(path), path).toBe(folder);
  });

  it("says today, yesterday, or the date with the year only when it differs", () => {
    const now = new Date(2024, 5, 15, 10, 0).getTime();
    expect(dateLabel(new Date(2024, 5, 15, 0, 5).getTime(), "ru", now)).toBe("сегодня");
    expect(dateLabel(new Date(2024, 5, 16, 9, 0).getTime(), "en", now)).toBe("today");
    expect(dateLabel(new Date(2024, 5, 14, 23, 59).getTime(), "ru", now)).toBe("вчера");
    expect(dateLabel(new Date(2024, 5, 14, 0, 1).getTime(), "en", now)).toBe("yesterday");
    const sameYear = dateLabel(new Date(2024, 2, 3).getTime(), "en", now);
    expect(sameYear).toContain("Mar");
    expect(sameYear).not.toContain("2024");
    expect(dateLabel(new Date(2023, 11, 31).getTime(), "ru", now)).toContain("2023");
    expect(dateLabel(new Date(2023, 11, 31).getTime(), "en", now)).toMatch(/Dec 31, 2023/);
  });
});
