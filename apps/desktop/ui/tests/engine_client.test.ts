import { describe, expect, it } from "vitest";
import { DocumentHandle, NativeEngine } from "../src/engine/native_engine";
import { PdfEngineError, describeEngineError, engineErrorLine, fromWire } from "../src/engine/errors";
import { SignatureFileStore, newSignatureKey } from "../src/engine/signature_store";
import { unpackBitmap, unpackPicture } from "../src/engine/bytes";
import { FIVE_PAGES, bitmapAnswer, fakeInvoke } from "./helpers";

async function rejection(promise: Promise<unknown>): Promise<PdfEngineError> {
  try {
    await promise;
  } catch (error) {
    expect(error).toBeInstanceOf(PdfEngineError);
    return error as PdfEngineError;
  }
  throw new Error("expected a rejection");
}

function openHandle(handlers: Record<string, (args: any) => unknown> = {}) {
  const fake = fakeInvoke({ render_page: () => bitmapAnswer(2, 3), close_document: () => true, ...handlers });
  return { handle: new DocumentHandle(FIVE_PAGES, fake.invoke), calls: fake.calls };
}

describe("renderPage", () => {
  it("checks an aborted signal, then a closed handle, then the page index, before sending anything", async () => {
    const aborted = AbortSignal.abort();
    const cases: Array<{ name: string; close: boolean; signal?: AbortSignal; index: number; code: string; message: string }> = [
      { name: "aborted wins over closed and missing page", close: true, signal: aborted, index: 7, code: "cancelled", message: "Операция отменена" },
      { name: "closed wins over missing page", close: true, index: 7, code: "unsupported", message: "Документ уже закрыт" },
      { name: "missing page", close: false, index: 7, code: "no_such_page", message: "Страница 7 не найдена" },
      { name: "negative page", close: false, index: -1, code: "no_such_page", message: "Страница -1 не найдена" },
    ];
    for (const c of cases) {
      const { handle, calls } = openHandle();
      if (c.close) await handle.close();
      const sentBefore = calls.length;
      const error = await rejection(handle.renderPage(c.index, { kind: "width", width: 100 }, c.signal));
      expect([error.code, error.message], c.name).toEqual([c.code, c.message]);
      expect(calls.length, c.name).toBe(sentBefore);
    }
  });

  it("rounds width requests and clamps them to at least 1", async () => {
    for (const [given, sent] of [[99.5, 100], [0.3, 1], [0, 1], [-5, 1], [640, 640]] as const) {
      const { handle, calls } = openHandle();
      await handle.renderPage(0, { kind: "width", width: given });
      expect(calls[0]).toEqual({ command: "render_page", args: { docId: 3, index: 0, width: sent } });
    }
  });

  it("rounds region requests; sizes are at least 1 and negative offsets pass as they are", async () => {
    const { handle, calls } = openHandle({ render_region: () => bitmapAnswer(1, 1) });
    await handle.renderPage(4, { kind: "region", fullWidth: 0.2, x: -12.6, y: 3.4, width: 0.3, height: 10.5 });
    expect(calls[0]).toEqual({
      command: "render_region",
      args: { docId: 3, index: 4, fullWidth: 1, x: -13, y: 3, width: 1, height: 11 },
    });
  });

  it("unpacks the raw answer without copying the pixels", async () => {
    const buffer = bitmapAnswer(2, 3);
    const { handle } = openHandle({ render_page: () => buffer });
    const bitmap = await handle.renderPage(1, { kind: "width", width: 2 });
    expect([bitmap.width, bitmap.height, bitmap.rgba.length]).toEqual([2, 3, 24]);
    expect(bitmap.rgba.buffer).toBe(buffer);
    expect(bitmap.rgba.byteOffset).toBe(8);
  });
});

describe("unpackBitmap", () => {
  it("refuses answers that are not a whole bitmap", () => {
    const short = bitmapAnswer(4, 4).slice(0, 8 + 10);
    for (const [name, answer] of [
      ["json instead of bytes", { width: 1 }],
      ["shorter than the header", new ArrayBuffer(5)],
      ["fewer pixels than the header says", short],
    ] as const) {
      expect(() => unpackBitmap(answer), name).toThrow(PdfEngineError);
    }
  });

  it("reads a Uint8Array view at an offset", () => {
    const inner = new Uint8Array(bitmapAnswer(1, 2));
    const outer = new Uint8Array(inner.length + 4);
    outer.set(inner, 4);
    const bitmap = unpackBitmap(outer.subarray(4));
    expect([bitmap.width, bitmap.height, bitmap.rgba.length]).toEqual([1, 2, 8]);
  });
});

