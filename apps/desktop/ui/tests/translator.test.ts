/// <reference types="node" />
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { englishTexts } from "../src/i18n/dictionary";
import { panelsEnglishTexts } from "../src/i18n/dictionary_panels";
import { LANGS, detectLang, fill, translator } from "../src/i18n/translator";
import keys from "./fixtures/dictionary_keys.json";

const placeholders = (text: string) => [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]).sort();

describe("dictionary", () => {
  it("holds exactly the interface's keys, in order, each once", () => {
    expect(englishTexts().map(([ru]) => ru)).toEqual(keys);
    expect(new Set(keys).size).toBe(keys.length);
    // the 475 texts of the interface, the two of the page menu's split and the 49 of opening, saving, amounts,
    // error titles, undo steps, the shell's questions and the batch dialog, those of the tools, the object
    // kinds of edit mode and the moves of placed marks
    expect(keys).toHaveLength(564);
  });

  it("has English for every key with the same placeholders and no Cyrillic", () => {
    for (const [ru, en] of [...englishTexts(), ...panelsEnglishTexts()]) {
      expect(en.trim(), ru).not.toBe("");
      expect(placeholders(en), ru).toEqual(placeholders(ru));
      expect(/[\u0400-\u04ff]/.test(en), `${ru} → ${en}`).toBe(false);
      // leading and trailing blanks are part of a key and stay in its English
      expect(en.startsWith(" "), ru).toBe(ru.startsWith(" "));
    }
  });

  it("reads the fixed entries as given", () => {
    const en = translator("en");
    const fixed: Array<[string, string]> = [
      ["Страница", "Fit page"],
      ["Страницы", "Pages"],
      ["Оставить", "Keep only"],
      ["Как в системе", "Match the system"],
      [" и больше", " and more"],
      ["Сохранить {files} файла", "Save {files} files"],
      ["В документе «{name}» есть правки. Сохранить их перед закрытием?", "The document “{name}” has changes. Save them before closing?"],
      ["Сделано: {who}. Щёлкните, чтобы открыть снова", "Done: {who}. Click to reopen"],
      ["стр. {n}", "p. {n}"],
    ];
    for (const [ru, english] of fixed) expect(en(ru)).toBe(english);
  });
});

describe("translator", () => {
  it("shows Russian as it is, and Russian for texts the dictionary lacks", () => {
    const ru = translator("ru");
    const en = translator("en");
    expect(ru("Страница")).toBe("Страница");
    expect(en("Такого текста нет")).toBe("Такого текста нет");
    for (const inherited of ["constructor", "toString", "__proto__", "hasOwnProperty"]) {
      expect(en(inherited)).toBe(inherited);
    }
  });

  it("translates first and fills afterwards", () => {
    const text = "Сохранено: {pages}, {size}, за {ms} мс";
    expect(fill(translator("en")(text), { pages: "3 pages", size: "1.5 MB", ms: 40 })).toBe("Saved: 3 pages, 1.5 MB, in 40 ms");
    expect(fill(text, { pages: "3 стр.", size: "2 МБ" })).toBe("Сохранено: 3 стр., 2 МБ, за {ms} мс");
    expect(fill("{a}{a} {b-c} {_x1}", { a: "<b>", _x1: 0 })).toBe("<b><b> {b-c} 0");
    expect(fill("{toString}", {})).toBe("{toString}");
  });

  it("lists the languages in order", () => {
    expect(LANGS).toEqual([
      { code: "ru", label: "Рус" },
      { code: "en", label: "Eng" },
    ]);
  });
});

describe("detectLang", () => {
  it("prefers the shell's system language over what the web view reports", () => {
    const cases: Array<[string, Parameters<typeof detectLang>[0], "ru" | "en"]> = [
      ["Russian system, web view says en-US", { systemLanguage: "ru_RU.UTF-8", languages: ["en-US"], language: "en-US" }, "ru"],
      ["English system", { systemLanguage: "en_GB.UTF-8", languages: ["ru"], language: "ru" }, "en"],
      ["no shell answer: the web view's first language", { systemLanguage: null, languages: ["RU-ru", "en"], language: "en" }, "ru"],
      ["no list: the web view's language", { systemLanguage: "", languages: [], language: "de-DE" }, "en"],
      ["C locale names nothing", { systemLanguage: "C.UTF-8", languages: ["ru-RU"] }, "ru"],
      ["nothing named at all", {}, "ru"],
    ];
    for (const [name, sources, lang] of cases) expect(detectLang(sources), name).toBe(lang);
  });
});

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? sources(path) : /\.tsx?$/.test(name) ? [path] : [];
  });
}

describe("texts of the components", () => {
  it("are dictionary keys wherever they pass through the translator", () => {
    const known = new Set([...keys, ...panelsEnglishTexts().map(([ru]) => ru)]);
    const missing: string[] = [];
    for (const file of sources(join(__dirname, "../src"))) {
      const code = readFileSync(file, "utf8");
      for (const match of code.matchAll(/\bt\(\s*("(?:[^"\\]|\\.)*")\s*\)/g)) {
        const text = JSON.parse(match[1]!) as string;
        if (!known.has(text)) missing.push(`${file}: ${text}`);
      }
    }
    expect(missing).toEqual([]);
  });
});

describe("the panels' own section", () => {
  it("adds only texts the main dictionary lacks, each once", () => {
    const main = new Set(keys);
    const own = panelsEnglishTexts().map(([ru]) => ru);
    expect(own.filter((ru) => main.has(ru))).toEqual([]);
    expect(new Set(own).size).toBe(own.length);
  });
});
