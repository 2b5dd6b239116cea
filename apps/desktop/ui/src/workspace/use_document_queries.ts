// Queries of the first open document that the bars and the side column show: its form fields, digital
// signature entries and outline, asked again whenever the first document changes; late answers are dropped.
// They wait for the column's first painted page: the back end answers one command at a time, and a long
// document's outline takes it seconds, which the first page would otherwise wait behind.

import { useEffect, useState } from "preact/hooks";
import type { DocumentHandle } from "../engine/native_engine";
import type { DocumentMeta, FormField, OutlineEntry, SignatureInfo } from "../engine/types";
import type { Plan } from "../session/plan";
import { watchFirstPage } from "../shell/first_page_report";

export interface DocumentQueries {
  fields: FormField[];
  signatures: SignatureInfo[];
  outline: OutlineEntry[];
}

const NONE: DocumentQueries = { fields: [], signatures: [], outline: [] };

/** How long the queries wait for a painted page at most (a view that shows no page column). */
export const FIRST_PAGE_WAIT_MS = 3000;

/** Resolves once `doc` shows a painted (or failed) page, or after `limit` ms; `cancel` stops the watch. */
export function afterFirstPage(doc: Document, limit = FIRST_PAGE_WAIT_MS): { done: Promise<void>; cancel: () => void } {
  let cancel = () => undefined as void;
  const done = new Promise<void>((resolve) => {
    const stop = watchFirstPage(doc, () => finish());
    const timer = setTimeout(() => finish(), limit);
    function finish() {
      stop();
      clearTimeout(timer);
      resolve();
    }
    cancel = () => {
      stop();
      clearTimeout(timer);
    };
  });
  return { done, cancel };
}

type Queried = Pick<DocumentHandle, "formFields" | "signatures" | "outline">;

export function useDocumentQueries(first: Queried | null): DocumentQueries {
  const [answers, setAnswers] = useState<DocumentQueries>(NONE);
  useEffect(() => {
    if (!first) {
      setAnswers(NONE);
      return;
    }
    let stale = false;
    const painted = afterFirstPage(document);
    painted.done
      .then(() => (stale ? null : Promise.all([first.formFields(), first.signatures(), first.outline()])))
      .then(
        (answered) => {
          if (!stale && answered) setAnswers({ fields: answered[0], signatures: answered[1], outline: answered[2] });
        },
        () => undefined,
      );
    return () => {
      stale = true;
      painted.cancel();
    };
  }, [first]);
  return answers;
}

/**
 * How many of the document's fields (one entry a widget, as `formFields` lists them) a save of `plan` loses.
 * The save carries every field one of whose widgets is on a page it keeps, in any order and beside other
 * documents' pages; a field goes only with the last page that shows it.
 */
export function lostFormFields(fields: readonly FormField[], plan: Plan, source: number): number {
  if (fields.length === 0 || plan.length === 0) return 0;
  const kept = new Set(plan.filter((p) => p.source === source).map((p) => p.pageIndex));
  const shown = new Map<string, boolean>();
  fields.forEach((field, i) => {
    // a widget without a name is a field of its own
    const name = field.name === "" ? `#${i}` : field.name;
    shown.set(name, (shown.get(name) ?? false) || kept.has(Number(field.page)));
  });
  return [...shown.values()].filter((on) => !on).length;
}

export interface PageProperties {
  meta: DocumentMeta | null;
  hasText: boolean | null;
}

/** The metadata and whether the page has a text run, asked at once; null when either fails. */
export async function pageProperties(
  handle: Pick<DocumentHandle, "meta" | "pageText">,
  pageIndex: number,
): Promise<PageProperties | null> {
  try {
    const [meta, runs] = await Promise.all([handle.meta(), handle.pageText(pageIndex)]);
    return { meta, hasText: runs.length > 0 };
  } catch {
    return null;
  }
}
