// The tab's dialogs over the page in Chromium against the real back end: a press beside a dialog closes it and
// also does what it pressed, as does the first press after the dialog's own close button; each dialog holds the
// keyboard while open, and Escape closes it and does nothing else. The question about several files the same.

import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { App } from "./harness";
import { openApp } from "./harness";
import { startBrowserTests, textOf, until, waitStatus } from "./steps";

let app: App | null = null;

startBrowserTests({ beforeAll, afterAll, afterEach });

const WORDS = {
  ru: {
    open: "Выбрать файлы",
    watermark: "Водяной знак",
    batch: "Пакетно",
    reader: "Просмотр",
    pages: "Страницы",
    numbering: "Нумерация",
    crop: "Обрезка",
    properties: "Свойства документа",
    settings: "Настройки",
    merge: "Объединить в один",
    apart: "Открыть по отдельности",
    remember: "Больше не спрашивать",
    newTab: "Новая вкладка",
  },
  en: {
    open: "Choose files",
    watermark: "Watermark",
    batch: "Batch",
    reader: "View",
    pages: "Pages",
    numbering: "Numbering",
    crop: "Crop",
    properties: "Document properties",
    settings: "Settings",
    merge: "Merge into one",
    apart: "Open separately",
    remember: "Don't ask again",
    newTab: "New tab",
  },
} as const;
type Words = (typeof WORDS)[keyof typeof WORDS];

const modeButton = (page: Page, text: string) => page.locator(".modes button", { hasText: text });
const currentMode = async (page: Page) => (await page.locator(".modes button[aria-selected='true']").textContent())?.trim();

// Each dialog: how it opens, in which mode, its close button, and the control it gives the focus back to.
const DIALOGS = [
  {
    name: "numbering",
    mode: "pages",
    box: ".settings.numbering",
    show: (page: Page, w: Words) => page.locator(".toolbar button", { hasText: w.numbering }).click(),
    closeButton: ".settings-close",
    opener: (w: Words) => w.numbering,
  },
  {
    name: "crop",
    mode: "pages",
    box: ".settings.crop",
    show: (page: Page, w: Words) => page.locator(".toolbar button", { hasText: w.crop }).click(),
    closeButton: ".settings-close",
    opener: (w: Words) => w.crop,
  },
  {
    name: "settings",
    mode: "pages",
    box: ".settings[role='dialog']:not(.properties):not(.shortcuts)",
    show: (page: Page, w: Words) => page.locator(`.tab-panel:not([hidden]) header button[aria-label="${w.settings}"]`).click(),
    closeButton: ".settings-buttons button",
    opener: (w: Words) => w.settings,
  },
  {
    name: "shortcuts",
    mode: "pages",
    box: ".settings.shortcuts",
    show: (page: Page) => page.keyboard.press("F1"),
    closeButton: ".settings-buttons button",
    opener: null,
  },
  {
    name: "properties",
    mode: "reader",
    box: ".settings.properties",
    show: async (page: Page, w: Words) => {
      await page.locator(".page-cell[data-page='1'] .page-paper").click({ button: "right", position: { x: 40, y: 40 } });
      await page.locator(".popup-menu .popup-item", { hasText: w.properties }).click();
    },
    closeButton: ".settings-buttons button",
    // the menu item it was opened from is gone
    opener: null,
  },
] as const;

// Dialogs whose veil takes a press beside them for itself: they hold the keyboard as the others do.
const VEILED = [
  {
    name: "watermark",
    mode: "pages",
    box: ".settings.watermark",
    show: (page: Page, w: Words) => page.locator(".toolbar button", { hasText: w.watermark }).click(),
    opener: (w: Words) => w.watermark,
  },
  {
    name: "batch",
    mode: "pages",
    box: ".batch",
    show: (page: Page, w: Words) => page.locator(".toolbar button", { hasText: w.batch }).click(),
    opener: (w: Words) => w.batch,
  },
] as const;

