// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import type { FirstPageReport } from "../src/shell/first_page_report";
import { watchFirstPage } from "../src/shell/first_page_report";

// A page column with one cell whose sheet is still busy (not drawn).
function column(): { scroll: HTMLElement; sheet: HTMLElement } {
  document.body.innerHTML = "";
  const scroll = document.createElement("div");
  scroll.className = "page-scroll";
  scroll.style.background = "rgb(1, 2, 3)";
  const cell = document.createElement("div");
  cell.className = "page-cell";
  const sheet = document.createElement("div");
  sheet.className = "page-paper busy";
  cell.append(sheet);
  scroll.append(cell);
  document.body.append(scroll);
  return { scroll, sheet };
}

// Frames run when the test says so, to see that nothing is sent before the second one.
function frames() {
  const queue: (() => void)[] = [];
  return {
    frame: (step: () => void) => void queue.push(step),
    next: () => queue.splice(0).forEach((step) => step()),
    waiting: () => queue.length,
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("watchFirstPage", () => {
  it("reports once, two frames after the first sheet is drawn, never for a busy one", async () => {
    const { sheet } = column();
    const sent: FirstPageReport[] = [];
    const f = frames();
    watchFirstPage(document, (r) => sent.push(r), f.frame);
    sheet.setAttribute("data-page", "1");
    await settle();
    expect(f.waiting()).toBe(0);

    sheet.className = "page-paper";
    await settle();
    f.next();
    expect(sent).toHaveLength(0);
    f.next();
    expect(sent).toHaveLength(1);
    expect(sent[0]!.sheet).not.toBeNull();
    expect(sent[0]!.column).not.toBeNull();
    expect(sent[0]!.background).toBe("rgb(1, 2, 3)");

    // Later pages and redraws send nothing more.
    sheet.className = "page-paper busy";
    await settle();
    sheet.className = "page-paper";
    await settle();
    f.next();
    f.next();
    expect(sent).toHaveLength(1);
  });

  it("reports at the first frame when asked for one: the window waits for that frame itself", async () => {
    const { sheet } = column();
    const sent: FirstPageReport[] = [];
    const f = frames();
    watchFirstPage(document, (r) => sent.push(r), f.frame, 1);
    sheet.className = "page-paper busy";
    await settle();
    expect(f.waiting()).toBe(0);
    sheet.className = "page-paper";
    await settle();
    expect(sent).toHaveLength(0);
    f.next();
    expect(sent).toHaveLength(1);
    expect(f.waiting()).toBe(0);
  });

  it("reports a page that failed to show, and a page drawn before the watch began", async () => {
    const cases: { name: string; make: () => void; sheet: boolean }[] = [
      {
        name: "error",
        make: () => {
          const error = document.createElement("p");
          error.className = "page-view-error";
          document.querySelector(".page-cell")!.replaceChildren(error);
        },
        sheet: false,
      },
      { name: "drawn", make: () => (document.querySelector(".page-paper")!.className = "page-paper"), sheet: true },
    ];
    for (const c of cases) {
      column();
      const sent: FirstPageReport[] = [];
      const f = frames();
      if (c.name === "drawn") c.make();
      watchFirstPage(document, (r) => sent.push(r), f.frame);
      if (c.name !== "drawn") c.make();
      await settle();
      f.next();
      f.next();
      expect(sent.map((r) => r.sheet !== null), c.name).toEqual([c.sheet]);
    }
  });

  it("sends nothing once stopped", async () => {
    const { sheet } = column();
    const sent: FirstPageReport[] = [];
    const f = frames();
    const stop = watchFirstPage(document, (r) => sent.push(r), f.frame);
    stop();
    sheet.className = "page-paper";
    await settle();
    f.next();
    f.next();
    expect(sent).toHaveLength(0);
  });
});
