/// <reference types="node" />
// The English interface shows no Russian: every text the engine can send, and every line a session over the
// corpus shows in the status bar, the undo button, the tab title and the password form.

import { readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it, vi } from "vitest";
import { NativeEngine } from "../src/engine/native_engine";
import { PdfEngineError, engineErrorLine } from "../src/engine/errors";
import { fill, translator } from "../src/i18n/translator";
import { countsText, noteText, titleOf, undoTitle } from "../src/workspace/bar_texts";
import { redoWorkspace, revertWorkspace, undoWorkspace } from "../src/session/history_actions";
import { openPaths } from "../src/workspace/opening";
import { saveWorkspace } from "../src/workspace/save_workspace";
import * as S from "../src/session/session";
import { WorkspaceStore } from "../src/session/workspace_store";
import { fakeInvoke } from "./helpers";
import { freshStorage } from "./shell_fakes";

const en = translator("en");
const CYRILLIC = /[\u0400-\u04ff]/;
const repo = join(__dirname, "../../../..");

/** Folders of the repository that hold no shipped engine code. */
const SKIPPED = new Set(["node_modules", "vendor", "tests", ".git", "fallback", "bench"]);

function cppSources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return SKIPPED.has(name) || name.startsWith("build") ? [] : cppSources(path);
    return /\.(cpp|cc|h|hpp)$/.test(name) ? [path] : [];
  });
}

/** Every Cyrillic string literal of a C++ source outside comments; adjacent literals are one. */
export function russianLiterals(code: string): string[] {
  const bare = code.replace(/\/\*[\s\S]*?\*\//g, "").replace(/\/\/[^\n]*/g, "");
  const out: string[] = [];
  for (const run of bare.matchAll(/"(?:[^"\\\n]|\\.)*"(?:\s*"(?:[^"\\\n]|\\.)*")*/g)) {
    const text = [...run[0].matchAll(/"((?:[^"\\\n]|\\.)*)"/g)].map((m) => m[1]!.replace(/\\n/g, "\n").replace(/\\(.)/g, "$1")).join("");
    if (CYRILLIC.test(text)) out.push(text);
  }
  return out;
}

// Literals of the back end that never reach the page as a message: names (folders, fallback labels, the product
// line of the configuration), word forms and field values filled into other messages, plan keys, log lines and
// the dialog titles used only when the page names none (it always does).
const NOT_SHOWN = new Set([
  "{всего}",
  "да",
  "автор",
  "сделано",
  "сделалКогда",
  "картинки",
  "Картинка",
  "Шрифт",
  "Печать",
  "Quorvan для macOS и Windows",
  "из webview: документ ",
  ", в корне ",
  " элементов, ошибок ",
  "--- запуск приложения ---\n",
  'запрос не разобран: нужна одна строка JSON {"cmd": имя, "args": {…}}',
  "Сохранить",
  "Выбрать папку",
  "Открыть",
]);

describe("the engine's texts", () => {
  it("finds literals across lines and leaves comments out", () => {
    const code = 'f("первая " \n  "вторая"); // "в комментарии"\n/* "и тут" */ g("ascii", "{} страниц")';
    expect(russianLiterals(code)).toEqual(["первая вторая", "{} страниц"]);
  });

  it("each has its English, so a new one without it fails here", () => {
    const missing: string[] = [];
    for (const file of cppSources(repo)) {
      for (const text of russianLiterals(readFileSync(file, "utf8"))) {
        if (!NOT_SHOWN.has(text) && CYRILLIC.test(en(text))) missing.push(`${file.slice(repo.length + 1)}: ${text}`);
      }
    }
    expect(missing).toEqual([]);
  });

  it("reads an error line as a person would: the title by its code, the engine's words by their pattern", () => {
    const cases: Array<[string, string, string]> = [
      ["malformed", "файл повреждён или не является PDF: не найдена сигнатура %PDF- в начале файла", "The file is damaged or is not a PDF. no %PDF- signature at the start of the file"],
      ["io", "не удалось открыть файл: это не обычный файл", "Could not read the file. this is not a regular file"],
      ["password_required", "документ защищён паролем", "The document is protected by a password. Enter the password to open it."],
      ["pdfium", "ошибка PDFium: PDFium не смог разобрать структуру документа", "Error processing the document. PDFium could not read the document's structure"],
      ["unsupported", "формат этой картинки здесь не читается", "That cannot be done here. the format of this picture cannot be read here"],
    ];
    for (const [code, message, english] of cases) expect(en(engineErrorLine(new PdfEngineError(code, message))), code).toBe(english);
  });
});

interface CorpusFile {
  name: string;
  bytes: number;
  pages: number | null;
  password: string | null;
}

