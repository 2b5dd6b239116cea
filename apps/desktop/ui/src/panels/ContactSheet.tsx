// The contact sheet: the plan's pages as a grid of small cells, only the rows near the visible part mounted
// and asked for, nearest the current page first.

import { useEffect } from "preact/hooks";
import { useT } from "../i18n/lang_context";
import type { PageSidebarProps } from "./PageSidebar";
import { shownAspect } from "./PageSidebar";
import { ThumbCanvas } from "./ThumbCanvas";
import { contactGeometry, contactWindow } from "../render/thumbnail_renderer";
import { keepInView, useThumbRequests, useVisibleBox } from "./use_thumb_window";

/** The same inputs as the thumbnail column. */
export type ContactSheetProps = PageSidebarProps;

export function ContactSheet(props: ContactSheetProps) {
  const t = useT();
  const { plan, documents, renderer, current } = props;
  const [box, view, known] = useVisibleBox<HTMLElement>();
  const g = contactGeometry(props.width, shownAspect(plan[0], documents));
  const range = contactWindow(view.top, view.height, g.pitch, g.columns, plan.length);
  const [first, last] = range;
  const keyOf = useThumbRequests(renderer, plan, range, g.renderWidth, current, props.revisions);

  // The current cell's row is kept in view.
  useEffect(() => {
    if (current >= 0 && current < plan.length) keepInView(box.current, known, Math.floor(current / g.columns) * g.pitch, g.pitch);
  }, [current, g.pitch, g.columns]);

  const cells = [];
  for (let i = first; i <= last; i++) {
    const page = plan[i]!;
    const thumb = renderer.get(keyOf(i));
    const row = Math.floor(i / g.columns);
    const column = i % g.columns;
    const active = i === current;
    cells.push(
      <button
        key={`${page.source}-${page.pageIndex}-${i}`}
        type="button"
        class={active ? "contact-cell active" : "contact-cell"}
        aria-current={active ? "page" : undefined}
        title={String(i + 1)}
        style={{
          top: `${row * g.pitch}px`,
          left: `${column * (g.cellWidth + 6)}px`,
          width: `${g.cellWidth}px`,
          height: `${g.cellHeight}px`,
        }}
        onClick={() => props.onSelect(i)}
      >
        <span class="contact-paper" style={{ width: `${g.cellWidth}px`, height: `${g.cellHeight - 14}px` }}>
          {thumb ? <ThumbCanvas bitmap={thumb} width={g.cellWidth} height={g.cellHeight - 14} rotationDeg={0} /> : null}
        </span>
        <span class="contact-number">{i + 1}</span>
      </button>,
    );
  }
  const rows = Math.ceil(plan.length / g.columns);
  return (
    <nav ref={box} class="contact-sheet" aria-label={t("Контрольный лист")}>
      <div class="contact-track" style={{ height: `${rows * g.pitch}px`, width: `${g.innerWidth}px` }}>
        {cells}
      </div>
    </nav>
  );
}
