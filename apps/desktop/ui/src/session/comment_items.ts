// The comments and marks the side panels list, built from the session's records, and the panels' actions on
// them. Pages are plan positions; equal pages keep the records' order.

import type { Color, DocumentComment } from "../engine/types";
import type { Plan } from "./plan";
import { firstPositionOf } from "./plan";
import { removeCallout } from "./record_removal";
import type { DoneMarks, FileCommentChange } from "./records";
import type { SessionState } from "./session";
import { note, recordBeforeChange } from "./session";

/** A comment a document's file holds, as the file has it. */
export interface FileComment {
  doc: number;
  pageIndex: number;
  /** In the page's annotations. */
  index: number;
  kind: "note" | "callout";
  nm?: string;
  contents: string;
  done: boolean;
}

export interface CommentItem extends DoneMarks {
  /** "file": one a document's file holds (index in that document's list), with the tab's changes shown. */
  source: "note" | "callout" | "file";
  /** The look of a file's comment. */
  kind?: "note" | "callout";
  index: number;
  page: number;
  color: Color;
  contents: string;
  /** A file's comment as its file has it. */
  file?: FileComment;
}

/** The comments one open document's file holds. */
export interface DocumentComments {
  source: number;
  comments: readonly DocumentComment[];
}

export type MarkSource = "annotation" | "callout" | "markup" | "drawing";

export interface MarkItem {
  source: MarkSource;
  index: number;
  page: number;
  color: Color;
  icon: string;
  kind: string;
  text: string;
}

const byPage = <T extends { page: number }>(items: T[]): T[] =>
  items.map((item, order) => ({ item, order })).sort((a, b) => a.item.page - b.item.page || a.order - b.order).map((x) => x.item);

const doneOf = (r: DoneMarks): DoneMarks =>
  r.сделано ? { сделано: true, ...(r.сделалКогда !== undefined ? { сделалКогда: r.сделалКогда } : {}) } : {};

export function commentItems(s: SessionState): CommentItem[] {
  const items: CommentItem[] = [];
  s.annotations.forEach((a, index) => {
    if (a.kind === "note" || a.contents.trim() !== "")
      items.push({ source: "note", index, page: a.page, color: a.color, contents: a.contents, ...doneOf(a) });
  });
  s.callouts.forEach((c, index) =>
    items.push({ source: "callout", index, page: c.page, color: c.color, contents: c.contents, ...doneOf(c) }),
  );
  return byPage(items);
}

const sameComment = (c: FileCommentChange, f: FileComment) => c.source === f.doc && c.pageIndex === f.pageIndex && c.index === f.index;

/**
 * The comments of every document's file at the first plan position that takes their page, with the tab's
 * changes: rewritten texts, done marks, removed ones left out. A page left out of the plan drops its comments.
 */
export function fileCommentItems(files: readonly DocumentComments[], plan: Plan, changes: readonly FileCommentChange[] = []): CommentItem[] {
  return files.flatMap(({ source, comments }) =>
    comments.flatMap((c, index) => {
      const page = firstPositionOf(plan, source, c.page);
      if (page < 0) return [];
      const file: FileComment = { doc: source, pageIndex: c.page, index: c.index, kind: c.kind, contents: c.contents, done: c.done };
      if (c.nm !== undefined) file.nm = c.nm;
      const change = changes.find((x) => sameComment(x, file));
      if (change?.removed) return [];
      const ticked = change?.сделано !== undefined;
      const done = ticked ? change.сделано === true : c.done;
      const at = ticked ? change.сделалКогда : c.doneAt;
      const marks = done ? { сделано: true, ...(at !== undefined ? { сделалКогда: at } : {}) } : {};
      const contents = change?.contents ?? c.contents;
      return [{ source: "file" as const, kind: c.kind, index, page, color: c.color, contents, ...marks, file }];
    }),
  );
}