/** The first 24 bytes of a PNG: the signature and the IHDR chunk's length, type, width and height. */
function pngHead(width: number, height: number, extra = 10): ArrayBuffer {
  const bytes = new Uint8Array(24 + extra);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  const view = new DataView(bytes.buffer);
  view.setUint32(16, width);
  view.setUint32(20, height);
  return bytes.buffer;
}

describe("renderPicture", () => {
  it("asks for the region as a PNG and answers the file with its size, or the bitmap of a road that sent rows", async () => {
    const cases: Array<{ name: string; answer: ArrayBuffer; shape: unknown }> = [
      { name: "a PNG", answer: pngHead(1170, 748), shape: { width: 1170, height: 748, png: 34 } },
      { name: "raw rows", answer: bitmapAnswer(2, 3), shape: { width: 2, height: 3, rgba: 24 } },
    ];
    for (const c of cases) {
      const { handle, calls } = openHandle({ render_region: () => c.answer });
      const picture = await handle.renderPicture(1, { kind: "region", fullWidth: 2448, x: 10.4, y: 0, width: 20, height: 30 });
      expect(calls[0], c.name).toEqual({
        command: "render_region",
        args: { docId: 3, index: 1, fullWidth: 2448, x: 10, y: 0, width: 20, height: 30, png: true },
      });
      const shape = Object.fromEntries(Object.entries(picture).map(([k, v]) => [k, v instanceof Uint8Array ? v.byteLength : v]));
      expect(shape, c.name).toEqual(c.shape);
    }
  });

  it("refuses a PNG cut before its size, and bytes that are neither form", () => {
    for (const [name, answer] of [
      ["PNG signature only", pngHead(1, 1).slice(0, 12)],
      ["neither a PNG nor whole rows", new Uint8Array([1, 0, 0, 0, 1, 0, 0, 0, 9]).buffer],
    ] as const) {
      expect(() => unpackPicture(answer), name).toThrow(PdfEngineError);
    }
  });
});

describe("DocumentHandle", () => {
  it("sends docId first and converts byte arrays to number lists", async () => {
    const { handle, calls } = openHandle({
      add_text: () => 11,
      retype_text: () => 12,
      add_image: () => 13,
      objects_info: () => [],
      list_objects: () => [],
    });
    const font = { name: "Test", bytes: new Uint8Array([1, 2, 255]) };
    expect(await handle.addText(0, "Привет", font, 12, 10, 20, [1, 2, 3])).toBe(11);
    expect(await handle.retypeText(1, 5, "x", font)).toBe(12);
    expect(await handle.addImage(2, { width: 1, height: 1, rgba: new Uint8Array([9, 8, 7, 6]) }, 1, 2, 3, 4)).toBe(13);
    await handle.objectsInfo(0, new Set([4, 2]));
    await handle.listObjects(0);
    expect(calls.map((c) => [c.command, c.args])).toEqual([
      ["add_text", { docId: 3, pageIndex: 0, text: "Привет", font: { name: "Test", bytes: [1, 2, 255] }, sizePt: 12, x: 10, y: 20, color: [1, 2, 3] }],
      ["retype_text", { docId: 3, pageIndex: 1, object: 5, text: "x", font: { name: "Test", bytes: [1, 2, 255] } }],
      ["add_image", { docId: 3, pageIndex: 2, image: { width: 1, height: 1, rgba: [9, 8, 7, 6] }, x: 1, y: 2, width: 3, height: 4 }],
      ["objects_info", { docId: 3, page: 0, indices: [4, 2] }],
      ["list_objects", { docId: 3, page: 0, brief: false }],
    ]);
    expect(Object.keys(calls[0]!.args!)[0]).toBe("docId");
  });

  it("closes once, and every later operation fails without a command", async () => {
    const { handle, calls } = openHandle({ page_text: () => [] });
    await handle.close();
    await handle.close();
    expect(calls.filter((c) => c.command === "close_document")).toHaveLength(1);
    for (const operation of [() => handle.pageText(0), () => handle.meta(), () => handle.editObject(0, 1, {})]) {
      const error = await rejection(operation());
      expect([error.code, error.message]).toEqual(["unsupported", "Документ уже закрыт"]);
    }
    expect(calls).toHaveLength(1);
  });

  it("clears the open flag before close_document answers, and passes its rejection on unchanged", async () => {
    const refusal = { code: "io", message: "disk" };
    const { handle } = openHandle({
      close_document: () => {
        throw refusal;
      },
    });
    await expect(handle.close()).rejects.toBe(refusal);
    expect(handle.isOpen).toBe(false);
  });

  it("turns every rejection into a PdfEngineError", async () => {
    const { handle } = openHandle({
      page_text: () => {
        throw { code: "no_such_page", message: "нет" };
      },
      page_links: () => {
        throw "invalid args `page` for command `page_links`: missing field";
      },
    });
    const a = await rejection(handle.pageText(9));
    expect([a.code, a.message]).toEqual(["no_such_page", "нет"]);
    const b = await rejection(handle.pageLinks(0));
    expect(b.code).toBe("pdfium");
    expect(b.message).toBe("invalid args `page` for command `page_links`: missing field");
  });
});

