// Steps shared by the browser tests: waiting for a condition, reading the status bar, opening from the start
// screen.

import type { Locator, Page } from "playwright-core";
import type { App } from "./harness";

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

export async function openFromStart(a: App, path: string): Promise<void> {
  a.shell.openAnswers.push([path]);
  await a.page.locator(".start button", { hasText: "Выбрать файлы" }).click();
}
