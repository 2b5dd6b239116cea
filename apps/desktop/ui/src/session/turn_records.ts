// The records of a turned page turn with it, so each stays on the content it was placed over. A quarter turn
// clockwise takes a point (x, y) of the page as shown (fractions, y up) to (y, 1 − x); a stamp keeps its size
// in points and turns its picture with the page.

import type { Annotation, Callout, Cover, Drawing, Point, Stamp } from "./records";

/** What a stamp's turn needs: the page's size as shown before the turn, and its picture's height per width. */
export interface TurnSizes {
  shown: (position: number) => { width: number; height: number };
  aspect: (signature: number) => number | undefined;
}

export interface TurnedLists {
  stamps: Stamp[];
  markups: Cover[];
  annotations: Annotation[];
  drawings: Drawing[];
  callouts: Callout[];
}

const quarter = (p: Point): Point => ({ x: p.y, y: 1 - p.x });

function quarterRect<T extends { x: number; y: number; width: number; height: number }>(r: T): T {
  return { ...r, x: r.y, y: 1 - r.x - r.width, width: r.height, height: r.width };
}

function quarterStamp(s: Stamp, W: number, H: number, aspect: number): Stamp {
  const height = s.width * aspect * (W / H);
  const centre = quarter({ x: s.x + s.width / 2, y: s.y + height / 2 });
  const width = (s.width * W) / H;
  const turned = (((s.rotationDeg + 90 + 180) % 360) + 360) % 360 - 180;
  return { ...s, x: centre.x - width / 2, y: centre.y - (s.width * aspect) / 2, width, rotationDeg: turned };
}

function quarterDrawing(d: Drawing): Drawing {
  const strokes = d.strokes.map((stroke) => stroke.map(quarter));
  const shape = d.shape as { from?: Point; to?: Point; sheet?: { width: number; height: number } } | undefined;
  if (!shape?.from || !shape.to || !shape.sheet) return { ...d, strokes };
  const sheet = { width: shape.sheet.height, height: shape.sheet.width };
  return { ...d, strokes, shape: { ...d.shape, from: quarter(shape.from), to: quarter(shape.to), sheet } };
}

function quarterCallout(c: Callout): Callout {
  const tip = quarter({ x: c.tip[0], y: c.tip[1] });
  return { ...quarterRect(c), tip: [tip.x, tip.y] };
}

/** The lists with the records of `positions` turned by `degrees` (a multiple of 90, clockwise) with their pages. */
export function turnRecords(lists: TurnedLists, positions: Iterable<number>, degrees: number, sizes: TurnSizes): TurnedLists {
  const turns = (((Math.round(degrees / 90) % 4) + 4) % 4);
  const on = new Set(positions);
  if (turns === 0 || on.size === 0) return lists;
  const each = <T extends { page: number }>(list: T[], one: (item: T, step: number) => T): T[] => {
    if (!list.some((item) => on.has(item.page))) return list;
    return list.map((item) => {
      if (!on.has(item.page)) return item;
      let out = item;
      for (let step = 0; step < turns; step++) out = one(out, step);
      return out;
    });
  };
  return {
    stamps: each(lists.stamps, (s, step) => {
      const size = sizes.shown(s.page);
      // Every quarter turn swaps the sides of the page as shown.
      const [W, H] = step % 2 === 0 ? [size.width, size.height] : [size.height, size.width];
      return quarterStamp(s, W, H, sizes.aspect(s.signature) ?? 1);
    }),
    markups: each(lists.markups, quarterRect),
    annotations: each(lists.annotations, quarterRect),
    drawings: each(lists.drawings, quarterDrawing),
    callouts: each(lists.callouts, quarterCallout),
  };
}