function corpus(): CorpusFile[] {
  const rows = readFileSync(join(repo, "tests/fixtures/corpus/MANIFEST.tsv"), "utf8").trim().split("\n").slice(1);
  return rows.map((row) => {
    const cells = row.split("\t");
    const pages = Number(cells[8]!.split("/")[0]);
    const user = /user=([^;]*)/.exec(cells[7] ?? "")?.[1];
    return { name: cells[0]!, bytes: Number(cells[4]), pages: Number.isInteger(pages) ? pages : null, password: user && user !== "(empty)" ? user : null };
  });
}

/** A back end that answers the corpus files as the manifest describes them; every write fails as a full disk. */
function corpusBackEnd(files: CorpusFile[]) {
  let id = 0;
  return fakeInvoke({
    open_document: ({ path, password }: { path: string; password: string | null }) => {
      const file = files.find((f) => path.endsWith(`/${f.name}`))!;
      if (file.password !== null && password !== file.password) throw { code: "password_required", message: "документ защищён паролем" };
      if (file.pages === null) throw { code: "malformed", message: "файл повреждён или не является PDF: PDFium не смог разобрать структуру документа" };
      const pages = Array.from({ length: Math.min(file.pages, 3) }, (_, index) => ({ index, widthPt: 595, heightPt: 842, rotationDeg: 0 }));
      return { docId: ++id, info: { label: file.name, byteLen: file.bytes, pageCount: pages.length, pages } };
    },
    close_document: () => true,
    apply_plan: () => {
      throw { code: "io", message: "не удалось открыть файл: No space left on device (os error 28)" };
    },
  });
}

describe("a session over the corpus in English", () => {
  freshStorage();

  it("shows no Russian in the status bar, the undo button, the tab title or the password form", async () => {
    const files = corpus();
    const back = corpusBackEnd(files);
    const engine = new NativeEngine(back.invoke);
    const shown: string[] = [];
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    for (const file of files) {
      const store = new WorkspaceStore();
      const look = () => {
        const { session, passwordPrompt } = store.state;
        shown.push(noteText(en, session.statusNote), session.errorText === null ? "" : en(session.errorText));
        shown.push(undoTitle(en, session.history.undoStack.at(-1)?.label ?? null), titleOf([...store.state.documents.values()].map((d) => d.label), session.dirty, "QuorvanPDF", en));
        if (session.plan.length > 0) shown.push(countsText(en, { session, hiddenSignatures: new Set() }));
        if (passwordPrompt) {
          const key = passwordPrompt.wrong ? "Пароль к «{name}» не подошёл. Попробуйте ещё раз" : "Документ «{name}» защищён паролем";
          shown.push(fill(en(key), { name: file.name }));
        }
      };
      // A wrong password first, then the right one; the second round cancels.
      const answers = [file.password && "wrong", file.password];
      store.subscribe(() => {
        if (!store.state.passwordPrompt || store.state.busy) return;
        const answer = answers.shift();
        queueMicrotask(() => (answer ? store.answerPassword(answer) : store.cancelPasswordPrompt()));
      });
      store.subscribe(look);
      await openPaths(store, engine, [`/corpus/${file.name}`, "/corpus/bad-header-then-eof.pdf"], "replace");
      look();
      for (const step of [
        (s: S.SessionState) => S.rotateCurrentPage(s, 90),
        S.deleteCurrentPage,
        (s: S.SessionState) => S.toggleCut(s, 1),
        (s: S.SessionState) => S.drawMarkup(s, "cover", 0, { x: 0.1, y: 0.1, width: 0.2, height: 0.2 }, [0, 0, 0]),
        (s: S.SessionState) => S.removeMarkup(s, 0),
      ]) {
        store.updateSession(step);
        look();
      }
      await undoWorkspace(store);
      await redoWorkspace(store);
      await saveWorkspace(store, engine, { pickSavePath: async () => "/full/out.pdf", pickSaveDir: async () => "/full" });
      look();
      await revertWorkspace(store);
      look();
      store.dispose();
    }
    const russian = shown.filter((line) => CYRILLIC.test(line));
    expect(russian).toEqual([]);
    // The walk saw the kinds of line it is meant to see.
    expect(shown.some((line) => /^Could not open “bad-header-then-eof\.pdf”/.test(line))).toBe(true);
    expect(shown.some((line) => /^Could not save “out\.pdf”: No space left on device/.test(line))).toBe(true);
    expect(shown.some((line) => /^Undo: page deleted/.test(line))).toBe(true);
    expect(shown.some((line) => /^Wrong password for/.test(line))).toBe(true);
  });
});