/** Whether the focus is inside the element `selector` finds; with `text`, on a control that reads so. */
const focusIn = (page: Page, selector: string, text?: string) =>
  page.evaluate(
    ([selector, text]) => {
      const at = document.activeElement;
      const box = document.querySelector(selector);
      if (!box || !at || !box.contains(at)) return false;
      return text === undefined || (at.textContent ?? "").trim() === text || at.getAttribute("aria-label") === text;
    },
    [selector, text] as const,
  );

/** Presses Tab (or Shift+Tab) `times` times; answers false at the first press that took the focus out of `selector`. */
async function tabsStayIn(page: Page, selector: string, times: number, key = "Tab"): Promise<boolean> {
  for (let i = 0; i < times; i++) {
    await page.keyboard.press(key);
    if (!(await focusIn(page, selector))) return false;
  }
  return true;
}

// The thirty-page file opened from the start page in the language's interface.
async function openThirtyPages(lang: keyof typeof WORDS): Promise<Page> {
  app = await openApp({ lang });
  const { page } = app;
  app.shell.openAnswers.push([app.fixture("outline-page-labels-30p.pdf")]);
  await page.locator(".start button", { hasText: WORDS[lang].open }).click();
  await waitStatus(page, /^outline-page-labels-30p\.pdf: /);
  return page;
}

describe("a dialog over the page", () => {
  it.each((["ru", "en"] as const).flatMap((lang) => DIALOGS.map((dialog) => ({ lang, ...dialog }))))(
    "lets the press that closes it, and the first press after its close button, act on the page ($lang, $name)",
    async ({ lang, mode, box, show, closeButton }) => {
      const w = WORDS[lang];
      const page = await openThirtyPages(lang);
      // the dialog's own mode, and the other one a mode button switches to
      const [own, other] = mode === "pages" ? [w.pages, w.reader] : [w.reader, w.pages];
      const toMode = async (text: string) => {
        await modeButton(page, text).click();
        await until(`the mode ${text}`, async () => (await currentMode(page)) === text);
      };
      if (mode === "pages") await toMode(own);
      const dialog = page.locator(box);

      // closed by its button: the next press on a mode button switches the mode
      await show(page, w);
      await dialog.waitFor();
      await dialog.locator(closeButton).click();
      await until("the dialog closed", async () => (await dialog.count()) === 0);
      await modeButton(page, other).click();
      await until(`the first press after the close: ${other}`, async () => (await currentMode(page)) === other);
      await toMode(own);

      // a press beside the dialog, on a mode button under its veil: the dialog goes and the mode changes at once
      await show(page, w);
      await dialog.waitFor();
      const target = (await modeButton(page, other).boundingBox())!;
      await page.mouse.click(target.x + target.width / 2, target.y + target.height / 2);
      await until("the dialog closed by the press beside it", async () => (await dialog.count()) === 0);
      await until(`the press beside the dialog switched to ${other}`, async () => (await currentMode(page)) === other, 3_000);

      // a press inside the dialog keeps it open
      await toMode(own);
      await show(page, w);
      await dialog.waitFor();
      await dialog.locator("h2").click();
      expect(await dialog.count()).toBe(1);
      expect(await currentMode(page)).toBe(own);
    },
  );
});

