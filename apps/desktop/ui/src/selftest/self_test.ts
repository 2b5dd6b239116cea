// The self-test the page runs when the program was started in self-test mode: two small PDFs of its own go
// through the whole road (write, open, render, thumbnails, text, links, properties, link refusal, print
// service), and every finding is one line of the diagnostic log. Lines that mean a broken program begin with
// "ИТОГ: СЛОМАНО". It changes nothing the user sees and leaves no document open.

import type { DocumentHandle, NativeEngine } from "../engine/native_engine";
import type { Invoke } from "../engine/wire";
import { ThumbnailRenderer, thumbKey } from "../render/thumbnail_renderer";
import type { QuorvanShell } from "../shell/services";
import { currentShell } from "../shell/services";

const CATALOG = "<< /Type /Catalog /Pages 2 0 R >>";
const HELVETICA = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

export const twoPageReference: readonly string[] = [
  CATALOG,
  "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
  "stream:BT /F1 24 Tf 40 300 Td (One) Tj ET",
  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
  "stream:BT /F1 24 Tf 40 300 Td (Two) Tj ET",
  HELVETICA,
];

export const shiftedReference: readonly string[] = [
  CATALOG,
  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
  "<< /Type /Page /Parent 2 0 R /MediaBox [-150 -200 150 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
  "stream:BT /F1 24 Tf -130 -170 Td (Revit) Tj ET",
  HELVETICA,
];

