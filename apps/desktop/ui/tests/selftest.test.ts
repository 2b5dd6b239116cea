import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { NativeEngine } from "../src/engine/native_engine";
import { referencePdf, runSelfTest, shiftedReference, twoPageReference } from "../src/selftest/self_test";
import { bitmapAnswer, fakeInvoke } from "./helpers";

const text = (bytes: Uint8Array) => String.fromCharCode(...bytes);

describe("the reference files", () => {
  it("are classic PDFs whose table points at each object, and qpdf finds nothing wrong", () => {
    for (const bodies of [twoPageReference, shiftedReference]) {
      const pdf = text(referencePdf(bodies));
      expect(pdf.startsWith("%PDF-1.4\n")).toBe(true);
      const table = Number(/startxref\n(\d+)\n%%EOF\n$/.exec(pdf)![1]);
      expect(pdf.slice(table, table + 5)).toBe("xref\n");
      const entries = pdf.slice(table).split("\n").slice(3, 3 + bodies.length);
      entries.forEach((entry, i) => {
        expect(entry).toMatch(/^\d{10} 00000 n $/);
        expect(pdf.slice(Number(entry.slice(0, 10))).startsWith(`${i + 1} 0 obj\n`)).toBe(true);
      });
      expect(pdf).toContain(`trailer\n<< /Size ${bodies.length + 1} /Root 1 0 R >>`);
    }
    expect(text(referencePdf(twoPageReference))).toContain("4 0 obj\n<< /Length 34 >>\nstream\nBT /F1 24 Tf 40 300 Td (One) Tj ET\nendstream\nendobj\n");

    const dir = mkdtempSync(join(tmpdir(), "quorvan-ref-"));
    try {
      const file = join(dir, "ref.pdf");
      writeFileSync(file, referencePdf(twoPageReference));
      const check = spawnSync("qpdf", ["--check", file], { encoding: "utf8" });
      if (check.error) return; // qpdf missing: the structure checks above stand alone
      expect(check.status, check.stdout + check.stderr).toBe(0);
      expect(check.stdout).not.toMatch(/WARNING/);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe("the self-test run", () => {
  function backEnd(overrides: Record<string, (args: any) => unknown> = {}) {
    const lines: string[] = [];
    let written = 0;
    const info = (w: number, h: number) => ({ label: "quorvan-selftest.pdf", byteLen: 800, pageCount: written === 1 ? 2 : 1, pages: Array.from({ length: written === 1 ? 2 : 1 }, (_, index) => ({ index, widthPt: w, heightPt: h, rotationDeg: 0 })) });
    const back = fakeInvoke({
      write_diagnostic: ({ line }: { line: string }) => void lines.push(line),
      write_temp_pdf: () => (written++, "/tmp/quorvan-selftest.pdf"),
      open_document: () => ({ docId: written, info: info(300, 400) }),
      render_page: ({ width }: { width: number }) => bitmapAnswer(width, Math.round((width * 4) / 3)),
      page_text: ({ docId }: { docId: number }) =>
        docId === 1 ? [{ x: 40, y: 300, width: 40, height: 24, text: "One" }] : [{ x: 20, y: 30, width: 60, height: 24, text: "Revit" }],
      page_links: () => [],
      document_meta: () => ({ version: "1.4", producer: "" }),
      open_external: () => Promise.reject({ code: "unsupported", message: "такие ссылки не открываются" }),
      close_document: () => true,
      ...overrides,
    });
    return { back, lines };
  }

  it("logs every finding of a healthy program and leaves no document open", async () => {
    const { back, lines } = backEnd();
    await runSelfTest({
      engine: new NativeEngine(back.invoke),
      invoke: back.invoke,
      shell: { printPdf: async () => undefined },
      thumbnailWaitMs: 50,
      now: () => new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 6)),
    });
    expect(lines).toEqual([
      "--- самодиагностика 2026-01-02T03:04:05.006Z ---",
      "эталон записан: /tmp/quorvan-selftest.pdf",
      "открыт: страниц 2, байт 800",
      'геометрия[0]: {"index":0,"widthPt":300,"heightPt":400,"rotationDeg":0}',
      "render_page вернул: object, конструктор ArrayBuffer, byteLength 53208, length undefined",
      "renderPage: 100×133, байт 53200",
      "ИТОГ: отрисовка работает",
      "миниатюры: готово 2 из 2, первая 120×160",
      'pageText: кусков 1, первый "One"',
      "pageLinks: 0 (у эталона их нет — ждём ноль)",
      'сдвинутый лист 300×400: кусков 1, первый {"x":20,"y":30,"width":60,"height":24,"text":"Revit"} — в границах листа',
      'meta: версия "1.4", чем сделан ""',
      "openExternal отверг чужую схему: PdfEngineError: такие ссылки не открываются",
      "служба печати: есть",
    ]);
    const opened = back.calls.filter((c) => c.command === "open_document").length;
    expect(back.calls.filter((c) => c.command === "close_document")).toHaveLength(opened);
  });

  it("ends at the first failure with its text and JSON, and reports a text layer off the sheet", async () => {
    const broken = backEnd({ page_links: () => Promise.reject({ code: "pdfium", message: "сбой" }) });
    await runSelfTest({ engine: new NativeEngine(broken.back.invoke), invoke: broken.back.invoke, shell: null, thumbnailWaitMs: 10 });
    expect(broken.lines.at(-1)).toBe('ИТОГ: СЛОМАНО — PdfEngineError: сбой | {"code":"pdfium","message":"сбой"}');
    expect(broken.back.calls.filter((c) => c.command === "close_document")).toHaveLength(1);

    const off = backEnd({ page_text: () => [{ x: -130, y: -170, width: 60, height: 24, text: "Revit" }] });
    await runSelfTest({ engine: new NativeEngine(off.back.invoke), invoke: off.back.invoke, shell: null, thumbnailWaitMs: 10 });
    expect(off.lines.find((l) => l.startsWith("сдвинутый лист"))).toMatch(/— ИТОГ: СЛОМАНО — слой чтения за краем листа$/);
    expect(off.lines.at(-1)).toBe("служба печати: НЕТ — печать не откроется");
  });

  it("lets a failed first write out of the run, unlogged", async () => {
    const { back, lines } = backEnd({ write_temp_pdf: () => Promise.reject({ code: "io", message: "нет места" }) });
    await expect(runSelfTest({ engine: new NativeEngine(back.invoke), invoke: back.invoke, thumbnailWaitMs: 10 })).rejects.toMatchObject({ code: "io" });
    expect(lines).toHaveLength(1);
  });
});
