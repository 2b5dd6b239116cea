// The annotate tools wired to the workspace store: what each sheet gets, what the settings bar shows and
// does, and the checks after a cover.

import type { PageTools } from "../annotate/page_tools";
import type { ToolSettingsProps } from "../annotate/ToolSettings";
import { sameColor } from "../annotate/colors";
import { brushOf, paletteOf } from "../session/annotate_tools";
import type { Color } from "../engine/types";
import { pageTextAndLinks } from "../render/caches";
import * as A from "./annotate_actions";
import { removeCallout } from "../session/record_removal";
import type { Documents, SessionState } from "../session/session";
import * as S from "../session/session";
import type { WorkspaceStore } from "../session/workspace_store";

/** After a cover: says when it cannot take the text out of the file. Failures stay silent. */
export async function checkCover(store: WorkspaceStore, position: number, rect: { x: number; y: number; width: number; height: number }, revision: number) {
  const page = store.session.plan[position];
  const handle = page ? store.state.handles.get(page.source) : undefined;
  if (!page || !handle) return;
  try {
    const text = await pageTextAndLinks(handle, page.source, page.pageIndex, revision);
    if (text.runs.length === 0) {
      store.setStatus(S.note("Страница — картинка: замазка закрасит её, но пиксели под ней останутся в файле"));
      return;
    }
    if (await handle.redactionBlocked(page.pageIndex, rect.x, rect.y, rect.width, rect.height)) {
      store.setStatus(S.note("Текст здесь лежит внутри вложенного объекта: замазка закроет его, но из файла не уберёт"));
    }
  } catch {
    // the checks only advise
  }
}

export function pageToolsOf(
  store: WorkspaceStore,
  session: SessionState,
  documents: Documents,
  revisions: readonly number[],
  onTextSubmit: (text: string, sizePt: number) => void,
): PageTools {
  const update = (change: (s: SessionState) => SessionState) => store.updateSession(change);
  const gesture = (change: (s: SessionState) => SessionState) => update((s) => change(S.startGesture(s)));
  const brush = brushOf(session.brush);
  return {
    tool: session.mode === "annotate" ? session.tool : null,
    editable: session.mode === "annotate",
    color: A.currentToolColor(session),
    penWidth: session.penWidth,
    penOpacity: brush.opacity,
    penSmoothing: brush.smoothing,
    shapeKind: session.shapeKind,
    shapeWidth: session.shapeWidth,
    annotations: session.annotations,
    markups: session.markups,
    drawings: session.drawings,
    callouts: session.callouts,
    selectedAnnotation: session.selectedAnnotation,
    selectedMarkup: session.selectedMarkup,
    selectedDrawing: session.selectedDrawing,
    selectedCallout: session.selectedCallout,
    inkDraft: session.inkDraft,
    textDraft: session.textDraft,
    onSelectAnnotation: (i) => update((s) => S.selectAnnotation(s, i)),
    onSelectMarkup: (i) => update((s) => ({ ...S.selectMarkup(s, i), selectedStamp: null })),
    onSelectDrawing: (i) => update((s) => S.selectDrawing(s, i)),
    onSelectCallout: (i) => update((s) => S.selectCallout(s, i)),
    onClearSelection: () =>
      update((s) =>
        s.selectedAnnotation === null && s.selectedCallout === null && s.selectedDrawing === null && s.selectedMarkup === null
          ? s
          : { ...s, selectedAnnotation: null, selectedCallout: null, selectedDrawing: null, selectedMarkup: null },
      ),
    onMoveAnnotation: (i, x, y) => gesture((s) => S.moveAnnotation(s, i, x, y)),
    onMoveMarkup: (i, x, y) => gesture((s) => S.moveMarkup(s, i, x, y)),
    onMoveDrawing: (i, dx, dy) => gesture((s) => A.moveDrawing(s, i, dx, dy)),
    onChangeCallout: (i, change) =>
      change.contents !== undefined ? update((s) => A.changeCallout(s, i, change)) : gesture((s) => A.changeCallout(s, i, change)),
    onDragEnd: (label) => update((s) => S.finishGesture(s, label)),
    onRemoveCallout: (i) => update((s) => removeCallout(s, i)),
    onDrawMarkup: (tool, page, rect) => {
      update((s) => S.drawMarkup(s, tool, page, rect, A.currentToolColor(s)));
      if (tool === "cover") void checkCover(store, page, rect, revisions[page] ?? 0);
    },
    onDrawing: (page, points) => update((s) => A.previewStroke(s, page, points)),
    onDraw: (page, points) => update((s) => A.finishStroke(s, page, points)),
    onShape: (page, shape) => update((s) => A.addShape(s, page, shape)),
    onEraseStart: () => update(A.eraseStart),
    onErase: (page, from, to, radius, sheet) => update((s) => A.eraseStep(s, page, from, to, radius, sheet)),
    onEraseEnd: () => update(A.eraseEnd),
    onPlaceText: (page, x, y) => update((s) => A.beginTextDraft(s, page, x, y)),
    onTextSubmit: (text, sizePt) => {
      if (store.session.tool === "text") onTextSubmit(text, sizePt);
      else update((s) => A.submitNoteOrCallout(s, documents, text));
    },
    onTextCancel: () => update(A.cancelTextDraft),
  };
}

/** The settings bar: a selected placed record's style first, else the chosen tool's; a selected stamp's turn. */
export function settingsPropsOf(store: WorkspaceStore, session: SessionState, textStamp: (signature: number) => boolean): ToolSettingsProps {
  const update = (change: (s: SessionState) => SessionState) => store.updateSession(change);
  const placed = A.placedStyle(session);
  const tool = placed ? placed.kind : session.tool;
  const color: Color = placed ? placed.color : A.currentToolColor(session);
  const stampIndex = session.selectedStamp;
  const stamp = !placed && stampIndex !== null ? session.stamps[stampIndex] : undefined;
  return {
    tool,
    editingPlaced: placed !== null,
    color,
    onColor: (c) => update((s) => (A.placedStyle(s) ? A.recolourSelected(s, c) : A.setToolColor(s, c))),
    onColorPreview: (c) => update((s) => (A.placedStyle(s) ? A.previewRecolour(s, c) : A.setToolColor(s, c))),
    custom: !paletteOf(tool).some((swatch) => sameColor(swatch.color, color)),
    brush: session.brush,
    onBrush: (b) => update((s) => A.setBrush(s, b)),
    penWidth: placed?.width ?? (session.tool === "shape" ? session.shapeWidth : session.penWidth),
    onPenWidth: (w) => update((s) => (A.placedStyle(s) ? A.setSelectedWidth(s, w) : A.setToolWidth(s, w))),
    shapeKind: session.shapeKind,
    onShapeKind: (k) => update((s) => A.setShapeKind(s, k)),
    stamp: stamp
      ? {
          name: textStamp(stamp.signature) || stamp.text ? "Надпись" : "Подпись",
          rotationDeg: stamp.rotationDeg,
          onRotate: (deg) => update((s) => A.setStampRotation(s, stampIndex!, deg)),
        }
      : null,
  };
}
