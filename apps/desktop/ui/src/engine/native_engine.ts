// The page's client of the back end's document commands.

import type {
  Bitmap,
  Color,
  DocumentComment,
  DocumentFont,
  DocumentInfo,
  DocumentInput,
  DocumentMeta,
  EditPlan,
  FontEntry,
  FontInput,
  FormField,
  ImageInput,
  LiveOp,
  ObjectInfo,
  OpenedDocument,
  OpenOptions,
  OutlineEntry,
  PageLink,
  PlanOutput,
  PlanResult,
  PngPicture,
  RegionRequest,
  RenderRequest,
  SearchHit,
  SearchOptions,
  SignatureImage,
  SignatureInfo,
  TextRun,
} from "./types";
import { PdfEngineError } from "./errors";
import { bytesFromWire, bytesToWire, unpackBitmap, unpackPicture } from "./bytes";
import type { Invoke } from "./wire";
import { invoke as windowInvoke } from "./wire";

type Args = Record<string, unknown>;

/** Calls a command and turns any rejection into a PdfEngineError. */
async function call<T>(invoke: Invoke, command: string, args?: Args, signal?: AbortSignal): Promise<T> {
  try {
    return (await invoke(command, args, signal)) as T;
  } catch (error) {
    if (signal?.aborted) throw cancelled();
    throw PdfEngineError.fromWire(error);
  }
}

function cancelled(): PdfEngineError {
  return new PdfEngineError("cancelled", "Операция отменена");
}

export function renderWidthFor(request: { width: number }): number {
  return Math.max(1, Math.round(request.width));
}

export class DocumentHandle {
  readonly sourceId: number;
  readonly info: DocumentInfo;
  #open = true;
  readonly #invoke: Invoke;
  /** Page index → the annotations its drawings leave out (comments a save removes). */
  #leftOut: ReadonlyMap<number, readonly number[]> = new Map();

  constructor(opened: OpenedDocument, invoke: Invoke) {
    this.sourceId = opened.docId;
    this.info = opened.info;
    this.#invoke = invoke;
  }

  get isOpen(): boolean {
    return this.#open;
  }

  #ensureOpen(): void {
    if (!this.#open) throw new PdfEngineError("unsupported", "Документ уже закрыт");
  }

  async #call<T>(command: string, args: Args = {}, signal?: AbortSignal): Promise<T> {
    this.#ensureOpen();
    return call<T>(this.#invoke, command, { docId: this.sourceId, ...args }, signal);
  }

  /** The annotations each page's drawings leave out from now on, by their places in the page's /Annots. */
  leaveOut(byPage: ReadonlyMap<number, readonly number[]>): void {
    this.#leftOut = byPage;
  }

  async renderPage(index: number, request: RenderRequest, signal?: AbortSignal): Promise<Bitmap> {
    return unpackBitmap(await this.#render(index, request, {}, signal));
  }

  /**
   * A region asked for as a PNG, for the roads where the page receives bytes over HTTP: a few per cent of the
   * raw rows' size. A road that answers raw rows anyway gives the bitmap.
   */
  async renderPicture(index: number, region: RegionRequest, signal?: AbortSignal): Promise<Bitmap | PngPicture> {
    return unpackPicture(await this.#render(index, region, { png: true }, signal));
  }

  async #render(index: number, request: RenderRequest, extra: Args, signal?: AbortSignal): Promise<unknown> {
    if (signal?.aborted) throw cancelled();
    this.#ensureOpen();
    if (!this.info.pages[index]) {
      throw new PdfEngineError("no_such_page", `Страница ${index} не найдена`);
    }
    const hide = this.#leftOut.get(index);
    const leftOut = hide && hide.length > 0 ? { hide } : {};
    return request.kind === "width"
      ? this.#call<unknown>("render_page", { index, width: renderWidthFor(request), ...leftOut }, signal)
      : this.#call<unknown>(
          "render_region",
          {
            index,
            fullWidth: Math.max(1, Math.round(request.fullWidth)),
            x: Math.round(request.x),
            y: Math.round(request.y),
            width: Math.max(1, Math.round(request.width)),
            height: Math.max(1, Math.round(request.height)),
            ...extra,
            ...leftOut,
          },
          signal,
        );
  }

  pageText(page: number, signal?: AbortSignal): Promise<TextRun[]> {
    return this.#call("page_text", { page }, signal);
  }

  pageLinks(page: number, signal?: AbortSignal): Promise<PageLink[]> {
    return this.#call("page_links", { page }, signal);
  }

  /** With `pages`, only `pageCount` pages from `fromPage`. */
  search(query: string, options: SearchOptions, limit: number, pages?: { fromPage: number; pageCount: number }): Promise<SearchHit[]> {
    return this.#call("search_text", { query, options, limit, ...pages });
  }

  listObjects(page: number, options: { brief?: boolean } = {}): Promise<ObjectInfo[]> {
    return this.#call("list_objects", { page, brief: options.brief ?? false });
  }

  objectInfo(page: number, index: number): Promise<ObjectInfo | null> {
    return this.#call("object_info", { page, index });
  }

  objectsInfo(page: number, indices: Iterable<number>): Promise<ObjectInfo[]> {
    return this.#call("objects_info", { page, indices: Array.from(indices) });
  }

  async editObject(page: number, object: number, op: LiveOp): Promise<void> {
    await this.#call("edit_object", { page, object, op });
  }

  redactionBlocked(page: number, x: number, y: number, width: number, height: number): Promise<boolean> {
    return this.#call("redaction_blocked", { page, x, y, width, height });
  }

