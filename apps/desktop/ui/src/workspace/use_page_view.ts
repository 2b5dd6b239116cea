// How the tab shows its pages: the zoom and the scale last drawn (a zoom step starts from it), whether a
// one-page document is shown without the side column, and whether a drag takes a snapshot.

import { useEffect, useRef, useState } from "preact/hooks";
import type { Zoom } from "../page/zoom";

export function usePageView(pageCount: number) {
  const [zoom, setZoom] = useState<Zoom>("fit-page");
  const shownScale = useRef(1);
  const [singlePage, setSinglePage] = useState(false);
  const [snapshotMode, setSnapshotMode] = useState(false);
  useEffect(() => setSinglePage(pageCount === 1), [pageCount]);
  return { zoom, setZoom, shownScale, singlePage, setSinglePage, snapshotMode, setSnapshotMode };
}

export type PageViewState = ReturnType<typeof usePageView>;