/** A classic PDF with a cross-reference table from object bodies; every character is ASCII, one byte. */
export function referencePdf(bodies: readonly string[]): Uint8Array {
  let text = "%PDF-1.4\n";
  const offsets: number[] = [];
  bodies.forEach((body, i) => {
    offsets.push(text.length);
    const n = i + 1;
    if (body.startsWith("stream:")) {
      const data = body.slice("stream:".length);
      text += `${n} 0 obj\n<< /Length ${data.length} >>\nstream\n${data}\nendstream\nendobj\n`;
    } else {
      text += `${n} 0 obj\n${body}\nendobj\n`;
    }
  });
  const table = text.length;
  text += `xref\n0 ${bodies.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) text += `${String(offset).padStart(10, "0")} 00000 n \n`;
  text += `trailer\n<< /Size ${bodies.length + 1} /Root 1 0 R >>\nstartxref\n${table}\n%%EOF\n`;
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i) & 0x7f;
  return bytes;
}

export interface SelfTestContext {
  engine: Pick<NativeEngine, "open" | "openExternal">;
  invoke: Invoke;
  /** The shell whose print service is checked; the window's by default. */
  shell?: Pick<QuorvanShell, "printPdf"> | null;
  /** How long thumbnails may take (2500 ms). */
  thumbnailWaitMs?: number;
  now?: () => Date;
}

function asText(value: unknown): string {
  if (value instanceof Error) return `${value.name}: ${value.message}`;
  return typeof value === "string" ? value : String(value);
}

function asJson(value: unknown): string {
  if (value instanceof Error) {
    const code = (value as { code?: unknown }).code;
    return JSON.stringify(code === undefined ? { name: value.name, message: value.message } : { code, message: value.message });
  }
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

const describeField = (value: unknown) => (value === undefined ? "undefined" : String(value));

/** Runs the whole self-test; only writing the first reference file may fail out of it. */
export async function runSelfTest(context: SelfTestContext): Promise<void> {
  const { engine, invoke } = context;
  const log = async (line: string) => {
    try {
      await invoke("write_diagnostic", { line });
    } catch {
      // the log is all there is to tell; nothing else to do
    }
  };
  const wait = context.thumbnailWaitMs ?? 2500;
  const shell = context.shell === undefined ? currentShell() : context.shell;

  await log(`--- самодиагностика ${(context.now ? context.now() : new Date()).toISOString()} ---`);
  const reference = referencePdf(twoPageReference);
  const path = (await invoke("write_temp_pdf", { bytes: Array.from(reference) })) as string;
  await log(`эталон записан: ${path}`);

  const opened: DocumentHandle[] = [];
  try {
    const handle = await engine.open({ kind: "path", path });
    opened.push(handle);
    const { info } = handle;
    await log(`открыт: страниц ${info.pageCount}, байт ${info.byteLen}`);
    await log(`геометрия[0]: ${JSON.stringify(info.pages[0] ?? null)}`);

    const raw = (await invoke("render_page", { docId: handle.sourceId, index: 0, width: 100 })) as
      | { constructor?: { name?: string }; byteLength?: number; length?: number }
      | null;
    await log(
      `render_page вернул: ${typeof raw}, конструктор ${describeField(raw?.constructor?.name)}, byteLength ${describeField(raw?.byteLength)}, length ${describeField(raw?.length)}`,
    );

    const bitmap = await handle.renderPage(0, { kind: "width", width: 100 });
    await log(`renderPage: ${bitmap.width}×${bitmap.height}, байт ${bitmap.rgba.length}`);
    const expected = bitmap.width * bitmap.height * 4;
    await log(
      bitmap.rgba.length === expected
        ? "ИТОГ: отрисовка работает"
        : `ИТОГ: СЛОМАНО — ожидалось ${expected} байт, получено ${bitmap.rgba.length}`,
    );

    const thumbs = new ThumbnailRenderer();
    thumbs.addDocument(handle);
    const reported = new Set<string>();
    const stop = thumbs.subscribe((key) => reported.add(key));
    thumbs.request(info.pages.map((_, i) => ({ source: handle.sourceId, pageIndex: i, width: 120, priority: i })));
    await new Promise((resolve) => setTimeout(resolve, wait));
    stop();
    const first = thumbs.get(thumbKey(handle.sourceId, 0, 120));
    await log(
      `миниатюры: готово ${reported.size} из ${info.pageCount}, первая ${first ? `${first.width}×${first.height}` : "НЕ ОТРИСОВАНА"}`,
    );
    thumbs.clear();

    const runs = await handle.pageText(0);
    await log(`pageText: кусков ${runs.length}, первый ${runs[0] ? JSON.stringify(runs[0].text) : "null"}`);
    const links = await handle.pageLinks(0);
    await log(`pageLinks: ${links.length} (у эталона их нет — ждём ноль)`);

    await invoke("write_temp_pdf", { bytes: Array.from(referencePdf(shiftedReference)) });
    const shifted = await engine.open({ kind: "path", path });
    opened.push(shifted);
    const sheet = shifted.info.pages[0];
    const shiftedRuns = await shifted.pageText(0);
    const run = shiftedRuns[0];
    const inside =
      sheet !== undefined &&
      run !== undefined &&
      run.x >= 0 &&
      run.y >= 0 &&
      run.x < sheet.widthPt &&
      run.y < sheet.heightPt;
    await log(
      `сдвинутый лист ${sheet?.widthPt}×${sheet?.heightPt}: кусков ${shiftedRuns.length}, первый ${run ? JSON.stringify(run) : "null"} — ${inside ? "в границах листа" : "ИТОГ: СЛОМАНО — слой чтения за краем листа"}`,
    );
    opened.pop();
    await shifted.close();

    const meta = await handle.meta();
    await log(`meta: версия ${JSON.stringify(meta.version)}, чем сделан ${JSON.stringify(meta.producer)}`);

    let opensForeign = false;
    try {
      await engine.openExternal("javascript:alert(1)");
      opensForeign = true;
    } catch (error) {
      await log(`openExternal отверг чужую схему: ${asText(error)}`);
    }
    if (opensForeign) await log("ИТОГ: СЛОМАНО — оболочка согласилась открыть javascript:");

    // The desktop prints a file through the shell's print service (a PDF in a frame is not shown here).
    await log(
      typeof shell?.printPdf === "function" ? "служба печати: есть" : "служба печати: НЕТ — печать не откроется",
    );
  } catch (failure) {
    await log(`ИТОГ: СЛОМАНО — ${asText(failure)} | ${asJson(failure)}`);
  } finally {
    for (const handle of opened) await handle.close().catch(() => undefined);
  }
}
