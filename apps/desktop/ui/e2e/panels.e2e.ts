// The side panels and dialogs in Chromium against the real back end: search in the large manual, the form
// panel filling a corpus form (judged by qpdf, pdftoppm and mutool), the outline, the marks and comments
// panels over placed notes and callouts and over the comments a file already holds, the properties and the
// settings, also in English.

import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";
import type { Locator, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { App } from "./harness";
import { pdfOfObjects } from "./pdf_files";
import { openApp, pdfText, tool } from "./harness";
import { annotationsOf, colourIn, renderings, tintIn } from "./pdf_judges";
import { closeApps, currentPageNumber, goToPage, openFromStart, settle, startBrowserTests, textOf, until, waitStatus } from "./steps";
import { shareIn } from "./probes";

let app: App | null = null;

startBrowserTests({ beforeAll, afterAll, afterEach });

async function open(name: string): Promise<{ a: App; page: Page; path: string }> {
  app = await openApp();
  const path = app.fixture(name);
  await openFromStart(app, path);
  await waitStatus(app.page, new RegExp(`^${name.replace(/\./g, "\\.")}: `));
  return { a: app, page: app.page, path };
}

const hitPage = async (page: Page, index: number) =>
  Number((await textOf(page.locator(".search-hit").nth(index).locator(".search-page"))).replace(/\D/g, ""));

describe("the search panel", () => {
  it("finds a word in the 2415-page manual and steps through the hits both ways, the page following", async () => {
    const { page, path } = await open("large-r-refman-2415p.pdf");
    await page.keyboard.press("Control+f");
    const field = page.locator(".search-panel input[type=search]");
    await field.waitFor();
    await field.fill("Examples");
    await until("300 hits", async () => /^1 \/ 300 и больше$/.test(await textOf(page.locator(".search-count"))));
    expect(await textOf(page.locator(".search-hint"))).toBe("Показаны первые 300. Уточните запрос, чтобы увидеть остальные.");
    const pages: number[] = [];
    for (let i = 0; i < 4; i++) pages.push(await hitPage(page, i));
    expect(pages).toEqual([...pages].sort((x, y) => x - y));
    // every listed page of the first hits holds the word in poppler's text
    for (const p of new Set(pages)) expect(pdfText(path, p), `page ${p}`).toMatch(/Examples/i);
    // the marks sit on the shown page
    await until("the first hit's page", async () => (await currentPageNumber(page)) === pages[0]);
    await until("a mark on the page", async () => (await page.locator(`.page-cell[data-page="${pages[0]}"] .search-mark.active`).count()) === 1);

    await field.press("Enter");
    await until("hit 2", async () => (await textOf(page.locator(".search-count"))).startsWith("2 / "));
    await until("its page", async () => (await currentPageNumber(page)) === pages[1]);
    await field.press("Enter");
    await field.press("Enter");
    await until("hit 4", async () => (await currentPageNumber(page)) === pages[3]);
    await field.press("Shift+Enter");
    await until("back to hit 3", async () => (await textOf(page.locator(".search-count"))).startsWith("3 / "));
    await until("hit 3's page", async () => (await currentPageNumber(page)) === pages[2]);
    // F3 steps from outside the field too
    await page.locator(".page-scroll").first().click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("F3");
    await until("hit 4 again", async () => (await textOf(page.locator(".search-count"))).startsWith("4 / "));
    // back past the first goes round to the last
    await page.locator(".search-hit").first().click();
    await until("hit 1", async () => (await textOf(page.locator(".search-count"))).startsWith("1 / "));
    await field.press("Shift+Enter");
    await until("the last hit", async () => (await textOf(page.locator(".search-count"))).startsWith("300 / "));
    const last = await hitPage(page, 299);
    await until("the last hit's page", async () => (await currentPageNumber(page)) === last);
  });
});

describe("finding the selected words from the page's menu", () => {
  it.each([
    { lang: "ru" as const, open: "Выбрать файлы", find: "Найти это в документе" },
    { lang: "en" as const, open: "Choose files", find: "Find this in the document" },
  ])("a word picked by a double click is searched for through the document ($lang)", async (w) => {
    app = await openApp({ lang: w.lang });
    const { page } = app;
    const path = app.fixture("text-latex-4pages.pdf");
    app.shell.openAnswers.push([path]);
    await page.locator(".start button", { hasText: w.open }).click();
    await waitStatus(page, /^text-latex-4pages\.pdf: /);
    const layer = page.locator('.page-cell[data-page="1"] .text-layer');
    await until("the page's text", async () => (await layer.locator(".text-run").count()) > 0);
    // the middle of the first "written" on the page, from the text the layer lays over it
    const at = await layer.evaluate((el) => {
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const i = node.textContent!.indexOf("written");
        if (i < 0) continue;
        const range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + "written".length);
        const r = range.getBoundingClientRect();
        return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
      }
      return null;
    });
    expect(at).not.toBeNull();
    await page.mouse.dblclick(at!.x, at!.y);
    await until("the word selected", async () => (await page.evaluate(() => String(getSelection()).trim())) === "written");
    await page.mouse.click(at!.x, at!.y, { button: "right" });
    await page.locator(".popup-menu .popup-item", { hasText: w.find }).click();
    const field = page.locator(".search-panel input[type=search]");
    await until("the query", async () => (await field.inputValue()) === "written");
    const count = page.locator(".search-count");
    await until("the hits", async () => /^1 \/ \d+/.test(await textOf(count)));
    const hits = Number((await textOf(count)).split(" / ")[1]!.replace(/\D.*$/, ""));
    const inPoppler = pdfText(path).match(/written/g)!.length;
    expect(hits).toBe(inPoppler);
  });
});

describe("stepping back through hits by keys", () => {
  it.each([
    { lang: "ru" as const, open: "Выбрать файлы" },
    { lang: "en" as const, open: "Choose files" },
  ])("Shift+F3 and Ctrl+Shift+G step back, F3 and Ctrl+G forward, from outside the field ($lang)", async (w) => {
    app = await openApp({ lang: w.lang });
    const { page } = app;
    app.shell.openAnswers.push([app.fixture("outline-page-labels-30p.pdf")]);
    await page.locator(".start button", { hasText: w.open }).click();
    await waitStatus(page, /^outline-page-labels-30p\.pdf: /);
    await page.keyboard.press("Control+f");
    const field = page.locator(".search-panel input[type=search]");
    await field.fill("Potato");
    const count = page.locator(".search-count");
    await until("the hits", async () => /^1 \/ \d+$/.test(await textOf(count)));
    const total = (await textOf(count)).split(" / ")[1];
    await page.locator(".page-scroll").first().click({ position: { x: 5, y: 5 } });
    const steps: Array<[string, string]> = [
      ["F3", "2"],
      ["Control+g", "3"],
      ["Shift+F3", "2"],
      ["Control+Shift+g", "1"],
      ["Shift+F3", total],
    ];
    for (const [key, at] of steps) {
      await page.keyboard.press(key);
      await until(`${key} to hit ${at}`, async () => (await textOf(count)).startsWith(`${at} / `));
    }
  });
});

