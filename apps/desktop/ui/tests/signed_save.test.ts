import { describe, expect, it } from "vitest";
import { saveKeepsSignatures } from "../src/saving/signed_save";

const pages = (n: number, source = 1) => Array.from({ length: n }, (_, i) => ({ source, pageIndex: i, rotationDeg: 0 }));
const plain = { pages: pages(3), markups: [], objects: [], numbering: null, crop: null };

describe("saves of a signed document", () => {
  it("keep the signatures only when every page stays in order and the plan only adds", () => {
    const cases: Array<[string, Parameters<typeof saveKeepsSignatures>, boolean]> = [
      ["only additions", [{ ...plain, markups: [{ kind: "highlight" }] }, 1, 3, false], true],
      ["a whole turn", [{ ...plain, pages: [...pages(2), { source: 1, pageIndex: 2, rotationDeg: 360 }] }, 1, 3, false], true],
      ["a page left out", [{ ...plain, pages: pages(2) }, 1, 3, false], false],
      ["pages swapped", [{ ...plain, pages: [pages(3)[1]!, pages(3)[0]!, pages(3)[2]!] }, 1, 3, false], false],
      ["another document's page", [{ ...plain, pages: [...pages(2), { source: 2, pageIndex: 0, rotationDeg: 0 }] }, 1, 3, false], false],
      ["a turned page", [{ ...plain, pages: [...pages(2), { source: 1, pageIndex: 2, rotationDeg: 90 }] }, 1, 3, false], false],
      ["a cover", [{ ...plain, markups: [{ kind: "cover" }] }, 1, 3, false], false],
      ["an object removed", [{ ...plain, objects: [{}] }, 1, 3, false], false],
      ["numbering", [{ ...plain, numbering: {} }, 1, 3, false], false],
      ["a crop", [{ ...plain, crop: {} }, 1, 3, false], false],
      ["edited in place", [plain, 1, 3, true], false],
      ["a file comment changed", [{ ...plain, fileComments: [{ page: 0, index: 0, kind: "note", сделано: true }] }, 1, 3, false], false],
    ];
    for (const [name, args, keeps] of cases) expect(saveKeepsSignatures(...args), name).toBe(keeps);
  });
});
