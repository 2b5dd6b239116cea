// The comments every open document's file holds, each document's asked once, when the comments panel is
// first opened while it is open (reading a long file's annotations takes a while); an answer for a document
// closed meanwhile is dropped.

import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { DocumentHandle } from "../engine/native_engine";
import type { DocumentComment } from "../engine/types";
import type { DocumentComments } from "../session/comment_items";

type Queried = Pick<DocumentHandle, "comments" | "sourceId">;

export function useFileComments(handles: ReadonlyMap<number, Queried>, wanted: boolean): DocumentComments[] {
  const [answers, setAnswers] = useState<ReadonlyMap<Queried, readonly DocumentComment[]>>(new Map());
  const asked = useRef(new Set<Queried>());
  const open = useRef(handles);
  open.current = handles;
  useEffect(() => {
    if (!wanted) return;
    for (const handle of handles.values()) {
      if (asked.current.has(handle)) continue;
      asked.current.add(handle);
      const take = (comments: readonly DocumentComment[]) => {
        if (open.current.get(handle.sourceId) !== handle) return;
        setAnswers((was) => new Map([...was, [handle, comments]]));
      };
      // a file whose comments cannot be read shows none
      handle.comments().then(take, () => take([]));
    }
  }, [handles, wanted]);
  return useMemo(
    () =>
      [...handles.values()].flatMap((h) => {
        const comments = answers.get(h);
        return comments ? [{ source: h.sourceId, comments }] : [];
      }),
    [handles, answers],
  );
}