/** The file's comments and the session's, by page; on one page the file's first. */
export function allCommentItems(file: readonly CommentItem[], session: readonly CommentItem[]): CommentItem[] {
  return file.length === 0 ? [...session] : byPage([...file, ...session]);
}

const ANNOTATION_KINDS: Record<string, { kind: string; icon: string }> = {
  highlight: { kind: "Выделение", icon: "highlight" },
  underline: { kind: "Подчёркивание", icon: "underline" },
  strikeout: { kind: "Зачёркивание", icon: "strike" },
  squiggly: { kind: "Волнистая черта", icon: "squiggly" },
  note: { kind: "Записка", icon: "note" },
};

const SHAPE_KINDS: Record<string, { kind: string; icon: string }> = {
  line: { kind: "Линия", icon: "shape-line" },
  arrow: { kind: "Стрелка", icon: "shape-arrow" },
  rect: { kind: "Прямоугольник", icon: "shape-rect" },
  ellipse: { kind: "Овал", icon: "shape-ellipse" },
};

export function markItems(s: SessionState): MarkItem[] {
  const items: MarkItem[] = [];
  s.annotations.forEach((a, index) => {
    const look = ANNOTATION_KINDS[a.kind] ?? ANNOTATION_KINDS.highlight!;
    items.push({ source: "annotation", index, page: a.page, color: a.color, ...look, text: a.contents });
  });
  s.callouts.forEach((c, index) =>
    items.push({ source: "callout", index, page: c.page, color: c.color, kind: "Выноска", icon: "callout", text: c.contents }),
  );
  s.markups.forEach((m, index) =>
    items.push({ source: "markup", index, page: m.page, color: m.color, kind: "Замазка", icon: "cover", text: "" }),
  );
  s.drawings.forEach((d, index) => {
    const shapeKind = typeof d.shape?.kind === "string" ? SHAPE_KINDS[d.shape.kind] : undefined;
    const look = shapeKind ?? { kind: "Рисунок", icon: "draw" };
    items.push({ source: "drawing", index, page: d.page, color: d.color, ...look, text: "" });
  });
  return byPage(items);
}

const NO_PLACED = {
  selectedStamp: null,
  selectedMarkup: null,
  selectedAnnotation: null,
  selectedCallout: null,
  selectedDrawing: null,
} as const;

export function pickComment(s: SessionState, item: CommentItem): SessionState {
  const current = Math.min(Math.max(0, item.page), Math.max(0, s.plan.length - 1));
  if (item.source === "file") return { ...s, current, selectedAnnotation: null, selectedCallout: null };
  return item.source === "callout"
    ? { ...s, current, selectedCallout: item.index, selectedAnnotation: null }
    : { ...s, current, selectedAnnotation: item.index, selectedCallout: null };
}

/**
 * `patch` laid over the tab's change to a file's comment; what the patch brings back to the file's own state
 * drops out, and a change left with nothing drops out whole.
 */
function changeFileComment(s: SessionState, file: FileComment, label: string, patch: Partial<FileCommentChange>): SessionState {
  const before = recordBeforeChange(s, label);
  const was = s.fileComments.find((c) => sameComment(c, file));
  const next: FileCommentChange = { ...(was ?? { source: file.doc, pageIndex: file.pageIndex, index: file.index, kind: file.kind }), ...patch };
  if (file.nm !== undefined) next.nm = file.nm;
  if (next.сделано === file.done) {
    delete next.сделано;
    delete next.сделалКогда;
  }
  if (next.contents === file.contents) delete next.contents;
  const empty = next.сделано === undefined && next.contents === undefined && !next.removed;
  const others = s.fileComments.filter((c) => !sameComment(c, file));
  return { ...before, fileComments: empty ? others : [...others, next] };
}

