// Checks the folder graph of the page's sources: no folder may reach itself through its imports, and only
// workspace/ (and the entry files at the root) may import workspace/, which composes the features.
//   node tools/check-folders.mjs [source-folder]     (default: src beside tools/)
// Prints each finding with one import that makes each step, and exits 1 when there is any.

import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const TOP = "workspace";
const SOURCE = /\.tsx?$/;
const RESOLVED = ["", ".ts", ".tsx", "/index.ts", "/index.tsx"];

function sourceFiles(folder) {
  return readdirSync(folder, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile() && SOURCE.test(entry.name))
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name))
    .sort();
}

// Comments go first so an import written in one is not counted; string contents stay, as specifiers are strings.
function withoutComments(text) {
  return text.replace(/("(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'|`(?:[^`\\]|\\.)*`)|\/\*[\s\S]*?\*\/|\/\/[^\n]*/g, (all, quoted) =>
    quoted ?? " ",
  );
}

const SPECIFIER = /(?:^|[\s;}])(?:import|export)\s[^"';]*?\bfrom\s*["']([^"']+)["']|(?:^|[\s;])import\s*["']([^"']+)["']|\bimport\s*\(\s*["']([^"']+)["']\s*\)/g;

/** The specifiers a source imports or re-exports, dynamic imports included. */
export function importsOf(text) {
  const found = [];
  for (const match of withoutComments(text).matchAll(SPECIFIER)) found.push(match[1] ?? match[2] ?? match[3]);
  return found;
}

function resolveImport(fromFile, specifier, known) {
  if (!specifier.startsWith(".")) return undefined;
  const base = resolve(dirname(fromFile), specifier);
  for (const ending of RESOLVED) if (known.has(base + ending)) return base + ending;
  // Styles and other assets count by where they lie even though they are not sources.
  return base;
}

/** The folder a file belongs to: the first folder under the root, or "." for the entry files at the root. */
function folderOf(root, file) {
  const path = relative(root, file).split(sep);
  return path.length > 1 ? path[0] : ".";
}

/** Folder edges, each with the first file import (by path) that makes it. */
export function folderGraph(folder) {
  const root = resolve(folder);
  const files = sourceFiles(root);
  const known = new Set(files);
  const edges = new Map();
  for (const file of files) {
    const from = folderOf(root, file);
    for (const specifier of importsOf(readFileSync(file, "utf8"))) {
      const target = resolveImport(file, specifier, known);
      if (target === undefined || relative(root, target).startsWith("..")) continue;
      const to = folderOf(root, target);
      if (to === from) continue;
      if (!edges.has(from)) edges.set(from, new Map());
      const out = edges.get(from);
      if (!out.has(to)) out.set(to, `${relative(root, file)} imports ${specifier}`);
    }
  }
  return edges;
}

// Tarjan's strongly connected components: every folder of a component with more than one member is on a cycle.
function components(edges) {
  const nodes = [...new Set([...edges.keys(), ...[...edges.values()].flatMap((out) => [...out.keys()])])].sort();
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const found = [];
  let next = 0;
  const visit = (node) => {
    index.set(node, next);
    low.set(node, next);
    next += 1;
    stack.push(node);
    onStack.add(node);
    for (const to of [...(edges.get(node)?.keys() ?? [])].sort()) {
      if (!index.has(to)) {
        visit(to);
        low.set(node, Math.min(low.get(node), low.get(to)));
      } else if (onStack.has(to)) {
        low.set(node, Math.min(low.get(node), index.get(to)));
      }
    }
    if (low.get(node) !== index.get(node)) return;
    const component = [];
    let member;
    do {
      member = stack.pop();
      onStack.delete(member);
      component.push(member);
    } while (member !== node);
    if (component.length > 1) found.push(component.sort());
  };
  for (const node of nodes) if (!index.has(node)) visit(node);
  return found;
}

// The shortest way from a folder back to itself inside its component, found breadth first.
function shortestCycle(edges, inside, start) {
  const cameFrom = new Map();
  const queue = [start];
  while (queue.length > 0) {
    const node = queue.shift();
    for (const to of [...(edges.get(node)?.keys() ?? [])].sort()) {
      if (!inside.has(to) || cameFrom.has(to)) continue;
      cameFrom.set(to, node);
      if (to === start) {
        const cycle = [start];
        for (let at = node; at !== start; at = cameFrom.get(at)) cycle.unshift(at);
        return [start, ...cycle];
      }
      queue.push(to);
    }
  }
  return [start, start];
}

/** Every finding as text: the folders of each cycle with the imports along its shortest rounds, and every
 * folder outside workspace/ that imports it. */
export function checkFolders(root) {
  const edges = folderGraph(root);
  const problems = [];
  for (const component of components(edges)) {
    const inside = new Set(component);
    const rounds = new Map();
    for (const start of component) {
      const cycle = shortestCycle(edges, inside, start);
      // The same round seen from another of its folders is listed once, from its first folder by name.
      const first = cycle.indexOf([...cycle.slice(0, -1)].sort()[0]);
      const turned = [...cycle.slice(first, -1), ...cycle.slice(0, first), cycle[first]];
      rounds.set(turned.join(" -> "), turned);
    }
    const lines = [`folder cycle among ${component.join(", ")}:`];
    for (const [name, cycle] of rounds) {
      lines.push(`  ${name}`);
      for (let at = 0; at + 1 < cycle.length; at++) lines.push(`    ${edges.get(cycle[at]).get(cycle[at + 1])}`);
    }
    problems.push(lines.join("\n"));
  }
  for (const [from, out] of [...edges].sort(([a], [b]) => a.localeCompare(b))) {
    if (from !== "." && from !== TOP && out.has(TOP)) problems.push(`${from}/ imports ${TOP}/, which only composes: ${out.get(TOP)}`);
  }
  return problems;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const root = resolve(process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), "..", "src"));
  const problems = checkFolders(root);
  for (const problem of problems) console.error(problem);
  process.exit(problems.length > 0 ? 1 : 0);
}
