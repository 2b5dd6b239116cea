// Independent judges of saved files for the annotate tests: the annotations as qpdf reads them, word boxes
// from pdftotext, mupdf's lines with their direction, and pixels of poppler's and mupdf's renderings (PPM, parsed here).

import { readFileSync } from "node:fs";
import { join } from "node:path";
import { tool } from "./harness";

export interface SavedAnnotation {
  subtype: string;
  rect: [number, number, number, number];
  color: number[] | null;
  contents: string | null;
  hasAppearance: boolean;
  /** Its own reference ("12 0 R"), null when written inline. */
  ref: string | null;
  /** The reference of the annotation it replies to. */
  irt: string | null;
  stateModel: string | null;
  state: string | null;
  flags: number;
  /** The font resource its default appearance (/DA) names, with its slash. */
  daFont: string | null;
}

type Dict = Record<string, unknown>;

/** The /Annots entries of page `index` (0-based) in qpdf's JSON, and how to follow a reference there. */
function pageAnnots(path: string, index: number): { annots: unknown[]; resolve: (value: unknown) => unknown } {
  const json = JSON.parse(tool("qpdf", ["--json", "--json-key=pages", "--json-key=qpdf", path])) as {
    pages: Array<{ object: string }>;
    qpdf: [unknown, Record<string, { value?: Dict }>];
  };
  const objects = json.qpdf[1];
  const resolve = (value: unknown): unknown => (typeof value === "string" && / R$/.test(value) ? objects[`obj:${value}`]?.value : value);
  const page = objects[`obj:${json.pages[index]!.object}`]!.value!;
  return { annots: (resolve(page["/Annots"]) as unknown[] | undefined) ?? [], resolve };
}

/** The annotations of page `index` (0-based) as qpdf's JSON gives them. */
export function annotationsOf(path: string, index = 0): SavedAnnotation[] {
  const { annots, resolve } = pageAnnots(path, index);
  const text = (value: unknown): string | null => {
    if (typeof value !== "string") return null;
    if (value.startsWith("u:")) return value.slice(2);
    if (value.startsWith("b:")) return value.slice(2);
    return value;
  };
  return annots.map((ref) => {
    const a = resolve(ref) as Dict;
    return {
      subtype: String(a["/Subtype"]),
      rect: (resolve(a["/Rect"]) as number[]).map(Number) as [number, number, number, number],
      color: (resolve(a["/C"]) as number[] | undefined) ?? null,
      contents: text(a["/Contents"]),
      hasAppearance: a["/AP"] !== undefined,
      ref: typeof ref === "string" ? ref : null,
      irt: typeof a["/IRT"] === "string" ? a["/IRT"] : null,
      stateModel: text(a["/StateModel"]),
      state: text(a["/State"]),
      flags: Number(a["/F"] ?? 0),
      daFont: /(\/[^\s/]+)\s+[\d.]+\s+Tf/.exec(text(a["/DA"]) ?? "")?.[1] ?? null,
    };
  });
}

/** The /InkList of each Ink annotation of page `index` (0-based): its strokes as [x, y] points in page points. */
export function inkListsOf(path: string, index = 0): Array<Array<Array<[number, number]>>> {
  const { annots: refs, resolve } = pageAnnots(path, index);
  const annots = refs.map((ref) => resolve(ref) as Dict);
  return annots
    .filter((a) => a["/Subtype"] === "/Ink")
    .map((a) =>
      ((resolve(a["/InkList"]) as unknown[]) ?? []).map((stroke) => {
        const numbers = (resolve(stroke) as unknown[]).map((n) => Number(resolve(n)));
        return Array.from({ length: numbers.length / 2 }, (_, i) => [numbers[2 * i]!, numbers[2 * i + 1]!] as [number, number]);
      }),
    );
}

/** The names of the fonts in the form's resources (/AcroForm /DR /Font). */
export function formFontNames(path: string): string[] {
  const json = JSON.parse(tool("qpdf", ["--json", "--json-key=qpdf", path])) as {
    qpdf: [unknown, Record<string, { value?: Dict }>];
  };
  const objects = json.qpdf[1];
  const resolve = (value: unknown): Dict | undefined =>
    (typeof value === "string" && / R$/.test(value) ? objects[`obj:${value}`]?.value : value) as Dict | undefined;
  const root = resolve(objects["trailer"]!.value!["/Root"]);
  const fonts = resolve(resolve(resolve(root?.["/AcroForm"])?.["/DR"])?.["/Font"]);
  return Object.keys(fonts ?? {});
}

export interface WordBox {
  word: string;
  xMin: number;
  yMin: number;
  xMax: number;
  yMax: number;
}

/** Words of page 1 with their boxes in points from the top-left, as pdftotext -bbox gives them. */
export function wordBoxes(path: string): WordBox[] {
  const html = tool("pdftotext", ["-f", "1", "-l", "1", "-bbox", path, "-"]);
  return [...html.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)].map((m) => ({
    word: m[5]!,
    xMin: Number(m[1]),
    yMin: Number(m[2]),
    xMax: Number(m[3]),
    yMax: Number(m[4]),
  }));
}