describe("NativeEngine", () => {
  it("opens with password null when none is given, and with the password when given", async () => {
    const { invoke, calls } = fakeInvoke({ open_document: () => FIVE_PAGES });
    const engine = new NativeEngine(invoke);
    const handle = await engine.open({ kind: "path", path: "/tmp/a.pdf" });
    await engine.open({ kind: "path", path: "/tmp/a.pdf" }, { password: "секрет" });
    expect(calls.map((c) => c.args)).toEqual([
      { path: "/tmp/a.pdf", password: null },
      { path: "/tmp/a.pdf", password: "секрет" },
    ]);
    expect([handle.sourceId, handle.info.pageCount]).toEqual([3, 5]);
    expect(engine.engineLimits.maxFileBytes).toBe(Number.POSITIVE_INFINITY);
  });

  it("keeps password_required as its code", async () => {
    const { invoke } = fakeInvoke({
      open_document: () => {
        throw { code: "password_required", message: "нужен пароль" };
      },
    });
    const error = await rejection(new NativeEngine(invoke).open({ kind: "path", path: "/x.pdf" }));
    expect(error.code).toBe("password_required");
  });

  it("checks applyPlan in order: aborted, output kind, empty plan, without calling the back end", async () => {
    const { invoke, calls } = fakeInvoke({ apply_plan: () => ({ path: "/o.pdf", byteLen: 5, pageCount: 1, road: "update", warnings: ["w", 3], extra: 1 }) });
    const engine = new NativeEngine(invoke);
    const aborted = AbortSignal.abort();
    const cases = [
      { plan: { pages: [] }, output: { kind: "bytes" }, signal: aborted, code: "cancelled", message: "Операция отменена" },
      { plan: { pages: [] }, output: { kind: "bytes" }, code: "unsupported", message: "Нативное ядро пишет результат потоком в файл — держать его в памяти незачем" },
      { plan: { pages: [] }, output: { kind: "path", path: "/o.pdf" }, code: "malformed", message: "В документе не осталось ни одной страницы" },
    ];
    for (const c of cases) {
      const error = await rejection(engine.applyPlan(c.plan, c.output, c.signal));
      expect([error.code, error.message]).toEqual([c.code, c.message]);
    }
    expect(calls).toHaveLength(0);
    const plan = { pages: [{ source: 3, pageIndex: 0, rotationDeg: 0 }], stamps: [] };
    expect(await engine.applyPlan(plan, { kind: "path", path: "/o.pdf" })).toEqual({
      path: "/o.pdf",
      byteLen: 5,
      pageCount: 1,
      road: "update",
      warnings: ["w"],
    });
    expect(calls[0]).toEqual({ command: "apply_plan", args: { plan, path: "/o.pdf" } });
  });

  it("converts fonts and signature pictures both ways", async () => {
    const { invoke, calls } = fakeInvoke({
      load_font: () => ({ name: "DejaVu Sans", bytes: [0, 1, 2] }),
      missing_glyphs: () => "Ж",
      add_signature: () => ({ id: 4, width: 1, height: 1, inkCoverage: 0.5, rgba: [1, 2, 3, 4] }),
      remove_signature: () => {
        throw "gone";
      },
    });
    const engine = new NativeEngine(invoke);
    const font = await engine.loadFont("/f.ttf");
    expect(font.bytes).toBeInstanceOf(Uint8Array);
    expect(Array.from(font.bytes)).toEqual([0, 1, 2]);
    expect(await engine.missingGlyphs(font, "Жук")).toBe("Ж");
    expect(calls[1]!.args).toEqual({ font: [0, 1, 2], text: "Жук" });
    const image = await engine.addSignature({ width: 1, height: 1, rgba: new Uint8Array([5, 6, 7, 8]) });
    expect(calls[2]!.args).toEqual({ width: 1, height: 1, rgba: [5, 6, 7, 8] });
    expect(image.rgba).toBeInstanceOf(Uint8Array);
    expect(image.inkCoverage).toBe(0.5);
    // removeSignature passes the back end's rejection on as it came
    await expect(engine.removeSignature(4)).rejects.toBe("gone");
  });
});

