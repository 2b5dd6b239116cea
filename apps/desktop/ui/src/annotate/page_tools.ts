// What the page column hands each sheet for the annotate tools and the placed-item layers: the records with
// their list indices, the tool settings and the Workspace's actions.

import type { Color } from "../engine/types";
import type { Annotation, Callout, Cover, Drawing, Point } from "../session/records";
import type { InkDraft, TextDraft } from "../session/session";
import type { FractionRect } from "./placed_geometry";
import type { ShapeSpec } from "./shapes";
import type { ShapeKind } from "../session/annotate_tools";

export interface PageTools {
  tool: string | null;
  editable: boolean;
  color: Color;
  penWidth: number;
  penOpacity: number;
  penSmoothing: number;
  shapeKind: ShapeKind;
  shapeWidth: number;
  annotations: readonly Annotation[];
  markups: readonly Cover[];
  drawings: readonly Drawing[];
  callouts: readonly Callout[];
  selectedAnnotation: number | null;
  selectedMarkup: number | null;
  selectedDrawing: number | null;
  selectedCallout: number | null;
  inkDraft: InkDraft | null;
  textDraft: TextDraft | null;
  onSelectAnnotation: (index: number) => void;
  onSelectMarkup: (index: number) => void;
  onSelectDrawing: (index: number) => void;
  onSelectCallout: (index: number | null) => void;
  /** A press on the sheet beside the placed items with no tool chosen. */
  onClearSelection: () => void;
  /** Moves during a drag; `onDragEnd` closes the drag as one undo step with its label. */
  onMoveAnnotation: (index: number, x: number, y: number) => void;
  onMoveMarkup: (index: number, x: number, y: number) => void;
  onMoveDrawing: (index: number, dx: number, dy: number) => void;
  onChangeCallout: (index: number, change: Partial<Callout>) => void;
  onDragEnd: (label: string) => void;
  onRemoveCallout: (index: number) => void;
  onDrawMarkup: (tool: string, page: number, rect: FractionRect) => void;
  onDrawing: (page: number, points: Point[] | null) => void;
  onDraw: (page: number, points: Point[]) => void;
  onShape: (page: number, shape: ShapeSpec) => void;
  onEraseStart: () => void;
  onErase: (page: number, from: Point, to: Point, radius: number, sheet: { width: number; height: number }) => void;
  onEraseEnd: () => void;
  onPlaceText: (page: number, x: number, y: number) => void;
  onTextSubmit: (text: string, sizePt: number) => void;
  onTextCancel: () => void;
}
