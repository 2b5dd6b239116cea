// What the browser tests read off the page beyond the shared steps: closing a test's app with its error
// check, and the sheets of the page column.

import type { Locator, Page } from "playwright-core";
import { expect } from "vitest";
import type { App } from "./harness";
import { goToPage } from "./steps";

export { currentPageNumber, goToPage, statusLine, textOf, until, waitStatus } from "./steps";

/** Closes a test's app; the page must have thrown or logged no errors. */
export async function closeApp(app: App | null): Promise<void> {
  const errors = app?.pageErrors ?? [];
  await app?.close();
  expect(errors.filter((e) => !/Failed to load resource/.test(e)), "errors in the page").toEqual([]);
}

/** The sheet of a plan page (1-based), brought into view. */
export async function sheetOf(page: Page, number: number): Promise<Locator> {
  await goToPage(page, number);
  const sheet = page.locator(`.page-cell[data-page="${number}"] .page-paper`);
  await sheet.waitFor();
  return sheet;
}
