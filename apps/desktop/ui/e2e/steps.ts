// Steps the browser tests share: a test file's start-up, waiting, reading the status bar and the page field,
// opening a file.

import type { Locator, Page } from "playwright-core";
import type { afterAll, afterEach, beforeAll } from "vitest";
import type { App } from "./harness";
import { startSuite, stopSuite, takeOpenApps } from "./harness";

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

/** Waits until no request has been sent to the back end or answered by it for `quiet` ms. */
export async function settle(app: App, quiet = 600, timeout = 60_000): Promise<void> {
  const last = () => Math.max(0, ...app.requests.map((r) => Math.max(r.at, r.answered ?? Infinity)));
  await until("the page to rest", async () => Number.isFinite(last()) && Date.now() - app.startedAt - last() >= quiet, timeout);
}

export async function textOf(locator: Locator): Promise<string> {
  return (await locator.count()) > 0 ? ((await locator.first().textContent()) ?? "") : "";
}

/** The status bar's line: the error when there is one, else the status note. */
export async function statusLine(page: Page): Promise<string> {
  return (await textOf(page.locator(".statusbar .err"))) || (await textOf(page.locator(".statusbar .status-note")));
}

export async function waitStatus(page: Page, pattern: RegExp, timeout?: number): Promise<string> {
  let line = "";
  try {
    return await until(`status ${pattern}`, async () => {
      line = await statusLine(page);
      return pattern.test(line) ? line : null;
    }, timeout);
  } catch (error) {
    throw new Error(`${String(error)} (the status line reads "${line}")`);
  }
}

export async function currentPageNumber(page: Page): Promise<number> {
  return Number(await page.locator(".page-input").first().inputValue());
}

/** Opens a file from the start screen through the (double of the) open dialog. */
export async function openFromStart(a: App, path: string): Promise<void> {
  a.shell.openAnswers.push([path]);
  await a.page.locator(".start button", { hasText: "Выбрать файлы" }).click();
}

/** Types a page number into the status bar's page field. */
export async function goToPage(page: Page, number: number): Promise<void> {
  const field = page.locator(".page-input").first();
  await field.fill(String(number));
  await field.press("Enter");
  await until(`page ${number}`, async () => (await currentPageNumber(page)) === number);
}

/** Closes a test's apps; their pages must have thrown or logged no errors and asked nothing of the network. */
export async function closeApps(apps: ReadonlyArray<App | null>): Promise<void> {
  const errors = apps.flatMap((a) => a?.pageErrors ?? []);
  const outside = apps.flatMap((a) => a?.outside ?? []);
  for (const a of apps) await a?.close();
  // Thrown, not asserted: the benchmarks share these steps and run outside the test runner.
  const found = errors.filter((e) => !/Failed to load resource/.test(e));
  if (found.length > 0) throw new Error(`errors in the page:\n${found.join("\n")}`);
  if (outside.length > 0) throw new Error(`requests that left the machine:\n${outside.join("\n")}`);
}

/**
 * The test runner's hooks, handed over by the test file: the benchmarks load these steps outside the runner,
 * where importing vitest throws.
 */
export interface TestHooks {
  beforeAll: typeof beforeAll;
  afterAll: typeof afterAll;
  afterEach: typeof afterEach;
}

/**
 * The start-up of a browser test file: the browser and the page's server started once for the file, and after
 * each test every app it opened and left open closed, its page judged as closeApps judges it.
 */
export function startBrowserTests(hooks: TestHooks): void {
  hooks.beforeAll(startSuite);
  hooks.afterAll(stopSuite);
  hooks.afterEach(() => closeApps(takeOpenApps()));
}