describe("fromWire and describeEngineError", () => {
  it("maps whatever a command rejected with", () => {
    const own = new PdfEngineError("io", "x");
    expect(fromWire(own)).toBe(own);
    const cases: Array<[string, unknown, string, string]> = [
      ["CommandError object", { code: "malformed", message: "битый" }, "malformed", "битый"],
      ["plain refusal", "Command foo not found", "pdfium", "Command foo not found"],
      ["object without message", { code: "io" }, "pdfium", "[object Object]"],
      ["message that is not text", { code: "io", message: 5 }, "pdfium", "[object Object]"],
      ["null", null, "pdfium", "null"],
      ["Error", new TypeError("Load failed"), "pdfium", "Load failed"],
    ];
    for (const [name, value, code, message] of cases) {
      const error = fromWire(value);
      expect([error.name, error.code, error.message], name).toEqual(["PdfEngineError", code, message]);
    }
    expect(fromWire("x").cause).toBe("x");
  });

  it("gives title and hint per code, and one line for the status", () => {
    const cases: Array<[string, string, string | undefined]> = [
      ["password_required", "Документ защищён паролем", "Введите пароль, чтобы открыть его."],
      ["malformed", "Файл повреждён или не является PDF", "msg"],
      ["no_transparency", "В этой картинке ничего не видно", "Похоже, файл пустой: ни росчерка, ни следа чернил в нём нет."],
      ["cancelled", "Операция отменена", undefined],
      ["engine_init", "Не удалось запустить движок", "msg"],
      ["no_such_page", "Страница не найдена", undefined],
      ["io", "Не удалось прочитать файл", "msg"],
      ["unsupported", "Так здесь нельзя", "msg"],
      ["pdfium", "Ошибка обработки документа", "msg"],
      ["something_new", "Ошибка обработки документа", "msg"],
    ];
    for (const [code, title, hint] of cases) {
      expect(describeEngineError(new PdfEngineError(code, "msg")), code).toEqual(hint ? { title, hint } : { title });
    }
    expect(engineErrorLine("invalid args `x` for command `y`: z")).toBe(
      "Ошибка обработки документа. invalid args `x` for command `y`: z",
    );
    expect(engineErrorLine({ code: "cancelled", message: "whatever" })).toBe("Операция отменена");
  });
});

describe("SignatureFileStore", () => {
  it("makes keys the back end accepts", () => {
    expect(newSignatureKey(0, 0)).toBe("sig-0-0");
    expect(newSignatureKey(1_700_000_000_000, 0.999999999)).toBe(`sig-${(1_700_000_000_000).toString(36)}-${(16777214).toString(36)}`);
    for (const random of [0, 0.5, 0.9999999]) {
      expect(newSignatureKey(Date.UTC(2030, 0, 1), random)).toMatch(/^sig-[0-9a-z]+-[0-9a-z]+$/);
    }
  });

  it("saves with the clock's key and time, lists with byte arrays, and passes rejections on", async () => {
    const { invoke, calls } = fakeInvoke({
      save_signature_file: () => null,
      list_saved_signatures: () => [{ key: "sig-a-b", name: "Моя", bytes: [137, 80], addedAt: 5 }],
      delete_signature_file: () => {
        throw { code: "io", message: "нет доступа" };
      },
    });
    const store = new SignatureFileStore(invoke, { now: () => 36, random: () => 0.5 });
    const bytes = new Uint8Array([1, 2]);
    const saved = await store.save("Моя", bytes);
    expect(saved).toEqual({ key: "sig-10-" + Math.floor(0.5 * 16777215).toString(36), name: "Моя", bytes, addedAt: 36 });
    expect(calls[0]!.args).toEqual({ key: saved.key, name: "Моя", bytes: [1, 2], addedAt: 36 });
    const [item] = await store.list();
    expect(item!.bytes).toBeInstanceOf(Uint8Array);
    expect(Array.from(item!.bytes)).toEqual([137, 80]);
    await expect(store.remove("sig-a-b")).rejects.toEqual({ code: "io", message: "нет доступа" });
  });
});