/** The lines mupdf reads on page 1, with their text and whether they run left to right on the page as shown. */
export function mupdfLines(path: string): Array<{ text: string; leftToRight: boolean }> {
  const xml = tool("mutool", ["draw", "-q", "-F", "stext", "-o", "-", path, "1"]);
  return [...xml.matchAll(/<line [^>]*dir="([-\d.e]+) ([-\d.e]+)"[^>]*>([\s\S]*?)<\/line>/g)].map((m) => ({
    text: [...m[3]!.matchAll(/ c="([^"]*)"/g)].map((c) => c[1]!.replace(/&#x([0-9a-f]+);/gi, (_, hex: string) => String.fromCodePoint(parseInt(hex, 16)))).join(""),
    leftToRight: Number(m[1]) > 0.99 && Math.abs(Number(m[2])) < 0.01,
  }));
}

export interface Picture {
  /** Size in points. */
  width: number;
  height: number;
  /** [r, g, b] at the point (x, y) from the top-left. */
  at(x: number, y: number): [number, number, number];
}

/** Pixels a point: thin bands stay whole pixels. */
export const PIXELS_PER_POINT = 3;

function readPpm(file: string): Picture {
  const data = readFileSync(file);
  // "P6\n<w> <h>\n<max>\n" with possible comments
  let offset = 0;
  const fields: string[] = [];
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(data[offset]!))) offset++;
    if (data[offset] === 0x23) {
      while (data[offset] !== 0x0a) offset++;
      continue;
    }
    let token = "";
    while (!/\s/.test(String.fromCharCode(data[offset]!))) token += String.fromCharCode(data[offset++]!);
    fields.push(token);
  }
  offset++;
  const width = Number(fields[1]);
  const height = Number(fields[2]);
  const k = PIXELS_PER_POINT;
  return {
    width: width / k,
    height: height / k,
    at(x, y) {
      const px = Math.min(width - 1, Math.max(0, Math.round(x * k)));
      const py = Math.min(height - 1, Math.max(0, Math.round(y * k)));
      const i = offset + (py * width + px) * 3;
      return [data[i]!, data[i + 1]!, data[i + 2]!];
    },
  };
}

/** Page 1 rendered by poppler and by mupdf. */
export function renderings(path: string, dir: string): { poppler: Picture; mupdf: Picture } {
  const dpi = String(72 * PIXELS_PER_POINT);
  const base = join(dir, "poppler");
  tool("pdftoppm", ["-r", dpi, "-f", "1", "-l", "1", "-singlefile", path, base]);
  const mu = join(dir, "mupdf.ppm");
  tool("mutool", ["draw", "-q", "-r", dpi, "-o", mu, path, "1"]);
  return { poppler: readPpm(`${base}.ppm`), mupdf: readPpm(mu) };
}

/** True when some pixel inside the rectangle (points, y up from the page's foot) is within `tolerance` of the colour. */
export function colourIn(picture: Picture, rect: readonly number[], color: readonly number[], tolerance = 40): boolean {
  const [x0, y0, x1, y1] = rect as [number, number, number, number];
  const step = 1 / PIXELS_PER_POINT;
  for (let y = picture.height - y1; y <= picture.height - y0; y += step) {
    for (let x = x0; x <= x1; x += step) {
      if (picture.at(x, y).every((c, i) => Math.abs(c - color[i]!) <= tolerance)) return true;
    }
  }
  return false;
}

/**
 * True when some pixel inside the rectangle shows the colour laid over white at a coverage of at least
 * `least` (thin lines and translucent marks are anti-aliased or blended, their hue stays).
 */
export function tintIn(picture: Picture, rect: readonly number[], color: readonly number[], least = 0.25): boolean {
  const [x0, y0, x1, y1] = rect as [number, number, number, number];
  const step = 1 / PIXELS_PER_POINT;
  for (let y = picture.height - y1; y <= picture.height - y0; y += step) {
    for (let x = x0; x <= x1; x += step) {
      if (tints(picture.at(x, y), color, least)) return true;
    }
  }
  return false;
}

/** True when the pixel is the colour laid over white at a coverage of at least `least`, its hue kept. */
function tints(pixel: readonly number[], color: readonly number[], least: number): boolean {
  const c = color.map((v) => 255 - v);
  const cc = c.reduce((sum, v) => sum + v * v, 0);
  const d = pixel.map((v) => 255 - v);
  const t = d.reduce((sum, v, i) => sum + v * c[i]!, 0) / cc;
  return t >= least && Math.hypot(...d.map((v, i) => v - t * c[i]!)) <= 30;
}

const luma = ([r, g, b]: readonly number[]) => 0.299 * r! + 0.587 * g! + 0.114 * b!;

/**
 * A translucent mark over words as one reader draws it: `before` and `after` are the same page drawn by the
 * same reader without the mark and with it. Inside the rectangle (points, y up from the page's foot): the
 * pixels that are ink before (darker than mid-grey) and how many of them are no lighter after, the pixels
 * that are paper before (near white) and how many of them show the colour after.
 */
export function underMark(before: Picture, after: Picture, rect: readonly number[], color: readonly number[]) {
  const [x0, y0, x1, y1] = rect as [number, number, number, number];
  const step = 1 / PIXELS_PER_POINT;
  const out = { ink: 0, inkKept: 0, paper: 0, paperTinted: 0 };
  for (let y = before.height - y1; y <= before.height - y0; y += step) {
    for (let x = x0; x <= x1; x += step) {
      const was = before.at(x, y);
      const now = after.at(x, y);
      if (luma(was) < 128) {
        out.ink++;
        // anti-aliased edges may shift by a shade between two drawings
        if (luma(now) <= luma(was) + 24) out.inkKept++;
      } else if (was.every((v) => v >= 250)) {
        out.paper++;
        if (tints(now, color, 0.25)) out.paperTinted++;
      }
    }
  }
  return out;
}
