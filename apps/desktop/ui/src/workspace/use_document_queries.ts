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

/** The form's fields are lost on saving unless the plan is one document's pages in strictly rising order. */
export function formOrderWarning(fields: readonly FormField[], plan: Plan): boolean {
  if (fields.length === 0 || plan.length === 0) return false;
  const source = plan[0]!.source;
  for (let i = 0; i < plan.length; i++) {
    const page = plan[i]!;
    if (page.source !== source) return true;
    if (i > 0 && page.pageIndex <= plan[i - 1]!.pageIndex) return true;
  }
  return false;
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
