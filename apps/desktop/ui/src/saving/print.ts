// The print road of the desktop: the output document is written to a file in the temporary folder and that
// file goes to the shell's print service (GTK's print dialog). The page learns the temporary folder from the
// one command that writes there (`write_temp_pdf`), once per page.
//
//   const sent = await printPlan(engine, shellPrinting(), wholePlan(source), firstLabel);
//   status: sent ? "Документ отправлен в печать"
//                : "Окно печати не открылось. Сохраните документ и распечатайте его из просмотрщика."

import type { NativeEngine } from "../engine/native_engine";
import type { EditPlan } from "../engine/types";
import type { Invoke } from "../engine/wire";
import { invoke as windowInvoke } from "../engine/wire";
import type { QuorvanShell } from "../shell/services";
import { currentShell } from "../shell/services";

export interface PrintService {
  /** A path the output document may be written to for printing. */
  printPath(): Promise<string>;
  /** Shows the print dialog for the file; rejects when it could not be shown or sent. */
  printFile(path: string, title: string): Promise<void>;
}

export const PRINT_FILE = "quorvan-print.pdf";

// The temporary folder, asked once per back end.
const folders = new WeakMap<Invoke, Promise<string>>();

/** The folder part of a path ("/" for a file at the root). */
export function folderOf(path: string): string {
  const cut = path.lastIndexOf("/");
  return cut <= 0 ? "/" : path.slice(0, cut);
}

/** The print service of the window's shell, or null when the shell has none. */
export function shellPrinting(
  shell: Pick<QuorvanShell, "printPdf"> | null = currentShell(),
  invoke: Invoke = windowInvoke,
): PrintService | null {
  if (!shell || typeof shell.printPdf !== "function") return null;
  return {
    printPath: async () => {
      let asked = folders.get(invoke);
      if (!asked) {
        asked = invoke("write_temp_pdf", { bytes: [] }).then((path) => {
          if (typeof path !== "string" || !path.startsWith("/")) throw new Error("no temporary folder");
          return folderOf(path);
        });
        folders.set(invoke, asked);
        asked.catch(() => folders.delete(invoke));
      }
      const folder = await asked;
      return folder === "/" ? `/${PRINT_FILE}` : `${folder}/${PRINT_FILE}`;
    },
    printFile: (path, title) => shell.printPdf(path, title),
  };
}

/**
 * Prints an edit plan: its output is written to the print path and that file handed to the print service.
 * Answers true when the print dialog took it, false when there is no service or it failed to show (the
 * caller then suggests saving and printing from a viewer); an engine failure rejects as it is.
 */
export async function printPlan(
  engine: Pick<NativeEngine, "applyPlan">,
  printing: PrintService | null,
  plan: EditPlan,
  title: string,
): Promise<boolean> {
  if (!printing) return false;
  const path = await printing.printPath();
  const result = await engine.applyPlan(plan, { kind: "path", path });
  try {
    await printing.printFile(result.path, title);
    return true;
  } catch (error) {
    console.warn("[Quorvan] печать:", error);
    return false;
  }
}
