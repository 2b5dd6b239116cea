// The records a workspace places on its plan's pages. Geometry is in fractions 0..1 of the page as shown
// (its plan rotation applied), x from the left edge, y from the bottom; colours are [r, g, b] bytes.

import type { Color } from "../engine/types";
import type { PlannedPage } from "./plan";

export interface StampText {
  value: string;
  sizePt: number;
  color: Color;
}

export interface Stamp {
  id?: string;
  signature: number;
  page: number;
  x: number;
  y: number;
  width: number;
  rotationDeg: number;
  opacity: number;
  text?: StampText;
}

export interface Cover {
  id?: string;
  kind: "cover";
  page: number;
  x: number;
  y: number;
  width: number;
  height: number;
  color: Color;
  opacity: number;
}

export type AnnotationKind = "highlight" | "underline" | "strikeout" | "squiggly" | "note";

export interface DoneMarks {
  сделано?: boolean;
  сделалКогда?: number;
}

export interface Annotation extends DoneMarks {
  id?: string;
  kind: AnnotationKind;
  page: number;
  x: number;
  y: number;
  width: number;
  height: number;
  color: Color;
  opacity: number;
  contents: string;
}

export interface Point {
  x: number;
  y: number;
}

export interface Drawing {
  id?: string;
  page: number;
  strokes: Point[][];
  color: Color;
  width: number;
  opacity?: number;
  /** The shape it was drawn from, when it is one; the strokes follow from it. */
  shape?: Record<string, unknown>;
  closed?: boolean;
}

export interface Callout extends DoneMarks {
  id?: string;
  page: number;
  x: number;
  y: number;
  width: number;
  height: number;
  tip: [number, number];
  color: Color;
  contents: string;
}

/**
 * A change to a comment the file already holds, named by its document page and its index in the page's
 * annotations (with its kind and name, which the save checks). `сделано` present: ticked done or open again.
 */
export interface FileCommentChange extends DoneMarks {
  source: number;
  pageIndex: number;
  index: number;
  kind: "note" | "callout";
  nm?: string;
  contents?: string;
  removed?: true;
}

export interface FieldFill {
  name: string;
  value: string;
}

export interface Numbering {
  place: string;
  format: string;
  start: number;
  from: number;
  to: number;
  sizePt: number;
  marginPt: number;
  color: Color;
}

export interface Crop {
  left: number;
  right: number;
  top: number;
  bottom: number;
  byContent: boolean;
  from: number;
  to: number;
}

/** An image this tab has given to the back end's signature library. */
export interface TabSignature {
  id: number;
  width: number;
  height: number;
  rgba: Uint8Array;
  inkCoverage: number;
  hidden?: boolean;
  storeKey?: string;
}

/** The plan, the cuts, the five record lists and the file comments' changes: what a history entry restores. */
export interface PlanSnapshot {
  pages: PlannedPage[];
  stamps: Stamp[];
  markups: Cover[];
  cuts: number[];
  drawings?: Drawing[];
  annotations?: Annotation[];
  callouts?: Callout[];
  fileComments?: FileCommentChange[];
}
