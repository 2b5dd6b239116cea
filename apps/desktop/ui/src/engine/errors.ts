// The page's one error type for everything the back end (or the page itself) refuses.

export type EngineErrorCode =
  | "io"
  | "password_required"
  | "malformed"
  | "no_transparency"
  | "no_such_page"
  | "engine_init"
  | "pdfium"
  | "cancelled"
  | "unsupported";

export class PdfEngineError extends Error {
  override readonly name = "PdfEngineError";
  readonly code: string;

  constructor(code: string, message: string, cause?: unknown) {
    super(message, cause === undefined ? undefined : { cause });
    this.code = code;
  }

  /** Makes a PdfEngineError of whatever a command rejected with. */
  static fromWire(value: unknown): PdfEngineError {
    if (value instanceof PdfEngineError) return value;
    if (
      value !== null &&
      typeof value === "object" &&
      "code" in value &&
      "message" in value &&
      typeof (value as { message: unknown }).message === "string"
    ) {
      const record = value as { code: unknown; message: string };
      return new PdfEngineError(String(record.code), record.message);
    }
    return new PdfEngineError("pdfium", textOf(value), value);
  }
}

export const fromWire = PdfEngineError.fromWire;

function textOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (value instanceof Error) return value.message;
  return String(value);
}

export interface EngineErrorText {
  title: string;
  hint?: string;
}

// How the engine words each kind of failure around its own detail ("{}" stands for the detail).
const ENGINE_WRAPPERS: Readonly<Record<string, string>> = {
  io: "не удалось открыть файл: {}",
  malformed: "файл повреждён или не является PDF: {}",
  engine_init: "PDFium не инициализирован: {}",
  pdfium: "ошибка PDFium: {}",
};

/** The engine's own words about a failure, without the wrapper its kind already says. */
export function engineWords(error: PdfEngineError): string {
  const [before, after] = (ENGINE_WRAPPERS[error.code] ?? "{}").split("{}") as [string, string];
  const m = error.message;
  return m.startsWith(before) && m.endsWith(after) && m.length > before.length + after.length
    ? m.slice(before.length, m.length - after.length)
    : m;
}

/** The title and hint shown for an engine error, in Russian; the translator gives their English. */
export function describeEngineError(error: PdfEngineError): EngineErrorText {
  switch (error.code) {
    case "password_required":
      return { title: "Документ защищён паролем", hint: "Введите пароль, чтобы открыть его." };
    case "malformed":
      // The engine's own words say what is wrong with the file.
      return withHint("Файл повреждён или не является PDF", engineWords(error));
    case "no_transparency":
      return {
        title: "В этой картинке ничего не видно",
        hint: "Похоже, файл пустой: ни росчерка, ни следа чернил в нём нет.",
      };
    case "cancelled":
      return { title: "Операция отменена" };
    case "engine_init":
      return withHint("Не удалось запустить движок", engineWords(error));
    case "no_such_page":
      return { title: "Страница не найдена" };
    case "io":
      return withHint("Не удалось прочитать файл", engineWords(error));
    case "unsupported":
      return withHint("Так здесь нельзя", engineWords(error));
    default:
      return withHint("Ошибка обработки документа", engineWords(error));
  }
}

function withHint(title: string, hint: string): EngineErrorText {
  return hint ? { title, hint } : { title };
}

/** The one line shown in a status or error line: the title, then ". " and the hint when there is one. */
export function engineErrorLine(error: unknown): string {
  const { title, hint } = describeEngineError(PdfEngineError.fromWire(error));
  return hint ? `${title}. ${hint}` : title;
}
