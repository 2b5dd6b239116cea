// The invisible, selectable text of a page, with its links, laid over the bitmap.

import { useEffect, useMemo, useRef } from "preact/hooks";
import type { LinkTarget, PageLink, TextRun } from "../engine/types";
import { fill } from "../i18n/translator";

export interface TextLayerProps {
  runs: TextRun[];
  links: PageLink[];
  /** The sheet's size on screen as shown (turned). */
  paper: { width: number; height: number };
  /** The unrotated page's size in points. */
  pageWidthPt: number;
  pageHeightPt: number;
  /** The page's total rotation. */
  rotationDeg: number;
  onFollow: (target: LinkTarget) => void;
}

/**
 * Every run is laid out in this one font size and scaled to its own by a transform: a zoom step then brings no
 * new font sizes, whose lookup took the browser most of a step's layout.
 */
export const RUN_FONT_PX = 100;

let measureContext: CanvasRenderingContext2D | null | undefined;
function measure(text: string): number {
  if (measureContext === undefined) {
    try {
      measureContext = document.createElement("canvas").getContext("2d");
      if (measureContext) measureContext.font = `${RUN_FONT_PX}px sans-serif`;
    } catch {
      measureContext = null;
    }
  }
  return measureContext ? measureContext.measureText(text).width : 0;
}

export function horizontalScale(run: TextRun): number {
  const measured = measure(run.text) / RUN_FONT_PX;
  const wanted = run.width / run.height;
  if (!(measured > 0) || !Number.isFinite(measured) || !Number.isFinite(wanted)) return 1;
  return Math.min(20, Math.max(0.05, wanted / measured));
}

/** What stands between a run and the next: a line break, a space or nothing. */
export function joinerBetween(a: TextRun, b: TextRun): "\n" | " " | "" {
  const ca = a.y + a.height / 2;
  const cb = b.y + b.height / 2;
  if (Math.abs(ca - cb) > Math.min(a.height, b.height) / 2) return "\n";
  const gap = Math.max(b.x - (a.x + a.width), a.x - (b.x + b.width));
  return gap > a.height / 4 ? " " : "";
}

export function safeLinkUrl(uri: string): string | null {
  const trimmed = uri.trim();
  if (trimmed === "") return null;
  try {
    const protocol = new URL(trimmed).protocol.toLowerCase();
    return protocol === "http:" || protocol === "https:" || protocol === "mailto:" ? trimmed : null;
  } catch {
    return null;
  }
}

export function linkLabel(target: LinkTarget): string {
  return target.kind === "uri" ? target.uri : fill("Страница {n}", { n: target.page + 1 });
}

/** A rectangle in points (y up) as a box in points from the page's top-left corner. */
function pointBox(r: { x: number; y: number; width: number; height: number }, pageHeightPt: number) {
  return { left: `${r.x}px`, top: `${pageHeightPt - r.y - r.height}px`, width: `${r.width}px`, height: `${r.height}px` };
}

