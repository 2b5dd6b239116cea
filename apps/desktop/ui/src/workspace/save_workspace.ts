// Saving the workspace: one edit plan to a chosen file, or one plan per part into a chosen folder when the
// page list is cut. Printing writes the one-file plan to a file for the shell's print service.

import type { NativeEngine } from "../engine/native_engine";
import { PdfEngineError, engineErrorLine, engineWords } from "../engine/errors";
import type { FormField } from "../engine/types";
import { clock } from "../foundation/clock";
import { PRODUCT } from "../foundation/product";
import type { PrintService } from "../saving/print";
import { printPlan, shellPrinting } from "../saving/print";
import type { SaveSource } from "../saving/plan_build";
import { baseName, fileNameOf, joinPath, partBounds, partPlans, wholePlan } from "../saving/plan_build";
import { pagesNote, sizeNote } from "../session/amounts";
import { withSaveWarnings } from "../saving/save_warnings";
import { saveKeepsSignatures } from "../saving/signed_save";
import { coveredByWatermark } from "../stamps/watermark";
import { note } from "../session/session";
import type { SessionState } from "../session/session";
import type { WorkspaceStore } from "../session/workspace_store";

type Engine = Pick<NativeEngine, "applyPlan">;

export interface SaveDeps {
  pickSavePath: (defaultPath: string) => Promise<string | null>;
  pickSaveDir: () => Promise<string | null>;
  /** The first document's form fields as its queries loaded them: a part takes the fills of its pages. */
  fields?: readonly FormField[];
  /** How many digital signatures the first document holds. */
  signatureCount?: number;
  /** Asked before a save that would rewrite a signed first document; the save goes on only on true. */
  confirmSignedRewrite?: () => Promise<boolean>;
}

export function saveSourceOf(store: WorkspaceStore, fields: readonly FormField[] = []): SaveSource {
  const s = store.session;
  const first = store.state.handles.keys().next();
  // Pages appended since the watermark was laid get it in the tab after the next render; a save right after
  // the append must not go without it.
  // A stamp whose picture left the library is neither drawn nor selectable: the save leaves it out too.
  const pictures = store.state.signatures;
  const shown = s.stamps.filter((stamp) => pictures.some((p) => p.id === stamp.signature));
  const stamps = coveredByWatermark(shown, s.plan, store.state.documents, (id) => pictures.find((p) => p.id === id));
  return {
    plan: s.plan,
    stamps,
    markups: s.markups,
    annotations: s.annotations,
    drawings: s.drawings,
    callouts: s.callouts,
    fileComments: s.fileComments,
    cuts: s.cuts,
    fills: s.fills,
    numbering: s.numbering,
    crop: s.crop,
    content: s.content,
    fields,
    ...(first.done ? {} : { firstSource: first.value }),
  };
}

/** The parts of the session a save writes; a save clears `dirty` only when none of them changed meanwhile. */
function savedParts(s: SessionState): unknown[] {
  return [s.plan, s.stamps, s.markups, s.annotations, s.drawings, s.callouts, s.fileComments, s.cuts, s.fills, s.numbering, s.crop, s.content];
}

function unchangedSince(before: unknown[], now: SessionState): boolean {
  const after = savedParts(now);
  return before.every((part, i) => part === after[i]);
}

/** The proposed file name's base: the first document's label without ".pdf" in any case. */
export function saveBase(store: WorkspaceStore): string {
  const first = store.state.documents.values().next();
  return baseName(first.done ? "document.pdf" : first.value.label);
}

