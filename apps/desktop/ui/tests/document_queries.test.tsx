// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import type { DocumentQueries } from "../src/workspace/use_document_queries";
import { FIRST_PAGE_WAIT_MS, afterFirstPage, useDocumentQueries } from "../src/workspace/use_document_queries";

// A handle that records which queries reached the back end.
function handle() {
  const asked: string[] = [];
  return {
    asked,
    formFields: async () => (asked.push("formFields"), []),
    signatures: async () => (asked.push("signatures"), []),
    outline: async () => (asked.push("outline"), [{ title: "Глава", page: 0, children: [] }]),
  };
}

// The page column with one sheet, drawn or still busy.
function column(drawn: boolean): HTMLElement {
  const scroll = document.createElement("div");
  scroll.className = "page-scroll";
  const cell = document.createElement("div");
  cell.className = "page-cell";
  const sheet = document.createElement("div");
  sheet.className = drawn ? "page-paper" : "page-paper busy";
  cell.append(sheet);
  scroll.append(cell);
  document.body.append(scroll);
  return sheet;
}

const seen: DocumentQueries[] = [];
function Probe({ first }: { first: ReturnType<typeof handle> | null }) {
  seen.push(useDocumentQueries(first as never));
  return null;
}

const frames = async () => {
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
  for (let i = 0; i < 3; i++) await act(() => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined))));
};

afterEach(() => {
  for (const root of document.querySelectorAll(".probe-root")) render(null, root);
  document.body.innerHTML = "";
  seen.length = 0;
});

describe("the first document's queries", () => {
  it("wait while the first page is being drawn, then go once it shows", async () => {
    const sheet = column(false);
    const root = document.createElement("div");
    root.className = "probe-root";
    document.body.append(root);
    const h = handle();
    await act(() => render(<Probe first={h} />, root));
    await frames();
    expect(h.asked).toEqual([]);

    sheet.className = "page-paper";
    await frames();
    await act(() => Promise.resolve());
    expect(h.asked.sort()).toEqual(["formFields", "outline", "signatures"]);
    expect(seen.at(-1)!.outline).toHaveLength(1);
  });

  it.each([
    ["a page already drawn, at once", true, FIRST_PAGE_WAIT_MS],
    ["no page column, once the wait is over", false, 30],
  ])("go with %s", async (_, drawn, limit) => {
    if (drawn) column(true);
    const started = performance.now();
    await afterFirstPage(document, limit).done;
    expect(performance.now() - started).toBeLessThan(drawn ? FIRST_PAGE_WAIT_MS / 2 : 60_000);
    if (!drawn) expect(performance.now() - started).toBeGreaterThanOrEqual(limit - 5);
  });

  it("a document left before its page shows asks nothing", async () => {
    column(false);
    const root = document.createElement("div");
    root.className = "probe-root";
    document.body.append(root);
    const h = handle();
    await act(() => render(<Probe first={h} />, root));
    await act(() => render(<Probe first={null} />, root));
    document.querySelector(".page-paper")!.className = "page-paper";
    await frames();
    expect(h.asked).toEqual([]);
  });
});