describe("a dialog's hold on the keyboard", () => {
  it.each((["ru", "en"] as const).flatMap((lang) => [...DIALOGS, ...VEILED].map((dialog) => ({ lang, ...dialog }))))(
    "keeps Tab inside, closes at Escape without acting on the page, and gives the focus back ($lang, $name)",
    async ({ lang, mode, box, show, opener }) => {
      const w = WORDS[lang];
      const page = await openThirtyPages(lang);
      const own = mode === "pages" ? w.pages : w.reader;
      if (mode === "pages") {
        await modeButton(page, own).click();
        await until(`the mode ${own}`, async () => (await currentMode(page)) === own);
      }
      const dialog = page.locator(box);
      await show(page, w);
      await dialog.waitFor();
      await until("the focus in the dialog as it opens", () => focusIn(page, box));
      // round its controls more than once, both ways: never behind it
      expect(await tabsStayIn(page, box, 25)).toBe(true);
      expect(await tabsStayIn(page, box, 25, "Shift+Tab")).toBe(true);
      // a press on its margin leaves the focus nowhere: Tab comes back into it
      await dialog.click({ position: { x: 4, y: 4 } });
      expect(await tabsStayIn(page, box, 1)).toBe(true);

      await page.keyboard.press("Escape");
      await until("the dialog closed by Escape", async () => (await dialog.count()) === 0);
      expect(await currentMode(page)).toBe(own);
      if (opener) expect(await focusIn(page, ".tab-panel:not([hidden])", opener(w))).toBe(true);
      // the next Escape is the page's own again: in the page grid it goes back to the view
      await page.keyboard.press("Escape");
      await until(`the second Escape in ${own}`, async () => (await currentMode(page)) === w.reader);
    },
  );

  it.each(["ru", "en"] as const)(
    "holds the keyboard in the question about files from the command line and from a drop; Escape cancels it (%s)",
    async (lang) => {
      const w = WORDS[lang];
      app = await openApp({ lang, commandLine: ["text-latex-4pages.pdf", "outline-page-labels-30p.pdf"] });
      const { page } = app;
      const box = ".drop-dialog";
      const dialog = page.locator(box);
      const opened = () => app!.requests.filter((r) => r.command === "open_document").length;
      const tabs = () => page.locator(".tab-strip .tab-name").allTextContents();

      // from the command line: the merge is focused, Tab goes round its three controls and never behind
      await dialog.waitFor();
      await until("the merge focused as the question opens", () => focusIn(page, box, w.merge));
      await page.keyboard.press("Tab");
      expect(await focusIn(page, box, w.apart)).toBe(true);
      await page.keyboard.press("Tab");
      expect(await focusIn(page, box)).toBe(true);
      await page.keyboard.press("Tab");
      expect(await focusIn(page, box, w.merge)).toBe(true);
      expect(await tabsStayIn(page, box, 7, "Shift+Tab")).toBe(true);
      // a press on its heading keeps it (the files were asked for) and Tab comes back into it
      await dialog.locator("h2").click();
      expect(await tabsStayIn(page, box, 1)).toBe(true);
      await page.keyboard.press("Escape");
      await until("the question cancelled by Escape", async () => (await dialog.count()) === 0);
      expect(opened()).toBe(0);
      expect(await tabs()).toEqual([w.newTab]);

      // dropped: the same, and the merge chosen by the keyboard opens both in one tab
      await app.drop([app.fixture("text-latex-4pages.pdf", "a.pdf"), app.fixture("outline-page-labels-30p.pdf", "второй файл.pdf")]);
      await dialog.waitFor();
      await until("the merge focused in the dropped files' question", () => focusIn(page, box, w.merge));
      await page.keyboard.press("Escape");
      await until("the dropped files' question cancelled by Escape", async () => (await dialog.count()) === 0);
      expect(opened()).toBe(0);
      await app.drop([app.fixture("text-latex-4pages.pdf", "a.pdf"), app.fixture("outline-page-labels-30p.pdf", "второй файл.pdf")]);
      await dialog.waitFor();
      await until("the merge focused again", () => focusIn(page, box, w.merge));
      for (const key of ["Tab", "Tab", "Tab", "Enter"]) await page.keyboard.press(key);
      await until("both files in one tab", async () => JSON.stringify(await tabs()) === JSON.stringify([`a.pdf ${lang === "ru" ? "и ещё 1" : "and 1 more"}`]), 30_000);
      await until("34 pages in the merged tab", async () =>
        /^34 /.test(await textOf(page.locator(".tab-panel:not([hidden]) .statusbar .counts"))),
      30_000);
    },
  );
});
