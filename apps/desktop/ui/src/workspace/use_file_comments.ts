// The comments the first document's file holds, asked once the comments panel is first opened for that
// document (reading a long file's annotations takes a while); a late answer for another document is dropped.

import { useEffect, useState } from "preact/hooks";
import type { DocumentHandle } from "../engine/native_engine";
import type { DocumentComment } from "../engine/types";

type Queried = Pick<DocumentHandle, "comments">;

export function useFileComments(first: Queried | null, wanted: boolean): DocumentComment[] {
  const [answer, setAnswer] = useState<{ of: Queried | null; comments: DocumentComment[] }>({ of: null, comments: [] });
  const known = answer.of === first;
  useEffect(() => {
    if (!first || !wanted || known) return;
    let stale = false;
    // a file whose comments cannot be read shows none
    first.comments().then(
      (comments) => !stale && setAnswer({ of: first, comments }),
      () => !stale && setAnswer({ of: first, comments: [] }),
    );
    return () => {
      stale = true;
    };
  }, [first, wanted, known]);
  return known ? answer.comments : [];
}