export function TextLayer(props: TextLayerProps) {
  const odd = props.rotationDeg % 180 !== 0;
  const width = odd ? props.paper.height : props.paper.width;
  const height = odd ? props.paper.width : props.paper.height;
  const sx = width / Math.max(props.pageWidthPt, 1);
  const sy = height / Math.max(props.pageHeightPt, 1);
  const box = (r: { x: number; y: number; width: number; height: number }) => ({
    left: `${r.x * sx}px`,
    top: `${(props.pageHeightPt - r.y - r.height) * sy}px`,
    width: `${r.width * sx}px`,
    height: `${r.height * sy}px`,
  });
  const style = {
    width: `${width}px`,
    height: `${height}px`,
    left: `${(props.paper.width - width) / 2}px`,
    top: `${(props.paper.height - height) / 2}px`,
    transform: props.rotationDeg ? `rotate(${props.rotationDeg}deg)` : undefined,
  };
  // Measuring every run costs a dense page hundreds of milliseconds: the pieces are made again only when the
  // runs change, not on every render of the column above (a search hit, a status line) nor on a zoom step.
  // They are laid out in points and scaled to the sheet as one: a zoom step restyles one box, not every run.
  const pieces = useMemo(() => {
    const made = [];
    for (let i = 0; i < props.runs.length; i++) {
      const run = props.runs[i]!;
      const scale = horizontalScale(run);
      const place = pointBox(run, props.pageHeightPt);
      // The span's own box is in the layout size; the transform brings it, and its text, to the run's.
      const k = run.height / RUN_FONT_PX;
      const unscaled = k > 0 ? { width: `${run.width / k}px`, height: `${RUN_FONT_PX}px` } : {};
      made.push(
        <span
          key={`r${i}`}
          class="text-run"
          style={{ ...place, ...unscaled, fontSize: `${RUN_FONT_PX}px`, transform: `scale(${scale * k}, ${k})` }}
        >
          {run.text}
        </span>,
      );
      const next = props.runs[i + 1];
      if (next) {
        // A joiner stands where it joins, at the run's end: in the flow they would all pile up at the
        // layer's top-left corner, and a pointer over blank page would land on them.
        const joiner = joinerBetween(run, next);
        if (joiner !== "") {
          const right = run.x + run.width;
          const wide = joiner === " " ? Math.max(0, Math.min(next.x - right, run.height)) : 0;
          made.push(
            <span
              key={`j${i}`}
              class={joiner === " " ? "text-gap" : "text-gap text-break"}
              style={{ ...pointBox({ x: right, y: run.y, width: wide, height: run.height }, props.pageHeightPt), fontSize: `${run.height}px` }}
            >
              {joiner}
            </span>,
          );
        }
      }
    }
    return made;
  }, [props.runs, props.pageHeightPt]);
  const runsStyle = {
    width: `${props.pageWidthPt}px`,
    height: `${props.pageHeightPt}px`,
    transform: `scale(${sx}, ${sy})`,
  };
  const runsRef = useRef<HTMLDivElement>(null);
  useEffect(() => (runsRef.current ? followSelectionEnd(runsRef.current) : undefined), []);
  return (
    <div class="text-layer" style={style} data-testid="text-layer">
      <div class="text-runs" style={runsStyle} ref={runsRef}>
        {pieces}
      </div>
      {props.links.map((link, i) => {
        const target = link.target;
        const follow = (event: Event) => {
          event.preventDefault();
          event.stopPropagation();
          props.onFollow(target);
        };
        if (target.kind === "page") {
          return <a key={`l${i}`} class="pdf-link" href="#" title={linkLabel(target)} style={box(link)} onClick={follow} />;
        }
        const url = safeLinkUrl(target.uri);
        if (url === null) {
          return (
            <span key={`l${i}`} class="pdf-link dead" title={`Такие ссылки не открываются: ${target.uri}`} style={box(link)} />
          );
        }
        return <a key={`l${i}`} class="pdf-link" href={url} title={url} style={box(link)} onClick={follow} />;
      })}
    </div>
  );
}

/**
 * While a selection is dragged in the layer, a blank, unselectable cover lies under the runs, placed just after
 * the run the selection's moving end is in: a pointer over blank page then lands there and the selection
 * stays where it was instead of jumping to a far run. It comes in once the selection after a press holds
 * something, so that the press and its first moves still start one over blank page, and goes at the release.
 */
function followSelectionEnd(runs: HTMLElement): () => void {
  const cover = document.createElement("div");
  cover.className = "text-end";
  const place = () => {
    const selection = globalThis.getSelection?.();
    if (!selection || selection.isCollapsed) return;
    const focus = selection.focusNode;
    let run = focus instanceof Element ? focus : (focus?.parentElement ?? null);
    while (run && run.parentElement !== runs) run = run.parentElement;
    if (run && run !== cover) runs.insertBefore(cover, run.nextSibling);
  };
  const release = () => {
    cover.remove();
    document.removeEventListener("selectionchange", place);
    document.removeEventListener("pointerup", release, true);
  };
  const press = (event: PointerEvent) => {
    if (event.button !== 0) return;
    release();
    document.addEventListener("selectionchange", place);
    document.addEventListener("pointerup", release, true);
  };
  runs.addEventListener("pointerdown", press);
  return () => {
    runs.removeEventListener("pointerdown", press);
    release();
  };
}

/** Selects the text of one plan page; false when it has no text layer or only blank text. */
export function selectPageText(index: number, root: ParentNode = document): boolean {
  const layer = root.querySelector(`.page-cell[data-page="${index + 1}"] .text-layer`);
  if (!layer || (layer.textContent ?? "").trim() === "") return false;
  const selection = globalThis.getSelection?.();
  if (!selection) return false;
  const range = document.createRange();
  range.selectNodeContents(layer);
  selection.removeAllRanges();
  selection.addRange(range);
  return true;
}

export function hasTextSelection(): boolean {
  const selection = globalThis.getSelection?.();
  return !!selection && !selection.isCollapsed && selection.toString().trim() !== "";
}
