// What the browser tests read off the page beyond the shared steps: the sheets of the page column.

import type { Locator, Page } from "playwright-core";
import { goToPage } from "./steps";

export { currentPageNumber, goToPage, statusLine, textOf, until, waitStatus } from "./steps";

/** The sheet of a plan page (1-based), brought into view. */
export async function sheetOf(page: Page, number: number): Promise<Locator> {
  await goToPage(page, number);
  const sheet = page.locator(`.page-cell[data-page="${number}"] .page-paper`);
  await sheet.waitFor();
  return sheet;
}
