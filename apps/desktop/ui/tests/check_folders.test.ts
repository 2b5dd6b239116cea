// The folder check run as the test sequence runs it, on small source trees written for each case.
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, describe, expect, it } from "vitest";

const script = join(dirname(fileURLToPath(import.meta.url)), "..", "tools", "check-folders.mjs");
const made: string[] = [];

afterEach(() => {
  for (const dir of made.splice(0)) rmSync(dir, { recursive: true, force: true });
});

/** Writes the tree (path → text) and runs the check on it. */
function check(tree: Record<string, string>) {
  const root = mkdtempSync(join(tmpdir(), "quorvan-folders-"));
  made.push(root);
  for (const [path, text] of Object.entries(tree)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  }
  const run = spawnSync(process.execPath, [script, root], { encoding: "utf8" });
  return { status: run.status, report: run.stderr };
}

// Entry, composer, two features and the model below them, each import in another of the forms the sources use.
const LAYERED = {
  "main.tsx": 'import { Workspace } from "./workspace/Workspace";\nimport "./styles/base.css";\n',
  "styles/base.css": "body {}\n",
  "workspace/Workspace.tsx": 'import { Grid } from "../composer/Grid";\nimport type { Page } from "../page";\n',
  "composer/Grid.tsx": 'import {\n  plan,\n  type Plan,\n} from "../session/plan";\nexport const Grid = 1;\n',
  "page/index.ts": 'export * from "../session/plan";\nexport type Page = number;\n',
  "session/plan.ts": "// import { Grid } from \"../composer/Grid\";\n/* export * from '../page'; */\nexport const plan = \"from '../page'\";\n",
};

describe("the folder check", () => {
  it("passes layered folders, whatever form the imports take and whatever comments and strings say", () => {
    expect(check(LAYERED)).toEqual({ status: 0, report: "" });
  });

  it("fails on a cycle of folders, direct or through others, and names the import of every step", () => {
    const cases: Array<[string, Record<string, string>, string[]]> = [
      [
        "direct",
        { "session/plan.ts": 'import type { Page } from "../page/index";\nexport const plan = 1;\n' },
        ["folder cycle among page, session:", "  page -> session -> page", "    page/index.ts imports ../session/plan", "    session/plan.ts imports ../page/index"],
      ],
      [
        "by a dynamic import",
        { "session/plan.ts": 'export const plan = () => import("../composer/Grid");\n' },
        [
          "folder cycle among composer, session:",
          "  composer -> session -> composer",
          "    composer/Grid.tsx imports ../session/plan",
          "    session/plan.ts imports ../composer/Grid",
        ],
      ],
      [
        "through another folder",
        {
          "session/plan.ts": 'export { Note } from "../notes/note";\nexport const plan = 1;\n',
          "notes/note.ts": 'import { Grid } from "../composer/Grid";\nexport type Note = string;\n',
        },
        [
          "folder cycle among composer, notes, session:",
          "  composer -> session -> notes -> composer",
          "    composer/Grid.tsx imports ../session/plan",
          "    session/plan.ts imports ../notes/note",
          "    notes/note.ts imports ../composer/Grid",
        ],
      ],
    ];
    for (const [name, change, report] of cases) {
      const run = check({ ...LAYERED, ...change });
      expect(run.status, name).toBe(1);
      expect(run.report.trimEnd().split("\n"), name).toEqual(report);
    }
  });

  it("fails when a feature imports the folder that composes the features", () => {
    const run = check({ ...LAYERED, "page/index.ts": 'import { Workspace } from "../workspace/Workspace";\nexport type Page = number;\n' });
    expect(run.status).toBe(1);
    expect(run.report).toContain("page/ imports workspace/, which only composes: page/index.ts imports ../workspace/Workspace");
    expect(run.report).toContain("folder cycle among page, workspace:");
  });
});