function changeComment(s: SessionState, item: CommentItem, label: string, change: <T extends DoneMarks & { contents: string }>(r: T) => T) {
  if (item.source === "file") return s;
  const before = recordBeforeChange(s, label);
  if (item.source === "callout") {
    if (!before.callouts[item.index]) return s;
    return { ...before, callouts: before.callouts.map((c, i) => (i === item.index ? change(c) : c)) };
  }
  if (!before.annotations[item.index]) return s;
  return { ...before, annotations: before.annotations.map((a, i) => (i === item.index ? change(a) : a)) };
}

export function rewriteComment(s: SessionState, item: CommentItem, text: string): SessionState {
  if (item.file) {
    if (text === item.contents) return s;
    return { ...changeFileComment(s, item.file, "Примечание переписано", { contents: text }), statusNote: note("Примечание переписано") };
  }
  const next = changeComment(s, item, "Примечание переписано", (r) => ({ ...r, contents: text }));
  return next === s ? s : { ...next, statusNote: note("Примечание переписано") };
}

export function markCommentDone(s: SessionState, item: CommentItem, done: boolean, now = Date.now()): SessionState {
  const label = done ? "Замечание отмечено" : "Замечание открыто снова";
  if (item.file) {
    if ((item.сделано === true) === done) return s;
    const patch: Partial<FileCommentChange> = done ? { сделано: true, сделалКогда: now } : { сделано: false };
    const next = changeFileComment(s, item.file, label, patch);
    if (!done) next.fileComments = next.fileComments.map((c) => (sameComment(c, item.file!) ? withoutWhen(c) : c));
    return { ...next, statusNote: note(done ? "Замечание отмечено сделанным" : "Замечание открыто снова") };
  }
  const next = changeComment(s, item, label, (r) => {
    const { сделано: _done, сделалКогда: _when, ...rest } = r;
    return (done ? { ...rest, сделано: true, сделалКогда: now } : rest) as typeof r;
  });
  return next === s ? s : { ...next, statusNote: note(done ? "Замечание отмечено сделанным" : "Замечание открыто снова") };
}

function withoutWhen(c: FileCommentChange): FileCommentChange {
  const { сделалКогда: _when, ...rest } = c;
  return rest;
}

export function removeComment(s: SessionState, item: CommentItem): SessionState {
  if (item.file) return { ...changeFileComment(s, item.file, "Примечание снято", { removed: true }), statusNote: note("Примечание снято") };
  if (item.source === "file") return s;
  if (item.source === "callout") return removeCallout(s, item.index);
  if (!s.annotations[item.index]) return s;
  const before = recordBeforeChange(s, "Примечание снято");
  return {
    ...before,
    annotations: before.annotations.filter((_, i) => i !== item.index),
    selectedAnnotation: null,
    statusNote: note("Примечание снято"),
  };
}

export function pickMark(s: SessionState, item: MarkItem): SessionState {
  const current = Math.min(Math.max(0, item.page), Math.max(0, s.plan.length - 1));
  const field = {
    annotation: "selectedAnnotation",
    callout: "selectedCallout",
    markup: "selectedMarkup",
    drawing: "selectedDrawing",
  }[item.source];
  return { ...s, ...NO_PLACED, current, [field]: item.index };
}

/** The selected annotation, else callout, else cover, else drawing, as a mark. */
export function activeMark(s: SessionState): { source: MarkSource; index: number } | null {
  if (s.selectedAnnotation !== null) return { source: "annotation", index: s.selectedAnnotation };
  if (s.selectedCallout !== null) return { source: "callout", index: s.selectedCallout };
  if (s.selectedMarkup !== null) return { source: "markup", index: s.selectedMarkup };
  if (s.selectedDrawing !== null) return { source: "drawing", index: s.selectedDrawing };
  return null;
}

/** The comment the selection names, as {source, index}. */
export function activeComment(s: SessionState): { source: "note" | "callout"; index: number } | null {
  if (s.selectedCallout !== null) return { source: "callout", index: s.selectedCallout };
  if (s.selectedAnnotation !== null) return { source: "note", index: s.selectedAnnotation };
  return null;
}
