// The page's list of uncaught errors, `__errors`, read by the back end's self-test probe.

interface ErrorTarget {
  addEventListener(type: string, listener: (event: unknown) => void): void;
}

declare global {
  var __errors: string[] | undefined;
}

export function installErrorCollector(target: ErrorTarget = globalThis as unknown as ErrorTarget): string[] {
  const errors: string[] = [];
  globalThis.__errors = errors;
  target.addEventListener("error", (event) => {
    const e = event as { message?: unknown; error?: unknown };
    errors.push(typeof e.message === "string" && e.message !== "" ? e.message : textOf(e.error));
  });
  target.addEventListener("unhandledrejection", (event) => {
    errors.push(`promise: ${textOf((event as { reason?: unknown }).reason)}`);
  });
  return errors;
}

function textOf(value: unknown): string {
  if (typeof value === "string") return value;
  try {
    return String(value);
  } catch {
    return "?";
  }
}
