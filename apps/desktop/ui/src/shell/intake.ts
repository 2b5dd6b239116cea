// Files coming into the program: from the command line, from drops and from the open button of a tab.

export const ACCEPTED_EXTENSIONS = [
  "pdf", "png", "jpg", "jpeg", "webp", "bmp", "gif", "tif", "tiff", "heic", "heif",
] as const;

const ACCEPTED = new RegExp(`\\.(${ACCEPTED_EXTENSIONS.join("|")})$`, "i");

/** Dropped paths whose names end in a dot and an accepted extension (any case). */
export function acceptedDropPaths(paths: readonly string[]): string[] {
  return paths.filter((path) => ACCEPTED.test(path));
}

export function isPdfPath(path: string): boolean {
  return /\.pdf$/i.test(path);
}

/** The part of a path after its last slash or backslash. */
export function fileName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

export interface IntakeResult {
  paths: string[];
  together: boolean;
}

export interface IntakeDeps {
  /** The remembered answer for several files, or null to ask. */
  rememberedAnswer(): "вместе" | "порознь" | null;
  /** Asks the user about files dropped or not; answers true (together), false (apart) or null (cancelled). */
  askTogether(paths: string[], dropped: boolean): Promise<boolean | null>;
  /** The back end's picture conversion: the path of the PDF it wrote. */
  imageToPdf(path: string): Promise<string>;
  /** Receives the paths that could not be converted; an empty list hides the strip. */
  showFailed(paths: string[]): void;
  log?(message: string, ...details: unknown[]): void;
}

export async function decideTogether(paths: string[], deps: IntakeDeps, dropped = false): Promise<boolean | null> {
  if (paths.length < 2) return false;
  const remembered = deps.rememberedAnswer();
  if (remembered !== null) return remembered === "вместе";
  return deps.askTogether(paths, dropped);
}

/** Keeps PDF paths and puts each picture's new PDF in its place, one after the other in order. */
export async function convertToPdf(paths: string[], deps: IntakeDeps): Promise<string[]> {
  const pdfs: string[] = [];
  const failed: string[] = [];
  for (const path of paths) {
    if (isPdfPath(path)) {
      pdfs.push(path);
      continue;
    }
    try {
      pdfs.push(await deps.imageToPdf(path));
    } catch (error) {
      (deps.log ?? console.warn)("[Quorvan] картинка не стала страницей:", path, error);
      failed.push(path);
    }
  }
  deps.showFailed(failed);
  return pdfs;
}

/** The whole intake of files dropped or not; null when it was cancelled or no PDF is left. */
export async function runIntake(paths: string[], deps: IntakeDeps, dropped = false): Promise<IntakeResult | null> {
  const together = await decideTogether(paths, deps, dropped);
  if (together === null) return null;
  const pdfs = await convertToPdf(paths, deps);
  if (pdfs.length === 0) return null;
  return { paths: pdfs, together: together && pdfs.length > 1 };
}