export async function saveWorkspace(store: WorkspaceStore, engine: Engine | null, deps: SaveDeps): Promise<boolean> {
  if (!engine || store.session.plan.length === 0 || store.state.busy || store.disposed) return false;
  store.setError(null);
  const end = store.beginBusy("Сохраняю");
  const before = savedParts(store.session);
  // The file being written, named in the error line when the write fails.
  let target = "";
  try {
    const source = saveSourceOf(store, deps.fields);
    const base = saveBase(store);
    const parts = partBounds(source.plan.length, source.cuts);
    if ((deps.signatureCount ?? 0) > 0 && deps.confirmSignedRewrite && !keepsSignatures(store, source, parts.length)) {
      if (!(await deps.confirmSignedRewrite())) return false;
    }
    if (parts.length > 1) {
      const folder = await deps.pickSaveDir();
      if (!folder) return false;
      // The time counts the writing, not the time the dialog was open.
      const started = clock();
      const plans = partPlans(source);
      let bytes = 0;
      let written = 0;
      const warnings: string[] = [];
      for (let k = 0; k < plans.length; k++) {
        target = joinPath(folder, `${base}-${k + 1}.pdf`);
        store.setBusyDetail(
          note("Часть {k} из {n} — «{name}»; записано {done} из {total} стр.", {
            k: k + 1,
            n: plans.length,
            name: fileNameOf(target),
            done: written,
            total: source.plan.length,
          }),
        );
        const result = await engine.applyPlan(plans[k]!, { kind: "path", path: target });
        bytes += result.byteLen;
        written += plans[k]!.pages.length;
        warnings.push(...(result.warnings ?? []));
      }
      finish(store, before);
      store.setStatus(
        withSaveWarnings(
          note("Сохранено {files} файла: {pages}, {size}, за {ms} мс", {
            files: plans.length,
            pages: pagesNote(source.plan.length),
            size: sizeNote(bytes),
            ms: Math.round(clock() - started),
          }),
          [...new Set(warnings)],
        ),
      );
      return true;
    }
    const path = await deps.pickSavePath(proposedSavePath(store, `${base}-edited.pdf`));
    if (!path) return false;
    target = path;
    const started = clock();
    store.setBusyDetail(note("Пишу {pages} в «{name}»", { pages: pagesNote(source.plan.length), name: fileNameOf(path) }));
    const result = await engine.applyPlan(wholePlan(source), { kind: "path", path });
    finish(store, before);
    store.setStatus(
      withSaveWarnings(
        note("Сохранено: {pages}, {size}, за {ms} мс", {
          pages: pagesNote(result.pageCount),
          size: sizeNote(result.byteLen),
          ms: Math.round(clock() - started),
        }),
        result.warnings,
      ),
    );
    return true;
  } catch (failure) {
    store.setError(saveFailureText(target, PdfEngineError.fromWire(failure)));
    return false;
  } finally {
    end();
  }
}

/** A failed save: the file it was writing and the engine's own words (a full disk, a refused cover, a field). */
export function saveFailureText(path: string, error: PdfEngineError): string {
  return path === "" ? engineErrorLine(error) : `Не удалось сохранить «${fileNameOf(path)}»: ${engineWords(error)}`;
}

/** The save dialog's proposal: `name` in the first document's folder when its path is known, else the name alone. */
export function proposedSavePath(store: WorkspaceStore, name: string): string {
  const first = store.state.paths.values().next();
  if (first.done) return name;
  const cut = first.value.lastIndexOf("/");
  return cut > 0 ? joinPath(first.value.slice(0, cut), name) : name;
}

function keepsSignatures(store: WorkspaceStore, source: SaveSource, parts: number): boolean {
  const first = source.firstSource;
  const info = first === undefined ? undefined : store.state.documents.get(first);
  if (parts > 1 || first === undefined || !info) return false;
  return saveKeepsSignatures(wholePlan(source), first, info.pageCount, Object.keys(source.content.revisions).length > 0);
}

function finish(store: WorkspaceStore, before: unknown[]): void {
  // A change made while the file was being written is not in it: the workspace stays unsaved.
  store.updateSession((session) => (unchangedSince(before, session) ? { ...session, dirty: false } : session));
}

/** Printing writes the one-file plan to the temporary folder and hands that file to the shell's print service. */
export async function printWorkspace(
  store: WorkspaceStore,
  engine: Engine | null,
  printing: PrintService | null = shellPrinting(),
): Promise<void> {
  if (!engine || store.session.plan.length === 0 || store.state.busy || store.disposed) return;
  store.setError(null);
  const end = store.beginBusy("Готовлю к печати");
  try {
    const first = store.state.documents.values().next();
    const sent = await printPlan(engine, printing, wholePlan(saveSourceOf(store)), first.done ? PRODUCT : first.value.label);
    store.setStatus(
      note(sent ? "Документ отправлен в печать" : "Окно печати не открылось. Сохраните документ и распечатайте его из просмотрщика."),
    );
  } catch (failure) {
    store.setError(engineErrorLine(failure));
  } finally {
    end();
  }
}
