// The text runs and links of a readable page view, through the shared cache; empty while not readable.

import { useEffect, useState } from "preact/hooks";
import type { TextAndLinks } from "./caches";
import { pageTextAndLinks } from "./caches";
import type { PageHandle } from "./use_page_bitmap";

const EMPTY: TextAndLinks = { runs: [], links: [] };

export function usePageText(
  readable: boolean,
  handle: PageHandle | null,
  source: number,
  pageIndex: number,
  revision: number,
): TextAndLinks {
  const [text, setText] = useState<TextAndLinks>(EMPTY);
  useEffect(() => {
    if (!readable || !handle) {
      setText(EMPTY);
      return;
    }
    // Another content's runs must not stay selectable meanwhile.
    setText(EMPTY);
    let stale = false;
    void pageTextAndLinks(handle, source, pageIndex, revision).then((value) => {
      if (!stale) setText(value);
    });
    return () => {
      stale = true;
    };
  }, [readable, handle, source, pageIndex, revision]);
  return text;
}
