// The contact sheet: the plan's pages as a grid of small cells, only the rows near the visible part mounted
// and asked for, nearest the current page first.

import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import type { DocumentInfo } from "../engine/types";
import { useT } from "../i18n/lang_context";
import type { PlannedPage } from "../workspace/plan";
import { shownAspect } from "./PageSidebar";
import { ThumbCanvas } from "./ThumbCanvas";
import type { ThumbnailRenderer } from "./thumbnail_renderer";
import { contactGeometry, contactWindow, thumbContentKey } from "./thumbnail_renderer";

export interface ContactSheetProps {
  plan: readonly PlannedPage[];
  documents: ReadonlyMap<number, DocumentInfo>;
  renderer: ThumbnailRenderer;
  current: number;
  onSelect: (index: number) => void;
  width: number;
  revisions?: readonly number[];
}

export function ContactSheet(props: ContactSheetProps) {
  const t = useT();
  const { plan, documents, renderer, current } = props;
  const box = useRef<HTMLElement>(null);
  const [view, setView] = useState({ top: 0, height: 0 });
  const [, setArrived] = useState(0);
  const g = contactGeometry(props.width, shownAspect(plan[0], documents));
  const [first, last] = contactWindow(view.top, view.height, g.pitch, g.columns, plan.length);
  const keyOf = (i: number) =>
    thumbContentKey(plan[i]!.source, plan[i]!.pageIndex, g.renderWidth, props.revisions?.[i] ?? 0);

  useLayoutEffect(() => {
    const element = box.current!;
    const measure = () => setView({ top: element.scrollTop, height: element.clientHeight });
    measure();
    element.addEventListener("scroll", measure, { passive: true });
    const Observer = (globalThis as { ResizeObserver?: typeof ResizeObserver }).ResizeObserver;
    const observer = Observer ? new Observer(measure) : null;
    observer?.observe(element);
    return () => {
      element.removeEventListener("scroll", measure);
      observer?.disconnect();
    };
  }, []);

  useEffect(() => renderer.subscribe(() => setArrived((n) => n + 1)), [renderer]);

  const wanted: string[] = [];
  for (let i = first; i <= last; i++) wanted.push(keyOf(i));
  useEffect(() => {
    const requests = [];
    for (let i = first; i <= last; i++) {
      const page = plan[i]!;
      requests.push({
        source: page.source,
        pageIndex: page.pageIndex,
        width: g.renderWidth,
        priority: Math.abs(i - current),
        revision: props.revisions?.[i] ?? 0,
      });
    }
    renderer.request(requests);
  }, [`${current}|${wanted.join(",")}`, renderer]);

  useEffect(() => {
    const element = box.current;
    if (!element || current < 0 || current >= plan.length) return;
    const top = Math.floor(current / g.columns) * g.pitch;
    const bottom = top + g.pitch;
    const height = element.clientHeight;
    if (top < element.scrollTop) element.scrollTop = top;
    else if (height > 0 && bottom > element.scrollTop + height) element.scrollTop = bottom - height;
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