interface FieldJson {
  fullname: string;
  value: unknown;
}

function fieldValues(path: string): Record<string, unknown> {
  const json = JSON.parse(tool("qpdf", ["--json", "--json-key=acroform", path])) as { acroform: { fields: FieldJson[] } };
  return Object.fromEntries(json.acroform.fields.map((f) => [f.fullname, f.value]));
}

describe("the form panel", () => {
  it("fills a text field, check boxes and a radio button of a corpus form, and the saved file holds them", async () => {
    const { a, page, path } = await open("form-all-field-types.pdf");
    await page.locator(".mode", { hasText: "Пометки" }).click();
    await page.locator("button", { hasText: "Форма" }).click();
    const panel = page.locator(".form-panel");
    await panel.waitFor();
    // text, text2, the groups r1 and r2 (one row each) and three check boxes; the lists cannot be filled
    // here. Filled: r1 (its first button), checkbox2, r2 (its second) and text2.
    await until("the summary", async () => /^Заполнено 4 из 7$/.test(await textOf(panel.locator(".form-summary"))));
    const row = (name: string, nth = 0) =>
      panel.locator(".form-field", { has: page.locator(".form-field-name", { hasText: new RegExp(`^${name}$`) }) }).nth(nth);
    expect(await textOf(row("drop1").locator(".form-field-why"))).toBe("Выбор из списка пока не заполняется — ограничение движка PDF.");

    await row("text").locator("input.form-text").fill("Quota 42");
    await row("text").locator("input.form-text").press("Enter");
    await row("checkbox1").locator(".form-check").check();
    await row("checkbox2").locator(".form-check").uncheck();
    expect(await row("r2").locator("input.form-radio").evaluateAll((all) => all.map((r) => (r as HTMLInputElement).checked))).toEqual([false, true, false]);
    await row("r2").locator("input.form-radio").nth(2).check();
    await until("the counts", async () => /^Заполнено 5 из 7$/.test(await textOf(panel.locator(".form-summary"))));
    expect(await textOf(row("checkbox2").locator(".form-check-row"))).toBe("Не отмечено");
    await panel.locator(".form-filter button", { hasText: "Незаполненные" }).click();
    const unfilled = await panel.locator(".form-field-name").allTextContents();
    expect(unfilled.filter((n) => n.startsWith("checkbox") || n.startsWith("text") || n.startsWith("r"))).toEqual(["checkbox2", "checkbox3"]);

    const saved = join(a.dir, "filled.pdf");
    a.shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitStatus(page, /^Сохранено/);
    tool("qpdf", ["--check", saved]);
    const before = fieldValues(path);
    const after = fieldValues(saved);
    const on = (v: unknown) => typeof v === "string" && v.startsWith("/") && v !== "/Off";
    expect(after["text"]).toBe("u:Quota 42"); // qpdf marks a text string "u:"
    expect([on(before["checkbox1"]), on(after["checkbox1"])]).toEqual([false, true]);
    expect([on(before["checkbox2"]), on(after["checkbox2"])]).toEqual([true, false]);
    expect([before["r2"], after["r2"]]).toEqual(["/2", "/3"]);
    expect(after["text2"]).toBe(before["text2"]);
    // in both renderings the first check box gained ink and the second lost it; poppler draws the text too
    // (mupdf leaves the filled text box of this form blank)
    expect(darkShare(saved, "pdftoppm", 123, 690, 137, 15)).toBeGreaterThan(darkShare(path, "pdftoppm", 123, 690, 137, 15) + 0.01);
    for (const by of ["pdftoppm", "mutool"] as const) {
      const ink = (file: string, x: number, y: number, w: number, h: number) => darkShare(file, by, x, y, w, h);
      expect(ink(saved, 119, 554, 12, 12), by).toBeGreaterThan(ink(path, 119, 554, 12, 12));
      expect(ink(saved, 119, 528, 12, 12), by).toBeLessThan(ink(path, 119, 528, 12, 12));
    }
  });
});

const FORM_WORDS = [
  { lang: "ru" as const, open: "Выбрать файлы", mode: "Пометки", form: "Форма", saved: /^Сохранено/ },
  { lang: "en" as const, open: "Choose files", mode: "Markup", form: "Form", saved: /^Saved/ },
];

/** A window in the language of `w` with the file `file` gives (in its folder) open and the form panel shown. */
async function openForm(w: (typeof FORM_WORDS)[number], file: (a: App) => string): Promise<{ page: Page; path: string }> {
  app = await openApp({ lang: w.lang });
  const { page } = app;
  const path = file(app);
  app.shell.openAnswers.push([path]);
  await page.locator(".start button", { hasText: w.open }).click();
  await waitStatus(page, new RegExp(`^${basename(path).replace(/\./g, "\\.")}: `));
  await page.locator(".mode", { hasText: w.mode }).click();
  await page.locator("button", { hasText: w.form }).click();
  return { page, path };
}

describe("the form panel's check box and the keys", () => {
  it.each(FORM_WORDS)("saves with Ctrl+S while the check box just ticked has the focus ($lang)", async (w) => {
    const { page } = await openForm(w, (a) => a.fixture("form-all-field-types.pdf"));
    const box = page.locator(".form-field", { has: page.locator(".form-field-name", { hasText: /^checkbox1$/ }) }).locator(".form-check");
    await box.check();
    expect(await box.evaluate((el) => el === document.activeElement)).toBe(true);
    const saved = join(app!.dir, "ticked.pdf");
    app!.shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitStatus(page, w.saved);
    tool("qpdf", ["--check", saved]);
    expect(fieldValues(saved)["checkbox1"]).toMatch(/^\/(?!Off$)/);
  });

  it.each(FORM_WORDS)("saves with Ctrl+S from a text field still being typed in, with the text typed ($lang)", async (w) => {
    const { page } = await openForm(w, (a) => a.fixture("form-all-field-types.pdf"));
    const field = page.locator(".form-field", { has: page.locator(".form-field-name", { hasText: /^text$/ }) }).locator("input.form-text");
    await field.click();
    await page.keyboard.type("Сумма 42");
    const saved = join(app!.dir, "typed.pdf");
    app!.shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitStatus(page, w.saved);
    tool("qpdf", ["--check", saved]);
    expect(fieldValues(saved)["text"]).toBe("u:Сумма 42");
    expect(tool("pdftotext", ["-f", "1", "-l", "1", saved, "-"])).toContain("Сумма 42");
  });
});

