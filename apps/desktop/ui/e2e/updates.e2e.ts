// Updating in Chromium against the real back end, the shell's update service a test double: what an
// automatic check fetches, and the update bar's words and place over the status bar, in both languages.

import type { Locator } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { App } from "./harness";
import { openApp } from "./harness";
import { settle, startBrowserTests, textOf, until, waitStatus } from "./steps";

let app: App | null = null;

startBrowserTests({ beforeAll, afterAll, afterEach });

const WORDS = [
  {
    lang: "ru" as const, open: "Выбрать файлы",
    failed: "Не получилось обновиться: обновление подписано чужим ключом. Можно скачать новую версию:",
  },
  {
    lang: "en" as const, open: "Choose files",
    failed: "The update failed: the update is signed with a foreign key. You can download the new version:",
  },
];

async function start(w: (typeof WORDS)[number], update: { version: string; fails?: string }): Promise<App> {
  app = await openApp({ lang: w.lang });
  app.shell.update = update;
  app.shell.openAnswers.push([app.fixture("outline-page-labels-30p.pdf")]);
  await app.page.locator(".start button", { hasText: w.open }).click();
  await waitStatus(app.page, /^outline-page-labels-30p\.pdf: /);
  return app;
}

const diagnostics = (a: App) =>
  a.requests.filter((r) => r.command === "write_diagnostic").map((r) => (r.args as { line: string }).line);

async function overlaps(a: Locator, b: Locator): Promise<boolean> {
  const [x, y] = [(await a.boundingBox())!, (await b.boundingBox())!];
  return x.x < y.x + y.width && y.x < x.x + x.width && x.y < y.y + y.height && y.y < x.y + x.height;
}

describe("updates", () => {
  it.each(WORDS)("an automatic check that finds a version fetches nothing while automatic installing is off ($lang)", async (w) => {
    const a = await start(w, { version: "0.1.57" });
    await until("the automatic check", async () => diagnostics(a).includes("обновление: доступна 0.1.57"), 20_000);
    await settle(a);
    expect(a.shell.callsOf("downloadUpdate")).toEqual([]);
    expect(diagnostics(a)).not.toContain("обновление: загрузка началась");
    expect(await a.page.locator(".update-bar").count()).toBe(0);
  });

  it.each(WORDS)("a check by hand whose download fails says why in the interface's language, clear of the page field and zoom ($lang)", async (w) => {
    const a = await start(w, { version: "0.1.57", fails: "обновление подписано чужим ключом" });
    const { page } = a;
    await page.keyboard.press("Control+Shift+U");
    const bar = page.locator(".update-bar.failure");
    await until("the failure bar", async () => (await textOf(bar)).startsWith(w.failed));
    if (w.lang === "en") expect(await textOf(bar)).not.toMatch(/[\u0400-\u04ff]/);
    expect(await overlaps(bar, page.locator(".page-input").first()), "over the page field").toBe(false);
    expect(await overlaps(bar, page.locator(".status-zoom").first()), "over the zoom").toBe(false);
  });
});
