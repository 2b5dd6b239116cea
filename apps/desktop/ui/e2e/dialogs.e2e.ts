// The tab's dialogs over the page in Chromium against the real back end: a press beside a dialog closes it and
// also does what it pressed, as does the first press after the dialog's own close button.

import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { App } from "./harness";
import { openApp } from "./harness";
import { startBrowserTests, until, waitStatus } from "./steps";

let app: App | null = null;

startBrowserTests({ beforeAll, afterAll, afterEach });

const WORDS = {
  ru: { open: "Выбрать файлы", reader: "Просмотр", pages: "Страницы", numbering: "Нумерация", crop: "Обрезка", properties: "Свойства документа" },
  en: { open: "Choose files", reader: "View", pages: "Pages", numbering: "Numbering", crop: "Crop", properties: "Document properties" },
} as const;
type Words = (typeof WORDS)[keyof typeof WORDS];

const modeButton = (page: Page, text: string) => page.locator(".modes button", { hasText: text });
const currentMode = async (page: Page) => (await page.locator(".modes button[aria-selected='true']").textContent())?.trim();

// Each dialog: how it opens, in which mode, and its close button.
const DIALOGS = [
  {
    name: "numbering",
    mode: "pages",
    box: ".settings.numbering",
    show: (page: Page, w: Words) => page.locator(".toolbar button", { hasText: w.numbering }).click(),
    closeButton: ".settings-close",
  },
  {
    name: "crop",
    mode: "pages",
    box: ".settings.crop",
    show: (page: Page, w: Words) => page.locator(".toolbar button", { hasText: w.crop }).click(),
    closeButton: ".settings-close",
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
  },
] as const;

describe("a dialog over the page", () => {
  it.each((["ru", "en"] as const).flatMap((lang) => DIALOGS.map((dialog) => ({ lang, ...dialog }))))(
    "lets the press that closes it, and the first press after its close button, act on the page ($lang, $name)",
    async ({ lang, mode, box, show, closeButton }) => {
      const w = WORDS[lang];
      app = await openApp({ lang });
      const { page } = app;
      app.shell.openAnswers.push([app.fixture("outline-page-labels-30p.pdf")]);
      await page.locator(".start button", { hasText: w.open }).click();
      await waitStatus(page, /^outline-page-labels-30p\.pdf: /);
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