/** A one-page form with a radio group "sex" of the buttons Male and Female, none chosen. */
/** A one-page form with the radio group "sex" of two buttons named by their on-states, or by `labels` in the field's /Opt. */
function radioForm(onStates: readonly [string, string], labels?: readonly [string, string]): Buffer {
  const box = (ops: string) => `<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length ${ops.length} >>\nstream\n${ops}\nendstream`;
  const button = (x: number, on: string) =>
    `<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [${x} 200 ${x + 20} 220] /F 4 /P 3 0 R /AS /Off /AP << /N << /${on} 7 0 R /Off 8 0 R >> >> >>`;
  const opt = labels ? ` /Opt [(${labels[0]}) (${labels[1]})]` : "";
  return pdfOfObjects([
    "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Annots [5 0 R 6 0 R] >>",
    `<< /FT /Btn /Ff 49152 /T (sex) /V /Off${opt} /Kids [5 0 R 6 0 R] >>`,
    button(40, onStates[0]),
    button(140, onStates[1]),
    box("0 g 5 5 10 10 re f"),
    box("0 G 1 1 18 18 re S"),
  ]);
}

/** The two forms of a radio group: its buttons named by their on-states, and by the labels of /Opt; the state saved for "Female". */
const RADIO_FORMS = [
  { how: "on-state names", onStates: ["Male", "Female"] as const, labels: undefined, state: "/Female" },
  { how: "/Opt labels", onStates: ["0", "1"] as const, labels: ["Male", "Female"] as const, state: "/1" },
];

interface RadioJson {
  fullname: string;
  value: unknown;
  annotation: { appearancestate: unknown };
}

describe("a radio group in the form panel", () => {
  const cases = FORM_WORDS.flatMap((w) => RADIO_FORMS.map((form) => ({ ...w, ...form })));
  it.each(cases)("is one row: the option chosen with the pointer, then moved with the arrow key, is the one saved ($how, $lang)", async (c) => {
    const w = c;
    const { page } = await openForm(w, (a) => {
      const path = join(a.dir, "radio.pdf");
      writeFileSync(path, radioForm(c.onStates, c.labels));
      return path;
    });
    const panel = page.locator(".form-panel");
    await panel.waitFor();
    await until("one row", async () => (await panel.locator(".form-field").count()) === 1);
    const choices = panel.locator(".form-field input.form-radio");
    expect(await panel.locator(".form-choice").allTextContents()).toEqual(["Male", "Female"]);
    const saveAs = async (name: string) => {
      const saved = join(app!.dir, name);
      app!.shell.saveAnswers.push(saved);
      await page.keyboard.press("Control+s");
      await waitStatus(page, w.saved);
      tool("qpdf", ["--check", saved]);
      const json = JSON.parse(tool("qpdf", ["--json", "--json-key=acroform", saved])) as { acroform: { fields: RadioJson[] } };
      const sex = json.acroform.fields.filter((f) => f.fullname === "sex");
      return { value: sex[0]?.value, states: sex.map((f) => f.annotation.appearancestate) };
    };

    await panel.locator(".form-choice", { hasText: /^Male$/ }).click();
    expect(await choices.evaluateAll((all) => all.map((r) => (r as HTMLInputElement).checked))).toEqual([true, false]);
    // The keys: the focused choice moves to the other with an arrow, as radio buttons do.
    await choices.nth(0).focus();
    await page.keyboard.press("ArrowRight");
    await until("Female chosen", async () => !(await choices.nth(0).isChecked()) && (await choices.nth(1).isChecked()));
    // Ctrl+S saves while the radio button the arrow key moved to has the focus.
    expect(await choices.nth(1).evaluate((el) => el === document.activeElement)).toBe(true);
    expect(await saveAs("female.pdf")).toEqual({ value: c.state, states: ["/Off", c.state] });
  }, 120_000);
});

/** A one-page form with a text field "Name" (a value, no appearance) and an empty signature field. */
function formToSign(): Buffer {
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] /DR << /Font << /Helv 7 0 R >> >> /DA (/Helv 0 Tf 0 g) >> >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Annots [5 0 R 6 0 R] /Contents 4 0 R /Resources << >> >>",
    "<< /Length 27 >>\nstream\n0 0 1 RG 40 190 320 50 re S\nendstream",
    "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (old) /DA (/Helv 12 Tf 0 g) /Rect [50 200 350 230] /F 4 /P 3 0 R >>",
    "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /Rect [50 50 200 100] /F 4 /P 3 0 R >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  ];
  return pdfOfObjects(objects);
}


/** A text string of any letters, as UTF-16 with its byte-order mark in hex. */
const pdfText16 = (text: string) =>
  `<FEFF${[...text].map((c) => c.charCodeAt(0).toString(16).padStart(4, "0")).join("")}>`;

/**
 * Two pages of comments another program wrote. Page 1: a note (5, named "note-a") with its pop-up (6) and
 * a reply (9) that has a reply (10), and a callout (7) whose old appearance is a red box, with its pop-up (8).
 * Page 2: a note marked done by a review reply (11, 12) and an open note (13).
 */
function fileWithComments(): Buffer {
  const page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << /Font << /F1 15 0 R >> >> /Contents 14 0 R ";
  const annot = (body: string) => `<< /Type /Annot ${body} >>`;
  const text = "BT /F1 14 Tf 40 160 Td (A page with comments) Tj ET";
  const box = "1 0 0 rg 100 60 200 60 re f";
  return pdfOfObjects([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
    page + "/Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R] >>",
    page + "/Annots [11 0 R 12 0 R 13 0 R] >>",
    annot(`/Subtype /Text /Rect [30 250 50 270] /Contents ${pdfText16("Проверить введение")} /NM (note-a) /Popup 6 0 R /C [1 0.8 0] /F 4 /P 3 0 R`),
    annot("/Subtype /Popup /Rect [60 180 200 260] /Parent 5 0 R /P 3 0 R"),
    annot(`/Subtype /FreeText /Rect [100 60 300 120] /Contents ${pdfText16("Уточнить формулу")} /DA (0 0 1 rg /Helv 11 Tf) /C [0 0 1] /Popup 8 0 R /AP << /N 16 0 R >> /F 4 /P 3 0 R`),
    annot("/Subtype /Popup /Rect [250 180 390 260] /Parent 7 0 R /P 3 0 R"),
    annot("/Subtype /Text /Rect [30 250 50 270] /IRT 5 0 R /Contents (an answer) /F 4 /P 3 0 R"),
    annot("/Subtype /Text /Rect [30 250 50 270] /IRT 9 0 R /Contents (an answer to the answer) /F 4 /P 3 0 R"),
    annot(`/Subtype /Text /Rect [30 250 50 270] /Contents ${pdfText16("Готово давно")} /F 4 /P 4 0 R`),
    annot("/Subtype /Text /Rect [30 250 50 270] /F 2 /IRT 11 0 R /StateModel (Review) /State (Completed) /M (D:20230102030405Z) /P 4 0 R"),
    annot(`/Subtype /Text /Rect [80 250 100 270] /Contents ${pdfText16("Сверить таблицу")} /F 4 /P 4 0 R`),
    `<< /Length ${text.length} >>\nstream\n${text}\nendstream`,
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    `<< /Type /XObject /Subtype /Form /BBox [100 60 300 120] /Length ${box.length} >>\nstream\n${box}\nendstream`,
  ]);
}