  /** (x, y) from the lower-left corner of the page as shown turned `turnDeg` (the plan's turn) beyond its own
   * rotation: the text stands upright there. */
  addText(
    pageIndex: number,
    text: string,
    font: FontInput,
    sizePt: number,
    x: number,
    y: number,
    color: Color,
    turnDeg = 0,
  ): Promise<number> {
    return this.#call("add_text", {
      pageIndex,
      text,
      font: { name: font.name, bytes: bytesToWire(font.bytes) },
      sizePt,
      x,
      y,
      color,
      ...(turnDeg !== 0 ? { turnDeg } : {}),
    });
  }

  retypeText(pageIndex: number, object: number, text: string, font: FontInput): Promise<number> {
    return this.#call("retype_text", {
      pageIndex,
      object,
      text,
      font: { name: font.name, bytes: bytesToWire(font.bytes) },
    });
  }

  /** (x, y) of the page as shown turned `turnDeg` beyond its own rotation, as for `addText`. */
  addImage(pageIndex: number, image: ImageInput, x: number, y: number, width: number, height: number, turnDeg = 0): Promise<number> {
    return this.#call("add_image", {
      pageIndex,
      image: { width: image.width, height: image.height, rgba: bytesToWire(image.rgba) },
      x,
      y,
      width,
      height,
      ...(turnDeg !== 0 ? { turnDeg } : {}),
    });
  }

  documentFonts(maxPages: number): Promise<DocumentFont[]> {
    return this.#call("document_fonts", { maxPages });
  }

  fontRepertoire(maxPages: number): Promise<Record<string, string>> {
    return this.#call("font_repertoire", { maxPages });
  }

  outline(): Promise<OutlineEntry[]> {
    return this.#call("document_outline");
  }

  meta(): Promise<DocumentMeta> {
    return this.#call("document_meta");
  }

  formFields(): Promise<FormField[]> {
    return this.#call("form_fields");
  }

  signatures(): Promise<SignatureInfo[]> {
    return this.#call("document_signatures");
  }

  comments(): Promise<DocumentComment[]> {
    return this.#call("document_comments");
  }

  /** Only the first close reaches the back end; its rejection is passed on as it is. */
  async close(): Promise<void> {
    if (!this.#open) return;
    this.#open = false;
    await this.#invoke("close_document", { docId: this.sourceId });
  }
}

export class NativeEngine {
  readonly kind = "native";
  readonly engineLimits = { maxFileBytes: Number.POSITIVE_INFINITY } as const;
  readonly #invoke: Invoke;

  constructor(invoke: Invoke = windowInvoke) {
    this.#invoke = invoke;
  }

  async open(input: DocumentInput, options: OpenOptions = {}): Promise<DocumentHandle> {
    const opened = await call<OpenedDocument>(this.#invoke, "open_document", {
      path: input.path,
      password: options.password ?? null,
    });
    return new DocumentHandle(opened, this.#invoke);
  }

  async openSample(): Promise<DocumentHandle> {
    return new DocumentHandle(await call<OpenedDocument>(this.#invoke, "open_sample"), this.#invoke);
  }

  async openBlank(): Promise<DocumentHandle> {
    return new DocumentHandle(await call<OpenedDocument>(this.#invoke, "open_blank"), this.#invoke);
  }

  async applyPlan(plan: EditPlan, output: PlanOutput, signal?: AbortSignal): Promise<PlanResult> {
    if (signal?.aborted) throw cancelled();
    if (output.kind !== "path" || typeof (output as { path?: unknown }).path !== "string") {
      throw new PdfEngineError(
        "unsupported",
        "Нативное ядро пишет результат потоком в файл — держать его в памяти незачем",
      );
    }
    if (!Array.isArray(plan.pages) || plan.pages.length === 0) {
      throw new PdfEngineError("malformed", "В документе не осталось ни одной страницы");
    }
    const result = await call<PlanResult>(this.#invoke, "apply_plan", { plan, path: output.path });
    return {
      path: result.path,
      byteLen: result.byteLen,
      pageCount: result.pageCount,
      ...(typeof result.road === "string" ? { road: result.road } : {}),
      warnings: Array.isArray(result.warnings) ? result.warnings.filter((w) => typeof w === "string") : [],
    };
  }

  systemFonts(): Promise<FontEntry[]> {
    return call(this.#invoke, "list_system_fonts");
  }

  async loadFont(path: string): Promise<FontInput> {
    const answer = await call<{ name: string; bytes: unknown }>(this.#invoke, "load_font", { path });
    return { name: answer.name, bytes: bytesFromWire(answer.bytes) };
  }

  missingGlyphs(font: FontInput, text: string): Promise<string> {
    return call(this.#invoke, "missing_glyphs", { font: bytesToWire(font.bytes), text });
  }

  async addSignature(image: ImageInput): Promise<SignatureImage> {
    const answer = await call<Omit<SignatureImage, "rgba"> & { rgba: unknown }>(this.#invoke, "add_signature", {
      width: image.width,
      height: image.height,
      rgba: bytesToWire(image.rgba),
    });
    return {
      id: answer.id,
      width: answer.width,
      height: answer.height,
      inkCoverage: answer.inkCoverage,
      rgba: bytesFromWire(answer.rgba),
    };
  }

  /** The rejection is passed on as it is: callers drop the signature whatever the back end says. */
  async removeSignature(id: number): Promise<void> {
    await this.#invoke("remove_signature", { id });
  }

  async openExternal(url: string): Promise<void> {
    await call(this.#invoke, "open_external", { url });
  }
}
