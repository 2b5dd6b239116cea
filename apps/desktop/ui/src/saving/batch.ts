// One action over many files, without opening them in a tab.

import type { DocumentHandle, NativeEngine } from "../engine/native_engine";
import { PdfEngineError } from "../engine/errors";
import { planOfDocument, rotatePages } from "../session/plan";
import type { PlannedPage } from "../session/plan";
import { baseName, fileNameOf, joinPath, megabytes, normalPath, splitPlanAtCuts } from "./plan_build";

export type BatchAction = "merge" | "split-pages" | "rotate" | "sign";

export interface BatchJob {
  action: BatchAction;
  paths: string[];
  /** The merge's file, or the folder of the other actions. */
  target: string;
  rotation: 90 | 180 | 270;
  signature: number | null;
}

export interface BatchProgress {
  done: number;
  total: number;
  current: string;
}

export interface BatchOutcome {
  written: number;
  /** The merge's result text (shown as it stands). */
  mergedText?: string;
  mergedPath?: string;
}

type Engine = Pick<NativeEngine, "open" | "applyPlan">;

// The batch never replaces one of its own sources, nor a file it wrote earlier in the same run (two
// sources of one name in different folders would otherwise leave only the last one's result).
function guardTarget(path: string, sources: ReadonlySet<string>, written: ReadonlySet<string>): void {
  const target = normalPath(path);
  if (sources.has(target)) {
    throw new PdfEngineError(
      "unsupported",
      `Результат лёг бы поверх исходного файла «${fileNameOf(path)}». Выберите другое место.`,
    );
  }
  if (written.has(target)) {
    throw new PdfEngineError(
      "unsupported",
      `Два результата легли бы в один файл «${fileNameOf(path)}»: у исходных файлов одинаковые имена. Обработайте их по очереди.`,
    );
  }
}

/** The outputs known before anything is opened. */
export function plannedTargets(job: BatchJob): string[] {
  if (job.action === "merge") return [job.target];
  if (job.action === "split-pages") return [];
  return job.paths.map((path) => joinPath(job.target, `${baseName(fileNameOf(path))}.pdf`));
}

export async function runBatch(
  engine: Engine,
  job: BatchJob,
  onProgress: (progress: BatchProgress) => void,
): Promise<BatchOutcome> {
  const sources = new Set(job.paths.map(normalPath));
  const planned = new Set<string>();
  for (const target of plannedTargets(job)) {
    guardTarget(target, sources, planned);
    planned.add(normalPath(target));
  }
  const written = new Set<string>();
  const total = job.paths.length;

  if (job.action === "merge") {
    const opened: DocumentHandle[] = [];
    try {
      const pages: PlannedPage[] = [];
      for (let i = 0; i < total; i++) {
        const path = job.paths[i]!;
        onProgress({ done: i, total, current: fileNameOf(path) });
        const handle = await engine.open({ kind: "path", path });
        opened.push(handle);
        pages.push(...planOfDocument(handle.sourceId, handle.info.pageCount));
      }
      const result = await engine.applyPlan({ pages, stamps: [] }, { kind: "path", path: job.target });
      return {
        written: 1,
        mergedText: `Объединено ${total} файлов: ${result.pageCount} стр., ${megabytes(result.byteLen)} МБ`,
        mergedPath: result.path,
      };
    } finally {
      for (const handle of opened) handle.close().catch(() => undefined);
    }
  }

  if (job.action === "sign" && job.signature === null) {
    throw new PdfEngineError("unsupported", "Подпись не выбрана");
  }
  let count = 0;
  for (let i = 0; i < total; i++) {
    const path = job.paths[i]!;
    onProgress({ done: i, total, current: fileNameOf(path) });
    const handle = await engine.open({ kind: "path", path });
    try {
      const base = baseName(fileNameOf(path));
      const pages = planOfDocument(handle.sourceId, handle.info.pageCount);
      const write = async (plan: { pages: PlannedPage[]; stamps: unknown[] }, name: string) => {
        const target = joinPath(job.target, name);
        guardTarget(target, sources, written);
        await engine.applyPlan(plan, { kind: "path", path: target });
        written.add(normalPath(target));
        count++;
      };
      if (job.action === "split-pages") {
        const cuts = pages.map((_, i) => i);
        const parts = splitPlanAtCuts(pages, [], [], cuts);
        for (let k = 0; k < parts.length; k++) await write({ pages: parts[k]!.pages, stamps: [] }, `${base}-${k + 1}.pdf`);
      } else if (job.action === "rotate") {
        await write({ pages: rotatePages(pages, pages.map((_, i) => i), job.rotation), stamps: [] }, `${base}.pdf`);
      } else {
        const stamp = {
          signature: job.signature!,
          page: pages.length - 1,
          x: 0.58,
          y: 0.78,
          width: 0.3,
          rotationDeg: 0,
          opacity: 1,
        };
        await write({ pages, stamps: [stamp] }, `${base}.pdf`);
      }
    } finally {
      handle.close().catch(() => undefined);
    }
  }
  return { written: count };
}
