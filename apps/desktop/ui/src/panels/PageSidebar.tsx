// The thumbnail column: one button per plan page, only those near the visible part mounted and asked for,
// nearest the current page first.

import { useEffect } from "preact/hooks";
import type { DocumentInfo } from "../engine/types";
import { useT } from "../i18n/lang_context";
import type { PlannedPage } from "../session/plan";
import { normalizeRotation } from "../session/plan";
import { ThumbCanvas } from "./ThumbCanvas";
import type { ThumbnailRenderer } from "../render/thumbnail_renderer";
import { sidebarGeometry, sidebarWindow } from "../render/thumbnail_renderer";
import { keepInView, useThumbRequests, useVisibleBox } from "./use_thumb_window";

export interface PageSidebarProps {
  plan: readonly PlannedPage[];
  documents: ReadonlyMap<number, DocumentInfo>;
  renderer: ThumbnailRenderer;
  current: number;
  onSelect: (index: number) => void;
  width: number;
  /** Content revision per plan position. */
  revisions?: readonly number[];
}

/** The page's shown proportions (height / width), turned by its plan rotation; null when unknown. */
export function shownAspect(page: PlannedPage | undefined, documents: ReadonlyMap<number, DocumentInfo>): number | null {
  const info = page ? documents.get(page.source)?.pages[page.pageIndex] : undefined;
  if (!page || !info || !(info.widthPt > 0) || !(info.heightPt > 0)) return null;
  const odd = normalizeRotation(page.rotationDeg) % 180 !== 0;
  return odd ? info.widthPt / info.heightPt : info.heightPt / info.widthPt;
}

export function PageSidebar(props: PageSidebarProps) {
  const t = useT();
  const { plan, documents, renderer, current } = props;
  const [box, view, known] = useVisibleBox<HTMLElement>();
  const geometry = sidebarGeometry(props.width, shownAspect(plan[0], documents));
  const range = sidebarWindow(view.top, view.height, geometry.itemHeight, plan.length);
  const [first, last] = range;
  const keyOf = useThumbRequests(renderer, plan, range, geometry.renderWidth, current, props.revisions);

  // The current page's item is kept in view, moving the column no more than needed.
  useEffect(() => {
    if (current >= 0 && current < plan.length) keepInView(box.current, known, current * geometry.itemHeight, geometry.itemHeight);
  }, [current, geometry.itemHeight]);

  const items = [];
  for (let i = first; i <= last; i++) {
    const page = plan[i]!;
    const aspect = shownAspect(page, documents) ?? 1.414;
    // Items are as tall as the first page makes them; a taller page is fitted into that height.
    const paperHeight = Math.min(Math.round(geometry.itemWidth * aspect), geometry.itemHeight - 32);
    const paperWidth = Math.min(geometry.itemWidth, Math.round(paperHeight / aspect));
    const thumb = renderer.get(keyOf(i));
    const active = i === current;
    items.push(
      <button
        key={`${page.source}-${page.pageIndex}-${i}`}
        type="button"
        class={active ? "sidebar-item active" : "sidebar-item"}
        aria-current={active ? "page" : undefined}
        style={{ top: `${i * geometry.itemHeight}px`, height: `${geometry.itemHeight}px` }}
        onClick={() => props.onSelect(i)}
      >
        <span class="sidebar-paper" style={{ width: `${paperWidth}px`, height: `${paperHeight}px` }}>
          {thumb ? (
            <ThumbCanvas bitmap={thumb} width={paperWidth} height={paperHeight} rotationDeg={page.rotationDeg} />
          ) : (
            <span class="sidebar-pending" />
          )}
        </span>
        <span class="sidebar-number">{i + 1}</span>
      </button>,
    );
  }

  return (
    <nav ref={box} class="sidebar" aria-label={t("Страницы документа")}>
      <div class="sidebar-track" style={{ height: `${plan.length * geometry.itemHeight}px` }}>
        {items}
      </div>
    </nav>
  );
}
