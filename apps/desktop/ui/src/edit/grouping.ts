// Page objects become selectable groups: text runs of one line join into a run of words, and path
// segments that touch join into one drawing. Hand-written: a 24 pt grid with union–find keeps merging
// within a frame on pages with tens of thousands of segments (see scripts/edit-bench.sh).

import type { Box, ObjectGroup, PageObject, Paint } from "./objects";
import { singleGroup, unionBox } from "./objects";

const SIZE_TOLERANCE = 0.51;
const OVERLAP_SHARE = 0.45;
const GAP_SHARE = 0.5;
const DEFAULT_FONT_SIZE = 12;

function verticalOverlap(a: Box, b: Box): number {
  return Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y);
}

function sameLine(last: PageObject, piece: PageObject): boolean {
  if ((last.font ?? "") !== (piece.font ?? "")) return false;
  if (Math.abs((last.fontSize ?? 0) - (piece.fontSize ?? 0)) > SIZE_TOLERANCE) return false;
  const overlap = verticalOverlap(last, piece);
  const smaller = Math.min(last.height, piece.height);
  return smaller > 0 ? overlap >= OVERLAP_SHARE * smaller : overlap > -1;
}

function runGroup(pieces: PageObject[]): ObjectGroup {
  const first = pieces[0]!;
  return {
    ...singleGroup(first),
    members: pieces.map((p) => p.index).sort((a, b) => a - b),
    text: pieces.map((p) => p.text ?? "").join(""),
    ...unionBox(pieces),
  };
}

/** Text objects grouped into runs of a line, every other object alone; ordered by first member. */
export function groupTextRuns(objects: readonly PageObject[]): ObjectGroup[] {
  const groups: ObjectGroup[] = [];
  const lines: PageObject[][] = [];
  for (const object of objects) {
    if (object.kind !== "text") {
      groups.push(singleGroup(object));
      continue;
    }
    const line = lines.find((l) => sameLine(l[l.length - 1]!, object));
    if (line) line.push(object);
    else lines.push([object]);
  }
  for (const line of lines) {
    const sorted = [...line].sort((a, b) => a.x - b.x);
    let run: PageObject[] = [];
    for (const piece of sorted) {
      const previous = run[run.length - 1];
      const gap = previous ? piece.x - (previous.x + previous.width) : 0;
      if (previous && gap > GAP_SHARE * (piece.fontSize ?? DEFAULT_FONT_SIZE)) {
        groups.push(runGroup(run));
        run = [];
      }
      run.push(piece);
    }
    if (run.length > 0) groups.push(runGroup(run));
  }
  return groups.sort((a, b) => a.members[0]! - b.members[0]!);
}

export const MERGE_LIMITS = {
  touch: 1,
  cell: 24,
  totalTests: 8_000_000,
  cellTests: 250_000,
  minMembers: 2,
  maxMembers: 500,
  pageShare: 1.02,
};

function samePaint(a: Paint | undefined, b: Paint | undefined): boolean {
  if (!a || !b) return a === b;
  return a.alpha === b.alpha && a.color[0] === b.color[0] && a.color[1] === b.color[1] && a.color[2] === b.color[2];
}

function near(a: Box, b: Box, d: number): boolean {
  return (
    a.x <= b.x + b.width + d && b.x <= a.x + a.width + d && a.y <= b.y + b.height + d && b.y <= a.y + a.height + d
  );
}

function find(parent: Int32Array, i: number): number {
  let root = i;
  while (parent[root] !== root) root = parent[root]!;
  while (parent[i] !== root) {
    const next = parent[i]!;
    parent[i] = root;
    i = next;
  }
  return root;
}

/** Path groups whose boxes touch and whose paints agree become one drawing group. */
export function mergeContours(
  groups: readonly ObjectGroup[],
  pageWidth: number,
  pageHeight: number,
  limits = MERGE_LIMITS,
): ObjectGroup[] {
  const candidates: number[] = [];
  groups.forEach((g, i) => {
    if (g.kind === "path" && g.width <= limits.pageShare * pageWidth && g.height <= limits.pageShare * pageHeight) {
      candidates.push(i);
    }
  });
  if (candidates.length < 2) return [...groups];
  const d = limits.touch;
  const cells = new Map<string, number[]>();
  for (const c of candidates) {
    const g = groups[c]!;
    const x0 = Math.floor((g.x - d) / limits.cell);
    const x1 = Math.floor((g.x + g.width + d) / limits.cell);
    const y0 = Math.floor((g.y - d) / limits.cell);
    const y1 = Math.floor((g.y + g.height + d) / limits.cell);
    for (let cx = x0; cx <= x1; cx++) {
      for (let cy = y0; cy <= y1; cy++) {
        const key = `${cx},${cy}`;
        const cell = cells.get(key);
        if (cell) cell.push(c);
        else cells.set(key, [c]);
      }
    }
  }
  const parent = new Int32Array(groups.length).map((_, i) => i);
  let tests = 0;
  outer: for (const cell of cells.values()) {
    cell.sort((a, b) => groups[a]!.x - groups[b]!.x);
    let cellTests = 0;
    for (let i = 0; i < cell.length; i++) {
      const a = groups[cell[i]!]!;
      const right = a.x + a.width + d;
      for (let j = i + 1; j < cell.length; j++) {
        const b = groups[cell[j]!]!;
        if (b.x > right) break;
        if (tests >= limits.totalTests) break outer;
        if (cellTests >= limits.cellTests) continue outer;
        tests++;
        cellTests++;
        if (
          samePaint(a.stroke, b.stroke) &&
          samePaint(a.fill, b.fill) &&
          Math.abs((a.strokeWidth ?? 0) - (b.strokeWidth ?? 0)) < 0.01 &&
          near(a, b, d)
        ) {
          const ra = find(parent, cell[i]!);
          const rb = find(parent, cell[j]!);
          if (ra !== rb) parent[Math.max(ra, rb)] = Math.min(ra, rb);
        }
      }
    }
  }
  const sets = new Map<number, number[]>();
  for (const c of candidates) {
    const root = find(parent, c);
    const set = sets.get(root);
    if (set) set.push(c);
    else sets.set(root, [c]);
  }
  const merged = new Set<number>();
  const out: ObjectGroup[] = [];
  for (const set of sets.values()) {
    if (set.length < limits.minMembers || set.length > limits.maxMembers) continue;
    const members = set.flatMap((i) => groups[i]!.members).sort((a, b) => a - b);
    const first = groups[set[0]!]!;
    out.push({ ...first, members, text: "", ...unionBox(set.map((i) => groups[i]!)) });
    for (const i of set) merged.add(i);
  }
  groups.forEach((g, i) => {
    if (!merged.has(i)) out.push(g);
  });
  return out.sort((a, b) => a.members[0]! - b.members[0]!);
}
