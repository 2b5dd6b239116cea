// Turning a workspace into edit plans: one for the whole plan, or one per part when the plan is cut.

import type { EditPlan, FormField } from "../engine/types";
import type { ContentState } from "../session/content";
import { hiddenAsDeletes } from "../session/content";
import type { PlannedPage } from "../session/plan";
import { firstPositionOf } from "../session/plan";
import type { Annotation, Callout, Cover, Crop, Drawing, FieldFill, FileCommentChange, Numbering, Stamp } from "../session/records";
import { cropInPart, numberingInPart } from "./part_settings";

export interface PlanPart {
  pages: PlannedPage[];
  stamps: Stamp[];
  markups: Cover[];
  /** The plan position of the part's first page. */
  start: number;
}

/** Valid cuts (strictly inside, no repeats, ascending) and the page count close the parts. */
export function partBounds(pageCount: number, cuts: Iterable<number>): Array<[number, number]> {
  const inside = [...new Set([...cuts].filter((c) => Number.isInteger(c) && c > 0 && c < pageCount))].sort(
    (a, b) => a - b,
  );
  const bounds: Array<[number, number]> = [];
  let from = 0;
  for (const end of [...inside, pageCount]) {
    bounds.push([from, end]);
    from = end;
  }
  return bounds;
}

function inPart<T extends { page: number }>(records: readonly T[], a: number, b: number): T[] {
  return records.filter((r) => r.page >= a && r.page < b).map((r) => ({ ...r, page: r.page - a }));
}

export function splitPlanAtCuts(
  pages: readonly PlannedPage[],
  stamps: readonly Stamp[],
  markups: readonly Cover[],
  cuts: Iterable<number>,
): PlanPart[] {
  return partBounds(pages.length, cuts).map(([a, b]) => ({
    pages: pages.slice(a, b),
    stamps: inPart(stamps, a, b),
    markups: inPart(markups, a, b),
    start: a,
  }));
}

export interface PlanInk {
  page: number;
  strokes: Array<Array<[number, number]>>;
  color: [number, number, number];
  width: number;
  opacity: number;
  closed?: true;
}

export function inkToPlan(drawing: Drawing, page?: number): PlanInk {
  const ink: PlanInk = {
    page: page ?? drawing.page,
    strokes: drawing.strokes.map((stroke) => stroke.map((p) => [p.x, p.y] as [number, number])),
    color: drawing.color,
    width: drawing.width,
    opacity: drawing.opacity ?? 1,
  };
  if (drawing.closed === true) ink.closed = true;
  return ink;
}

/** What the plans are built from. */
export interface SaveSource {
  plan: readonly PlannedPage[];
  stamps: readonly Stamp[];
  markups: readonly Cover[];
  annotations: readonly Annotation[];
  drawings: readonly Drawing[];
  callouts: readonly Callout[];
  /** Changes to the comments the files hold; each goes to every position that takes its page. */
  fileComments?: readonly FileCommentChange[];
  cuts: readonly number[];
  fills: readonly FieldFill[];
  numbering: Numbering | null;
  crop: Crop | null;
  content: ContentState;
  /** Form fields of the first document: a part takes the fills whose field lies on one of its pages. */
  fields?: readonly FormField[];
  firstSource?: number;
}

/** A plan's entry for a file comment's change: what changed, and how the save knows the comment again. */
export interface PlanFileComment {
  page: number;
  index: number;
  kind: "note" | "callout";
  nm?: string;
  contents?: string;
  сделано?: boolean;
  сделалКогда?: number;
  remove?: true;
}

function fileCommentsInRange(plan: readonly PlannedPage[], changes: readonly FileCommentChange[], a: number, b: number): PlanFileComment[] {
  const out: PlanFileComment[] = [];
  for (let at = a; at < b; at++) {
    const page = plan[at]!;
    for (const c of changes) {
      if (c.source !== page.source || c.pageIndex !== page.pageIndex) continue;
      const entry: PlanFileComment = { page: at - a, index: c.index, kind: c.kind };
      if (c.nm !== undefined) entry.nm = c.nm;
      if (c.removed) entry.remove = true;
      else {
        if (c.contents !== undefined) entry.contents = c.contents;
        if (c.сделано !== undefined) entry.сделано = c.сделано;
        if (c.сделалКогда !== undefined) entry.сделалКогда = c.сделалКогда;
      }
      out.push(entry);
    }
  }
  return out;
}

function planForRange(source: SaveSource, a: number, b: number, fills: FieldFill[]): EditPlan {
  const fileComments = fileCommentsInRange(source.plan, source.fileComments ?? [], a, b);
  return {
    pages: source.plan.slice(a, b),
    stamps: inPart(source.stamps, a, b),
    markups: inPart(source.markups, a, b),
    objects: hiddenAsDeletes(source.plan, source.content, a, b),
    annotations: inPart(source.annotations, a, b),
    fills,
    inks: source.drawings.filter((d) => d.page >= a && d.page < b).map((d) => inkToPlan(d, d.page - a)),
    callouts: inPart(source.callouts, a, b),
    numbering: numberingInPart(source.numbering, a, b),
    crop: cropInPart(source.crop, a, b),
    ...(fileComments.length > 0 ? { fileComments } : {}),
  };
}

/** The plan of the whole workspace, cuts ignored (a one-file save and printing). */
export function wholePlan(source: SaveSource): EditPlan {
  return planForRange(source, 0, source.plan.length, [...source.fills]);
}

function fillsOfRange(source: SaveSource, a: number, b: number): FieldFill[] {
  const fields = source.fields ?? [];
  return source.fills.filter((fill) => {
    const field = fields.find((f) => f.name === fill.name);
    const page = field && typeof field.page === "number" ? field.page : null;
    if (page === null || source.firstSource === undefined) return false;
    const at = firstPositionOf(source.plan, source.firstSource, page);
    return at >= a && at < b;
  });
}

/** One plan per part; a single part is the whole plan. */
export function partPlans(source: SaveSource): EditPlan[] {
  const bounds = partBounds(source.plan.length, source.cuts);
  if (bounds.length <= 1) return [wholePlan(source)];
  return bounds.map(([a, b]) => planForRange(source, a, b, fillsOfRange(source, a, b)));
}

/** The file name without a final ".pdf" in any case. */
export function baseName(name: string): string {
  return name.replace(/\.pdf$/i, "");
}

export function fileNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

/** Collapses repeated slashes and "." and ".." steps, so two spellings of one path compare equal. */
export function normalPath(path: string): string {
  const absolute = path.startsWith("/");
  const parts: string[] = [];
  for (const part of path.split("/")) {
    if (part === "" || part === ".") continue;
    if (part === "..") parts.pop();
    else parts.push(part);
  }
  return (absolute ? "/" : "") + parts.join("/");
}

export function joinPath(folder: string, name: string): string {
  return folder.endsWith("/") ? `${folder}${name}` : `${folder}/${name}`;
}

export function megabytes(bytes: number): string {
  return (bytes / 1_048_576).toFixed(1);
}
