// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import type { DocumentInfo } from "../src/engine/types";
import { PageSidebar, shownAspect } from "../src/panels/PageSidebar";
import { Sidebar } from "../src/panels/Sidebar";
import { ThumbnailRenderer, thumbContentKey } from "../src/render/thumbnail_renderer";
import { planOfDocument } from "../src/session/plan";
import type { PageLayout, SidebarMode } from "../src/foundation/storage";
import { freshRoot } from "./shell_fakes";

let root: HTMLElement;
freshRoot((el) => (root = el));

const flush = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

function docs(count: number, size = { widthPt: 595, heightPt: 842 }): Map<number, DocumentInfo> {
  return new Map([[1, { label: "a.pdf", byteLen: 1, pageCount: count, pages: Array.from({ length: count }, (_, index) => ({ index, ...size, rotationDeg: 0 })) }]]);
}

function renderer(asked: string[]) {
  const r = new ThumbnailRenderer({ now: () => 0 });
  r.addDocument({
    sourceId: 1,
    renderPage: async (index: number, request: { kind: string; width?: number }) => {
      asked.push(`${index}@${request.width}`);
      return { width: request.width ?? 1, height: 2, rgba: new Uint8Array((request.width ?? 1) * 8) };
    },
  });
  return r;
}

describe("the thumbnail column", () => {
  it("sizes items from the column width, mounts the first few and asks for them nearest the current page first", async () => {
    const asked: string[] = [];
    const thumbs = renderer(asked);
    const selected: number[] = [];
    await act(() =>
      render(
        <PageSidebar plan={planOfDocument(1, 500)} documents={docs(500)} renderer={thumbs} current={2} onSelect={(i) => void selected.push(i)} width={100} />,
        root,
      ),
    );
    for (let i = 0; i < 10; i++) await flush();
    const items = root.querySelectorAll<HTMLButtonElement>(".sidebar-item");
    // nothing is visible yet (no layout here): the margin of six items is mounted
    expect(items).toHaveLength(6);
    expect(root.querySelector<HTMLElement>(".sidebar-paper")!.style.width).toBe("72px");
    expect(asked).toEqual(["2@120", "1@120", "3@120", "0@120", "4@120", "5@120"]);
    expect(root.querySelectorAll("canvas.thumb-canvas")).toHaveLength(6);
    expect(items[2]!.classList.contains("active")).toBe(true);
    expect(items[2]!.getAttribute("aria-current")).toBe("page");
    await act(() => items[4]!.click());
    expect(selected).toEqual([4]);
    expect(root.querySelector("nav.sidebar")?.getAttribute("aria-label")).toBe("Страницы документа");
  });

  it("asks again for a page whose content changed, and turns thumbnails by the plan rotation", async () => {
    const asked: string[] = [];
    const thumbs = renderer(asked);
    const plan = [{ source: 1, pageIndex: 0, rotationDeg: 90 }];
    const view = (revisions: number[]) => (
      <PageSidebar plan={plan} documents={docs(1)} renderer={thumbs} current={0} onSelect={() => undefined} width={108} revisions={revisions} />
    );
    await act(() => render(view([0]), root));
    for (let i = 0; i < 5; i++) await flush();
    expect(asked).toHaveLength(1);
    expect(thumbs.get(thumbContentKey(1, 0, 120))).not.toBeNull();
    const canvas = root.querySelector<HTMLCanvasElement>("canvas.thumb-canvas")!;
    expect(canvas.style.transform).toBe("rotate(90deg)");
    // the turned page is landscape: the box is wider than tall, the unturned canvas the other way round
    const paper = root.querySelector<HTMLElement>(".sidebar-paper")!;
    expect(parseFloat(paper.style.width)).toBeGreaterThan(parseFloat(paper.style.height));
    expect(parseFloat(canvas.style.height)).toBeGreaterThan(parseFloat(canvas.style.width));
    await act(() => render(view([4]), root));
    for (let i = 0; i < 5; i++) await flush();
    expect(asked).toHaveLength(2);
    expect(shownAspect(plan[0], docs(1))).toBeCloseTo(595 / 842);
  });
});

describe("the side column's frame", () => {
  it("chooses views and layouts from its menu, marks empty views, and closes on a press outside", async () => {
    const chosen: Array<SidebarMode | PageLayout | "hide"> = [];
    await act(() =>
      render(
        <Sidebar
          mode={"unknown" as SidebarMode}
          onMode={(m) => void chosen.push(m)}
          onHide={() => void chosen.push("hide")}
          layout="continuous"
          onLayout={(l) => void chosen.push(l)}
          counts={{ outline: 0, notes: 3 }}
        >
          <p class="body">тело</p>
        </Sidebar>,
        root,
      ),
    );
    expect(root.querySelector(".sidebar-view-name")?.textContent).toBe("Миниатюры");
    const open = () => act(() => root.querySelector<HTMLButtonElement>(".sidebar-menu-button")!.click());
    await open();
    expect(root.querySelector(".sidebar-menu-button")!.classList.contains("open")).toBe(true);
    const items = () => Array.from(root.querySelectorAll<HTMLButtonElement>(".sidebar-menu-item"));
    expect(items().map((b) => b.textContent)).toEqual([
      "Скрыть боковое меню",
      "✓Миниатюры",
      "Оглавлениепусто",
      "Выделенное и заметки",
      "Контрольный лист",
      "✓Непрерывная прокрутка",
      "Одна страница",
      "Две страницы",
    ]);
    await act(() => items()[3]!.click());
    expect(root.querySelector(".sidebar-menu")).toBeNull();
    await open();
    await act(() => items()[7]!.click());
    await open();
    await act(() => items()[0]!.click());
    expect(chosen).toEqual(["notes", "two", "hide"]);
    await open();
    await act(() => void document.body.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true })));
    expect(root.querySelector(".sidebar-menu")).toBeNull();
    expect(root.querySelector(".sidebar-body .body")?.textContent).toBe("тело");
  });
});
