// The text runs and links of a readable page view, through the shared cache; empty while not readable, and
// asked for once the view has met the viewport and the pixels rest: the pages mounted around it and the
// pages turned past ask for pixels alone.

import { useEffect, useRef, useState } from "preact/hooks";
import type { TextAndLinks } from "../render/caches";
import { pageTextAndLinks } from "../render/caches";
import { PIXELS_REST_MS, pixelsFirst } from "../render/pixels_first";
import type { PageHandle } from "./use_page_bitmap";

const EMPTY: TextAndLinks = { runs: [], links: [] };

export function usePageText(
  readable: boolean,
  handle: PageHandle | null,
  source: number,
  pageIndex: number,
  revision: number,
  onScreen = true,
): TextAndLinks {
  const [text, setText] = useState<TextAndLinks>(EMPTY);
  const seen = useRef(false);
  if (onScreen) seen.current = true;
  const wanted = readable && seen.current;
  useEffect(() => {
    if (!wanted || !handle) {
      setText(EMPTY);
      return;
    }
    // Another content's runs must not stay selectable meanwhile.
    setText(EMPTY);
    let stale = false;
    // A view that leaves withdraws its request: the pages paged past ask for no text.
    const leave = new AbortController();
    void pixelsFirst
      .quiet(PIXELS_REST_MS)
      .then(() => (stale ? null : pageTextAndLinks(handle, source, pageIndex, revision, leave.signal)))
      .then((value) => {
        if (!stale && value) setText(value);
      });
    return () => {
      stale = true;
      leave.abort();
    };
  }, [wanted, handle, source, pageIndex, revision]);
  return text;
}