/** `form` signed by pdfsig in its field Signature1 with a certificate made here; the signed file's path. */
function signedCopy(dir: string, form: string): string {
  const nss = join(dir, "nss");
  mkdirSync(nss, { recursive: true });
  const db = `sql:${nss}`, key = join(dir, "key.pem"), cert = join(dir, "cert.pem"), p12 = join(dir, "signer.p12");
  const signed = join(dir, "signed-form.pdf");
  tool("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "30", "-subj", "/CN=Signer"]);
  tool("openssl", ["pkcs12", "-export", "-inkey", key, "-in", cert, "-name", "signer", "-out", p12, "-passout", "pass:test"]);
  tool("certutil", ["-N", "-d", db, "--empty-password"]);
  tool("pk12util", ["-i", p12, "-d", db, "-W", "test"]);
  tool("pdfsig", ["-nssdir", db, "-sign", "Signature1", "-nick", "signer", form, signed]);
  return signed;
}

const SIGNED_FORM_WORDS = [
  { lang: "ru" as const, open: "Выбрать файлы", mode: "Пометки", form: "Форма", saved: /^Сохранено/ },
  { lang: "en" as const, open: "Choose files", mode: "Markup", form: "Form", saved: /^Saved/ },
];

describe("the form panel on a signed form", () => {
  it.each(SIGNED_FORM_WORDS)("fills a text field in Cyrillic and saves it after the signed bytes: the signature stays valid, the value is drawn ($lang)", async (w) => {
    app = await openApp({ lang: w.lang });
    const { page } = app;
    const form = join(app.dir, "form.pdf");
    writeFileSync(form, formToSign());
    const path = signedCopy(app.dir, form);
    expect(tool("pdfsig", [path])).toMatch(/Signature is Valid/);
    app.shell.openAnswers.push([path]);
    await page.locator(".start button", { hasText: w.open }).click();
    await waitStatus(page, /^signed-form\.pdf: /);
    await page.locator(".mode", { hasText: w.mode }).click();
    await page.locator("button", { hasText: w.form }).click();
    const panel = page.locator(".form-panel");
    await panel.waitFor();
    const row = panel.locator(".form-field", { has: page.locator(".form-field-name", { hasText: /^Name$/ }) });
    await row.locator("input.form-text").fill("Заполнено позже");
    await row.locator("input.form-text").press("Enter");
    await until("the value taken", async () => (await row.locator("input.form-text").inputValue()) === "Заполнено позже");

    const saved = join(app.dir, "filled.pdf");
    app.shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitStatus(page, w.saved);
    tool("qpdf", ["--check", saved]);
    const before = readFileSync(path), after = readFileSync(saved);
    expect(after.subarray(0, before.length).equals(before), "the signed bytes come first, unchanged").toBe(true);
    expect(tool("pdfsig", [saved])).toMatch(/Signature is Valid/);
    expect(tool("mutool", ["draw", "-q", "-F", "txt", saved, "1"])).toContain("Заполнено позже");
    // The field's box (50, 200, 300 x 30 points) gains ink in both renderings.
    for (const by of ["pdftoppm", "mutool"] as const) {
      expect(darkShare(saved, by, 52, 202, 296, 26), by).toBeGreaterThan(darkShare(path, by, 52, 202, 296, 26) + 0.01);
    }
  }, 120_000);
});

/** Page 1 rendered at 72 dpi in grey by poppler or by mupdf. */
function greyPage(file: string, by: "pdftoppm" | "mutool"): { width: number; height: number; pixels: Uint8Array } {
  const base = join(app!.dir, `page-${by}-${Math.random().toString(36).slice(2)}`);
  if (by === "pdftoppm") tool("pdftoppm", ["-r", "72", "-f", "1", "-l", "1", "-singlefile", "-gray", file, base]);
  else tool("mutool", ["draw", "-q", "-r", "72", "-c", "gray", "-o", `${base}.pgm`, file, "1"]);
  // PGM: "P5", width, height and 255, each followed by one blank, then a byte a pixel
  const data = readFileSync(`${base}.pgm`);
  const fields: number[] = [];
  let at = 0;
  while (fields.length < 4) {
    while (data[at] === 0x20 || data[at] === 0x0a) at++;
    const start = at;
    while (data[at] !== 0x20 && data[at] !== 0x0a) at++;
    fields.push(Number(data.subarray(start, at).toString().replace("P", "")));
  }
  return { width: fields[1]!, height: fields[2]!, pixels: data.subarray(at + 1) };
}

/** The share of dark pixels in a rectangle of page 1, in points from the lower left. */
function darkShare(file: string, by: "pdftoppm" | "mutool", x: number, y: number, w: number, h: number): number {
  const page = greyPage(file, by);
  let dark = 0;
  const top = page.height - Math.round(y + h);
  for (let row = top; row < top + h; row++)
    for (let col = Math.round(x); col < Math.round(x + w); col++) if (page.pixels[row * page.width + col]! < 128) dark++;
  return dark / (w * h);
}

describe("the outline panel", () => {
  it("jumps to the page the outline gives, as mutool and qpdf read it", async () => {
    const { page, path } = await open("outline-page-labels-30p.pdf");
    const shown = tool("mutool", ["show", path, "outline"])
      .split("\n")
      .filter(Boolean)
      .map((line) => {
        const m = /"(.*)"\t#page=(\d+)/.exec(line)!;
        return { title: m[1]!, page: Number(m[2]) };
      });
    const qpdfPages: number[] = [];
    const walk = (items: Array<{ destpageposfrom1: number | null; kids: unknown[] }>) => {
      for (const item of items) {
        if (item.destpageposfrom1 !== null) qpdfPages.push(item.destpageposfrom1);
        walk(item.kids as typeof items);
      }
    };
    walk(JSON.parse(tool("qpdf", ["--json", "--json-key=outlines", path])).outlines);
    expect(qpdfPages).toEqual(shown.map((s) => s.page));

    await page.locator(".sidebar-menu-button").click();
    await page.locator(".sidebar-menu-item", { hasText: "Оглавление" }).click();
    const items = page.locator(".outline-item");
    await until("the outline", async () => (await items.count()) === shown.length);
    expect(await page.locator(".outline-title").allTextContents()).toEqual(shown.map((s) => s.title));
    expect(await page.locator(".outline-page").allTextContents()).toEqual(shown.map((s) => String(s.page)));
    for (const k of [1, 4, shown.length - 1]) {
      await items.nth(k).click();
      await until(`page ${shown[k]!.page}`, async () => (await currentPageNumber(page)) === shown[k]!.page);
      // the active entry is the last one not after the current page
      let active = -1;
      shown.forEach((s, i) => (active = s.page <= shown[k]!.page ? i : active));
      expect(await page.locator(".outline-item.active").count()).toBe(1);
      expect(await items.nth(active).getAttribute("class")).toContain("active");
    }
  });
});

function pdfinfo(path: string): Record<string, string> {
  return Object.fromEntries(
    tool("pdfinfo", [path])
      .split("\n")
      .filter((line) => line.includes(":"))
      .map((line) => [line.slice(0, line.indexOf(":")).trim(), line.slice(line.indexOf(":") + 1).trim()]),
  );
}

async function properties(page: Page): Promise<Record<string, string>> {
  const dialog = page.locator(".settings.properties");
  await dialog.waitFor();
  await until("the metadata", async () => (await dialog.locator(".settings-note").count()) > 0);
  const rows = await dialog.locator(".properties-row").all();
  const out: Record<string, string> = {};
  for (const row of rows) out[(await textOf(row.locator("dt")))!] = await textOf(row.locator("dd"));
  return out;
}

/**
 * "saved.pdf" opened in a fresh page and back end, in the language of `w`, its comments panel open; once the
 * panel's summary reads `count`, `check` is given the listed comments and the page.
 */
async function inReopenedComments(
  saved: string,
  w: { lang: "ru" | "en"; open: string; comments: string },
  count: string,
  check: (listed: Locator, page: Page) => Promise<void>,
): Promise<void> {
  const again = await openApp({ lang: w.lang });
  try {
    again.shell.openAnswers.push([saved]);
    await again.page.locator(".start button", { hasText: w.open }).click();
    await waitStatus(again.page, /^saved\.pdf: /);
    await again.page.locator(`button[aria-label='${w.comments}']`).click();
    const reopened = again.page.locator(".comments-panel");
    await until("the saved file's comments", async () => (await textOf(reopened.locator(".comments-count"))) === count);
    await check(reopened.locator(".comments-list .comment"), again.page);
  } finally {
    await closeApps([again]);
  }
}

// The words the marks and comments test meets, in each interface language.
const MARK_WORDS = [
  {
    lang: "ru", open: "Выбрать файлы", mode: "Пометки", add: "Добавить", noteLeft: /^Записка оставлена$/,
    calloutPlaced: /^Выноска поставлена$/, view: "Выделенное и заметки", page: (n: number) => `стр. ${n}`,
    comments: "Примечания", count: "Примечаний: 2", open1: "Примечаний: 2 · не сделано: 1",
    marked: /^Замечание отмечено сделанным$/, saved: /^Сохранено/, inFile: "Из файла", doneTip: /^Уточнить формулу\nСделано: \d/,
    oneDone: "Примечаний: 1 · не сделано: 0", noteDoneTip: /^Проверить введение\nСделано: (\d\d\.\d\d\.\d{4}, \d\d:\d\d)$/,
    doneBox: (when: string) => `Сделано: ${when}. Щёлкните, чтобы открыть снова`,
  },
  {
    lang: "en", open: "Choose files", mode: "Markup", add: "Add", noteLeft: /^Note left$/,
    calloutPlaced: /^Callout placed$/, view: "Highlights and notes", page: (n: number) => `p. ${n}`,
    comments: "Comments", count: "Comments: 2", open1: "Comments: 2 · open: 1",
    marked: /^Comment marked done$/, saved: /^Saved/, inFile: "From the file", doneTip: /^Уточнить формулу\nDone: \d/,
    oneDone: "Comments: 1 · open: 0", noteDoneTip: /^Проверить введение\nDone: (\d\d\/\d\d\/\d{4}, \d\d:\d\d)$/,
    doneBox: (when: string) => `Done: ${when}. Click to reopen`,
  },
] as const;

// The four-page file opened from the start page, in the marks mode, in the words' language.
async function openMarking(w: (typeof MARK_WORDS)[number]): Promise<App> {
  app = await openApp({ lang: w.lang });
  const a = app;
  a.shell.openAnswers.push([a.fixture("text-latex-4pages.pdf")]);
  await a.page.locator(".start button", { hasText: w.open }).click();
  await waitStatus(a.page, /^text-latex-4pages\.pdf: /);
  await a.page.locator(".modes .mode", { hasText: w.mode }).click();
  await a.page.locator(".settings-bar").waitFor();
  return a;
}

describe("the marks and comments panels", () => {
  it.each(MARK_WORDS)("list the placed note and callout, go to them, mark one done, and the saved file holds both, still done when reopened ($lang)", async (w) => {
    const a = await openMarking(w);
    const { page } = a;
    const sheet = (n: number) => page.locator(`.page-cell[data-page="${n}"] .page-paper`);
    // places a text item a fifth of the way across and down the sheet of page n
    const place = async (n: number, tool: string, text: string, done: RegExp) => {
      await goToPage(page, n);
      await page.locator(`.tools button[data-tool="${tool}"]`).click();
      await until(`tool ${tool}`, async () => (await page.locator(`.tools button[data-tool="${tool}"]`).getAttribute("aria-pressed")) === "true");
      const box = (await sheet(n).boundingBox())!;
      await page.mouse.click(box.x + box.width * 0.2, box.y + box.height * 0.2);
      await page.locator(".text-editor textarea").fill(text);
      await page.locator(".text-editor button", { hasText: w.add }).click();
      await waitStatus(page, done);
    };
    await place(1, "note", "Проверить введение", w.noteLeft);
    await place(3, "callout", "Уточнить формулу", w.calloutPlaced);
    await page.keyboard.press("Escape");

    // the marks view lists both by page; a click goes to the item's page and marks it active
    await page.locator(".sidebar-menu-button").click();
    await page.locator(".sidebar-menu-item", { hasText: w.view }).click();
    const marks = page.locator(".marks-list .mark-item");
    await until("two marks", async () => (await marks.count()) === 2);
    expect(await marks.locator(".mark-page").allTextContents()).toEqual([w.page(1), w.page(3)]);
    expect(await marks.locator(".mark-text").allTextContents()).toEqual(["Проверить введение", "Уточнить формулу"]);
    await goToPage(page, 4);
    await marks.nth(0).click();
    await until("page 1", async () => (await currentPageNumber(page)) === 1);
    await until("the note active", async () => (await marks.nth(0).getAttribute("class"))!.includes("active"));

    // the comments panel: both listed, the callout ticked done, the note shown from there
    await page.locator(`button[aria-label='${w.comments}']`).click();
    const panel = page.locator(".comments-panel");
    await until("two comments", async () => (await textOf(panel.locator(".comments-count"))) === w.count);
    const items = panel.locator(".comments-list .comment");
    expect(await items.locator(".comment-text").allTextContents()).toEqual(["Проверить введение", "Уточнить формулу"]);
    await items.nth(1).locator(".comment-go").click();
    await until("page 3", async () => (await currentPageNumber(page)) === 3);
    await items.nth(1).locator(".comment-done input").check();
    await waitStatus(page, w.marked);
    await until("the summary", async () => (await textOf(panel.locator(".comments-count"))) === w.open1);
    expect(await items.nth(1).getAttribute("class")).toContain("done");
    expect(await items.nth(0).getAttribute("class")).not.toContain("done");
    // the callout on the page says it is done, and when, in its tooltip; the open note says only its text
    const calloutTip = await page.locator('.page-cell[data-page="3"] .callout.done').getAttribute("title");
    expect(calloutTip).toMatch(w.doneTip);
    await items.nth(0).locator(".comment-go").click();
    await until("page 1 again", async () => (await currentPageNumber(page)) === 1);

    // saved: the mark stays in the panel, and the file holds the note and the callout with their texts
    const saved = join(a.dir, "saved.pdf");
    a.shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitStatus(page, w.saved);
    expect(await items.nth(1).getAttribute("class")).toContain("done");
    expect(await textOf(panel.locator(".comments-count"))).toBe(w.open1);
    expect(tool("qpdf", ["--check", saved])).toMatch(/No syntax or stream encoding errors/);
    const note = annotationsOf(saved, 0).find((x) => x.subtype === "/Text");
    expect(note?.contents).toBe("Проверить введение");
    const onPage3 = annotationsOf(saved, 2);
    const callout = onPage3.find((x) => x.subtype === "/FreeText");
    expect(callout?.contents).toBe("Уточнить формулу");
    expect(callout?.hasAppearance).toBe(true);
    expect(annotationsOf(saved, 1)).toEqual([]);
    // the done mark: a hidden Completed reply pointing at the callout, on the note no reply at all
    const replies = onPage3.filter((x) => x.irt !== null);
    expect(replies.map((x) => [x.subtype, x.irt, x.stateModel, x.state, x.flags])).toEqual([["/Text", callout!.ref, "Review", "Completed", 2]]);
    expect(annotationsOf(saved, 0).filter((x) => x.irt !== null)).toEqual([]);
    const shown = tool("mutool", ["show", saved, replies[0]!.ref!.split(" ")[0]!]);
    expect(shown).toContain(`/IRT ${callout!.ref}`);
    expect(shown).toContain("/State (Completed)");
    expect(tool("mutool", ["show", saved, "trailer/Root/Pages/Count"]).trim()).toBe("4");
    const { poppler, mupdf } = renderings(saved, a.dir);
    const color = note!.color!.map((c) => Math.round(c * 255));
    expect(colourIn(poppler, note!.rect, color, 60), "the note in poppler's rendering").toBe(true);
    expect(colourIn(mupdf, note!.rect, color, 60), "the note in mupdf's rendering").toBe(true);

    // reopened in a fresh page and back end: both listed from the file, the callout still done
    await inReopenedComments(saved, w, w.open1, async (listed, again) => {
      expect(await listed.locator(".comment-text").allTextContents()).toEqual(["Проверить введение", "Уточнить формулу"]);
      expect(await listed.nth(1).getAttribute("class")).toContain("done");
      expect(await listed.nth(0).getAttribute("class")).not.toContain("done");
      expect(await listed.locator(".comment-done input").evaluateAll((boxes) => boxes.map((b) => (b as HTMLInputElement).checked))).toEqual([false, true]);
      expect(await listed.locator(".comment-origin").allTextContents()).toEqual([w.inFile, w.inFile]);
      await listed.nth(1).locator(".comment-go").click();
      await until("page 3 of the reopened file", async () => (await currentPageNumber(again)) === 3);
    });
  });

  it.each(MARK_WORDS)("a placed note ticked done says so, and when, in its tooltip on the page; the time is kept by the save, unticked the tooltip is its text again ($lang)", async (w) => {
    const a = await openMarking(w);
    const { page } = a;
    await page.locator('.tools button[data-tool="note"]').click();
    await until("tool note", async () => (await page.locator('.tools button[data-tool="note"]').getAttribute("aria-pressed")) === "true");
    const box = (await page.locator('.page-cell[data-page="1"] .page-paper').boundingBox())!;
    await page.mouse.click(box.x + box.width * 0.2, box.y + box.height * 0.2);
    await page.locator(".text-editor textarea").fill("Проверить введение");
    await page.locator(".text-editor button", { hasText: w.add }).click();
    await waitStatus(page, w.noteLeft);
    await page.keyboard.press("Escape");
    const note = page.locator('.page-cell[data-page="1"] .annot-note');
    expect(await note.getAttribute("title"), "the open note").toBe("Проверить введение");

    await page.locator(`button[aria-label='${w.comments}']`).click();
    const panel = page.locator(".comments-panel");
    const item = panel.locator(".comments-list .comment");
    await until("the comment", async () => (await item.count()) === 1);
    await item.locator(".comment-done input").check();
    await waitStatus(page, w.marked);
    await until("the note drawn done", async () => (await page.locator('.page-cell[data-page="1"] .annot-note.done').count()) === 1);
    const tip = (await note.getAttribute("title")) ?? "";
    expect(tip).toMatch(w.noteDoneTip);
    const when = w.noteDoneTip.exec(tip)![1]!;

    const saved = join(a.dir, "saved.pdf");
    a.shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitStatus(page, w.saved);
    expect(tool("qpdf", ["--check", saved])).toMatch(/No syntax or stream encoding errors/);
    // the reopened file's done mark gives the same time, to the minute
    await inReopenedComments(saved, w, w.oneDone, async (listed) => {
      expect(await listed.locator(".comment-done").getAttribute("title")).toBe(w.doneBox(when));
    });

    await item.locator(".comment-done input").uncheck();
    await until("the note open again", async () => (await note.getAttribute("title")) === "Проверить введение");
    expect(await page.locator('.page-cell[data-page="1"] .annot-note.done').count()).toBe(0);
  });
});

// The words the test of the file's own comments meets, in each interface language.
const FILE_COMMENT_WORDS = [
  {
    lang: "ru", open: "Выбрать файлы", comments: "Примечания", rewrite: "Переписать", done: "Готово",
    four: "Примечаний: 4 · не сделано: 3", ticked: "Примечаний: 4 · не сделано: 2", left: "Примечаний: 3 · не сделано: 1",
    three: "Примечаний: 3 · не сделано: 2",
    marked: /^Замечание отмечено сделанным$/, rewritten: /^Примечание переписано$/, removed: /^Примечание снято$/,
    saved: /^Сохранено/, inFile: "Из файла",
  },
  {
    lang: "en", open: "Choose files", comments: "Comments", rewrite: "Rewrite", done: "Done",
    four: "Comments: 4 · open: 3", ticked: "Comments: 4 · open: 2", left: "Comments: 3 · open: 1", three: "Comments: 3 · open: 2",
    marked: /^Comment marked done$/, rewritten: /^Comment rewritten$/, removed: /^Comment removed$/,
    saved: /^Saved/, inFile: "From the file",
  },
] as const;

describe("the comments a file already holds", () => {
  it.each(FILE_COMMENT_WORDS)("are ticked done, rewritten and removed, and the saved file holds the changes when reopened ($lang)", async (w) => {
    app = await openApp({ lang: w.lang });
    const { page } = app;
    const source = join(app.dir, "comments.pdf");
    writeFileSync(source, fileWithComments());
    app.shell.openAnswers.push([source]);
    await page.locator(".start button", { hasText: w.open }).click();
    await waitStatus(page, /^comments\.pdf: /);
    await page.locator(`button[aria-label='${w.comments}']`).click();
    const panel = page.locator(".comments-panel");
    const count = () => textOf(panel.locator(".comments-count"));
    await until("the file's comments", async () => (await count()) === w.four);
    const items = panel.locator(".comments-list .comment");
    const texts = () => items.locator(".comment-text").allTextContents();
    expect(await texts()).toEqual(["Проверить введение", "Уточнить формулу", "Готово давно", "Сверить таблицу"]);
    expect(await items.locator(".comment-origin").allTextContents()).toEqual([w.inFile, w.inFile, w.inFile, w.inFile]);

    // the open note of page 2 ticked done
    await items.nth(3).locator(".comment-done input").check();
    await waitStatus(page, w.marked);
    await until("one more done", async () => (await count()) === w.ticked);
    // the callout rewritten
    await items.nth(1).locator(".comment-actions button", { hasText: w.rewrite }).click();
    await panel.locator(".comment-editor textarea").fill("Формула верна");
    await panel.locator(".comment-editor button", { hasText: w.done }).click();
    await waitStatus(page, w.rewritten);
    await until("the new text", async () => (await textOf(items.nth(1).locator(".comment-text"))) === "Формула верна");
    // the first note removed; taken back and removed again
    await items.nth(0).locator(".comment-remove").click();
    await waitStatus(page, w.removed);
    await until("three left", async () => (await count()) === w.left);
    await page.keyboard.press("Control+z");
    await until("the note back", async () => (await count()) === w.ticked);
    expect(await texts()).toEqual(["Проверить введение", "Формула верна", "Готово давно", "Сверить таблицу"]);
    await items.nth(0).locator(".comment-remove").click();
    await until("three left again", async () => (await count()) === w.left);

    const saved = join(app.dir, "saved.pdf");
    app.shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitStatus(page, w.saved);
    expect(tool("qpdf", ["--check", saved])).toMatch(/No syntax or stream encoding errors/);
    expect(tool("pdfinfo", [saved])).toMatch(/Pages:\s+2\n/);
    // page 1: the callout with its new text and appearance, its pop-up still its own; the note is gone
    // from the file with its pop-up and both replies
    const first = annotationsOf(saved, 0);
    expect(first.map((x) => x.subtype)).toEqual(["/FreeText", "/Popup"]);
    const callout = first[0]!;
    expect(callout.contents).toBe("Формула верна");
    expect(callout.hasAppearance).toBe(true);
    expect(tool("mutool", ["show", saved, first[1]!.ref!.split(" ")[0]!])).toContain(`/Parent ${callout.ref}`);
    const whole = tool("qpdf", ["--json", "--json-key=qpdf", saved]);
    for (const gone of ["Проверить введение", "note-a", "an answer"]) expect(whole, gone).not.toContain(gone);
    // page 2: the old done mark stays, the ticked note has its own, which mupdf reads too
    const second = annotationsOf(saved, 1);
    const refOf = (contents: string) => second.find((x) => x.contents === contents)!.ref;
    const replies = second.filter((x) => x.irt !== null);
    expect(replies.map((x) => [x.irt, x.stateModel, x.state, x.flags])).toEqual([
      [refOf("Готово давно"), "Review", "Completed", 2],
      [refOf("Сверить таблицу"), "Review", "Completed", 2],
    ]);
    const shown = tool("mutool", ["show", saved, replies[1]!.ref!.split(" ")[0]!]);
    expect(shown).toContain(`/IRT ${refOf("Сверить таблицу")}`);
    expect(shown).toContain("/State (Completed)");
    // the callout drawn anew: blue frame and text where the old appearance painted red, in both readers
    const { poppler, mupdf } = renderings(saved, app.dir);
    for (const [name, picture] of [["poppler", poppler], ["mupdf", mupdf]] as const) {
      expect(colourIn(picture, callout.rect, [0, 0, 255], 60), `blue in ${name}'s rendering`).toBe(true);
      expect(colourIn(picture, callout.rect, [255, 0, 0], 60), `red in ${name}'s rendering`).toBe(false);
    }

    // reopened in a fresh page and back end: what the save wrote is what the panel lists
    await inReopenedComments(saved, w, w.left, async (listed) => {
      expect(await listed.locator(".comment-text").allTextContents()).toEqual(["Формула верна", "Готово давно", "Сверить таблицу"]);
      expect(await listed.locator(".comment-done input").evaluateAll((boxes) => boxes.map((b) => (b as HTMLInputElement).checked))).toEqual([false, true, true]);
    });
  });
});

// The note of fileWithComments' first page ([30 250 50 270] on a 400 × 300 page, yellow) as fractions of the sheet.
const NOTE_BOX: [number, number, number, number] = [28 / 400, 28 / 300, 52 / 400, 52 / 300];
const NOTE_YELLOW = "r > 200 && g > 180 && b < 110";

describe("a file's note removed in the comments panel", () => {
  it.each(FILE_COMMENT_WORDS)("leaves the page at once, comes back on undo, and stays gone after the save as in the saved file ($lang)", async (w) => {
    app = await openApp({ lang: w.lang });
    const { page } = app;
    const source = join(app.dir, "comments.pdf");
    writeFileSync(source, fileWithComments());
    app.shell.openAnswers.push([source]);
    await page.locator(".start button", { hasText: w.open }).click();
    await waitStatus(page, /^comments\.pdf: /);
    await page.locator(`button[aria-label='${w.comments}']`).click();
    const panel = page.locator(".comments-panel");
    const count = () => textOf(panel.locator(".comments-count"));
    await until("the file's comments", async () => (await count()) === w.four);
    const items = panel.locator(".comments-list .comment");
    const sheet = page.locator('.page-cell[data-page="1"] .page-paper');
    const noteShare = async () => shareIn(page, await sheet.screenshot(), NOTE_BOX, NOTE_YELLOW);
    const shown = await until("the note's icon on the page", async () => {
      const share = await noteShare();
      return share > 0.1 ? share : null;
    }, 20_000);
    const gone = () => until("the note's icon gone from the page", async () => (await noteShare()) < shown / 10, 20_000);

    await items.nth(0).locator(".comment-remove").click();
    await waitStatus(page, w.removed);
    await gone();
    await page.keyboard.press("Control+z");
    await until("the note's icon back", async () => (await noteShare()) > shown / 2, 20_000);
    await items.nth(0).locator(".comment-remove").click();
    await until("three left", async () => (await count()) === w.three);
    await gone();

    const saved = join(app.dir, "saved.pdf");
    app.shell.saveAnswers.push(saved);
    await page.keyboard.press("Control+s");
    await waitStatus(page, w.saved);
    await settle(app);
    expect(await noteShare(), "the page after the save").toBeLessThan(shown / 10);
    // the saved file: the note gone with its pop-up and replies, as poppler and mupdf draw it
    expect(tool("qpdf", ["--check", saved])).toMatch(/No syntax or stream encoding errors/);
    expect(annotationsOf(saved, 0).map((x) => x.subtype)).toEqual(["/FreeText", "/Popup"]);
    // the icons, grey or black: the note's and its replies' over it in the source, nothing in the saved file
    const before = renderings(source, app.dir);
    const after = renderings(saved, app.dir);
    for (const name of ["poppler", "mupdf"] as const) {
      expect(tintIn(before[name], [30, 250, 50, 270], [0, 0, 0]), `the note in ${name}'s rendering of the source`).toBe(true);
      expect(tintIn(after[name], [30, 250, 50, 270], [0, 0, 0]), `the note in ${name}'s rendering of the saved file`).toBe(false);
    }
  });
});

describe("the properties dialog", () => {
  it("shows what pdfinfo reports, and says whether the page has text", async () => {
    const { page, path } = await open("outline-latex-with-links.pdf");
    const info = pdfinfo(path);
    await page.locator(".page-cell[data-page='1'] .page-paper").click({ button: "right", position: { x: 40, y: 40 } });
    await page.locator(".popup-menu .popup-item", { hasText: "Свойства документа" }).click();
    const rows = await properties(page);
    const [w, h] = info["Page size"]!.split(" ").filter((x) => /^[\d.]+$/.test(x)).map(Number);
    expect(rows).toMatchObject({
      "Имя файла": "outline-latex-with-links.pdf",
      "Страниц": info["Pages"],
      "Размер страницы": `${Math.round((w! * 25.4) / 72)} × ${Math.round((h! * 25.4) / 72)} мм`,
      // 48 722 bytes: a size under a tenth of a megabyte is given in kilobytes, not as "0.0 МБ"
      "Объём": `${Math.round(Number(info["File size"]!.split(" ")[0]) / 1024)} КБ`,
      "В чём создан": info["Creator"],
      "Чем сделан PDF": info["Producer"],
      "Версия формата": `PDF ${info["PDF version"]}`,
    });
    // the date as the file writes it, without a shift of zone
    const raw = /D:(\d{4})(\d\d)(\d\d)(\d\d)(\d\d)/.exec(tool("mutool", ["show", path, "trailer/Info/CreationDate"]))!;
    expect(rows["Создан"]).toBe(`${raw[3]}.${raw[2]}.${raw[1]}, ${raw[4]}:${raw[5]}`);
    expect(await textOf(page.locator(".settings.properties .settings-note"))).toBe(
      "Текст на странице настоящий: его можно выделить, скопировать и найти поиском.",
    );
    await page.keyboard.press("Escape");
    await until("closed", async () => (await page.locator(".settings.properties").count()) === 0);
  });

  it("gives a small file's size in kilobytes in English too", async () => {
    app = await openApp({ lang: "en" });
    const { page } = app;
    app.shell.openAnswers.push([app.fixture("outline-latex-with-links.pdf")]);
    await page.locator(".start button", { hasText: "Choose files" }).click();
    await waitStatus(page, /^outline-latex-with-links\.pdf: /);
    await page.locator(".page-cell[data-page='1'] .page-paper").click({ button: "right", position: { x: 40, y: 40 } });
    await page.locator(".popup-menu .popup-item", { hasText: "Document properties" }).click();
    expect((await properties(page))["File size"]).toBe("48 KB");
  });

  it("says a scanned page has no text", async () => {
    const { page } = await open("scan-huckfinn-page-pd.pdf");
    await page.locator(".page-cell[data-page='1'] .page-paper").click({ button: "right", position: { x: 40, y: 40 } });
    await page.locator(".popup-menu .popup-item", { hasText: "Свойства документа" }).click();
    await properties(page);
    expect(await textOf(page.locator(".settings.properties .settings-note"))).toMatch(/^На этой странице нет текстового слоя/);
  });
});

const CYRILLIC = /[А-Яа-яЁё]/;

describe("the settings", () => {
  it("switch theme, density and language, and in English no panel or dialog shows Russian", async () => {
    const { page } = await open("outline-page-labels-30p.pdf");
    await page.locator("button[aria-label='Настройки']").click();
    const dialog = page.locator(".settings[role=dialog]");
    await dialog.waitFor();
    await dialog.locator(".settings-choice", { hasText: "Тёмная" }).locator("input").check();
    const rootAttribute = (name: string) => page.evaluate((n) => document.documentElement.getAttribute(n), name);
    // The root's attributes follow the choice after the next render.
    await until("the dark theme", async () => (await rootAttribute("data-theme")) === "dark");
    await dialog.locator(".settings-choice", { hasText: "Средний" }).locator("input").check();
    await until("the medium density", async () => (await rootAttribute("data-density")) === null);
    await dialog.locator(".settings-choice", { hasText: "English" }).locator("input").check();
    await until("English", async () => (await textOf(dialog.locator("h2"))) === "Settings");

    const russianIn = async (selector: string) => {
      const texts = await page.locator(selector).evaluateAll((els) =>
        els.flatMap((el) => [
          el.textContent ?? "",
          ...[...el.querySelectorAll("[title],[aria-label],[placeholder]")].flatMap((e) =>
            ["title", "aria-label", "placeholder"].map((a) => e.getAttribute(a) ?? ""),
          ),
        ]),
      );
      return texts.join(" ").replace("Русский", "").match(new RegExp(CYRILLIC.source + "+", "g")) ?? [];
    };
    expect(await russianIn(".settings[role=dialog]")).toEqual([]);
    await dialog.locator(".settings-buttons button.primary").click();

    // the side column's views
    for (const view of ["Contents", "Highlights and notes", "Contact sheet"]) {
      await page.locator(".sidebar-menu-button").click();
      expect(await russianIn(".sidebar-menu")).toEqual([]);
      await page.locator(".sidebar-menu-item", { hasText: view }).click();
      expect(await russianIn(".sidebar-box")).toEqual([]);
    }
    await until("the contact sheet's cells", async () => (await page.locator(".contact-cell").count()) > 0);
    await page.locator(".contact-cell").nth(3).click();
    await until("page 4", async () => (await currentPageNumber(page)) === 4);

    // search, comments, keys and properties
    await page.keyboard.press("Control+f");
    await page.locator(".search-panel input[type=search]").fill("zzzz-nothing");
    await until("nothing found", async () => (await textOf(page.locator(".search-count"))) === "Nothing found");
    expect(await russianIn(".search-panel")).toEqual([]);
    await page.locator(".search-panel input[type=search]").press("Escape");
    await page.locator(".page-cell[data-page='4'] .page-paper").click({ button: "right", position: { x: 40, y: 40 } });
    expect(await russianIn(".popup-menu")).toEqual([]);
    await page.locator(".popup-menu .popup-item").last().click();
    await properties(page);
    expect(await russianIn(".settings.properties")).toEqual([]);
    await page.locator(".settings.properties button.primary").click();
    await page.locator(".head-hint").click();
    await page.locator(".settings.shortcuts").waitFor();
    expect(await russianIn(".settings.shortcuts")).toEqual([]);
  });
});
