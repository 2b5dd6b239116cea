// Queries of the first open document that the bars and the side column show: its form fields, digital
// signature entries and outline, asked again whenever the first document changes; late answers are dropped.

import { useEffect, useState } from "preact/hooks";
import type { DocumentHandle } from "../engine/native_engine";
import type { DocumentMeta, FormField, OutlineEntry, SignatureInfo } from "../engine/types";
import type { Plan } from "../session/plan";

export interface DocumentQueries {
  fields: FormField[];
  signatures: SignatureInfo[];
  outline: OutlineEntry[];
}

const NONE: DocumentQueries = { fields: [], signatures: [], outline: [] };

type Queried = Pick<DocumentHandle, "formFields" | "signatures" | "outline">;

export function useDocumentQueries(first: Queried | null): DocumentQueries {
  const [answers, setAnswers] = useState<DocumentQueries>(NONE);
  useEffect(() => {
    if (!first) {
      setAnswers(NONE);
      return;
    }
    let stale = false;
    Promise.all([first.formFields(), first.signatures(), first.outline()]).then(
      ([fields, signatures, outline]) => {
        if (!stale) setAnswers({ fields, signatures, outline });
      },
      () => undefined,
    );
    return () => {
      stale = true;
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
