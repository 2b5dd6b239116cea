// What the browser tests read off the page: waiting for a condition, the status line, the page field and
// the sheets of the page column.

import type { Locator, Page } from "playwright-core";
import { expect } from "vitest";
import type { App } from "./harness";

/** Closes a test's app; the page must have thrown or logged no errors. */
export async function closeApp(app: App | null): Promise<void> {
  const errors = app?.pageErrors ?? [];
  await app?.close();
  expect(errors.filter((e) => !/Failed to load resource/.test(e)), "errors in the page").toEqual([]);
}

export async function until<T>(what: string, probe: () => Promise<T | null | undefined | false>, timeout = 15_000): Promise<T> {
  const end = Date.now() + timeout;
  let last: unknown = null;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${String(last)}` : ""}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

export async function textOf(locator: Locator): Promise<string> {
  return (await locator.count()) > 0 ? ((await locator.first().textContent()) ?? "") : "";
}

/** The status bar's line: the error when there is one, else the status note. */
export async function statusLine(page: Page): Promise<string> {
  return (await textOf(page.locator(".statusbar .err"))) || (await textOf(page.locator(".statusbar .status-note")));
}

export async function waitStatus(page: Page, pattern: RegExp, timeout?: number): Promise<string> {
  return until(`status ${pattern}`, async () => {
    const line = await statusLine(page);
    return pattern.test(line) ? line : null;
  }, timeout);
}

export async function currentPageNumber(page: Page): Promise<number> {
  return Number(await page.locator(".page-input").first().inputValue());
}

/** Types a page number into the status bar's page field. */
export async function goToPage(page: Page, number: number): Promise<void> {
  const field = page.locator(".page-input").first();
  await field.fill(String(number));
  await field.press("Enter");
  await until(`page ${number}`, async () => (await currentPageNumber(page)) === number);
}

/** The sheet of a plan page (1-based), brought into view. */
export async function sheetOf(page: Page, number: number): Promise<Locator> {
  await goToPage(page, number);
  const sheet = page.locator(`.page-cell[data-page="${number}"] .page-paper`);
  await sheet.waitFor();
  return sheet;
}

