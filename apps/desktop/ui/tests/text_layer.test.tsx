// @vitest-environment happy-dom
import { beforeAll, describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { useAfterPaint } from "../src/foundation/use_after_paint";
import type { TextRun } from "../src/engine/types";
import { RUN_FONT_PX, TextLayer } from "../src/page/TextLayer";
import { freshRoot } from "./shell_fakes";

// happy-dom has no canvas: a context that counts the measurements (each run is 50 px a letter at 100 px).
let measured = 0;
beforeAll(() => {
  const context = { font: "", measureText: (text: string) => (measured++, { width: text.length * 50 }) };
  HTMLCanvasElement.prototype.getContext = (() => context) as unknown as typeof HTMLCanvasElement.prototype.getContext;
});

let root: HTMLElement;
freshRoot((el) => (root = el));

const runs: TextRun[] = Array.from({ length: 40 }, (_, i) => ({ text: `слово${i}`, x: 10 + (i % 8) * 60, y: 700 - Math.floor(i / 8) * 14, width: 50, height: 10 }) as TextRun);

describe("the text layer", () => {
  it("measures its runs once, not on every render of the column above nor on a zoom step, which scales the laid-out runs as one", async () => {
    const layer = (width: number, onFollow: () => void) => (
      <TextLayer runs={runs} links={[]} paper={{ width, height: (width * 842) / 595 }} pageWidthPt={595} pageHeightPt={842} rotationDeg={0} onFollow={onFollow} />
    );
    const before = measured;
    await act(() => render(layer(595, () => undefined), root));
    expect(measured - before).toBe(runs.length);
    const spans = [...root.querySelectorAll<HTMLElement>(".text-run")];
    expect(spans.map((s) => s.textContent)).toEqual(runs.map((r) => r.text));
    // another render with the same runs and sheet, as a search hit or a status line causes above it
    for (let i = 0; i < 3; i++) await act(() => render(layer(595, () => undefined), root));
    expect(measured - before).toBe(runs.length);
    expect(root.querySelectorAll(".text-run")[0]).toBe(spans[0]);
    const scaleOf = (element: HTMLElement) => element.style.transform.match(/^scale\(([^,]+), ([^)]+)\)$/)!.slice(1).map(Number);
    const styleBefore = spans[0]!.getAttribute("style");
    // twice the size: nothing measured or restyled in the runs, the one box around them scaled twice as much
    await act(() => render(layer(1190, () => undefined), root));
    expect(measured - before).toBe(runs.length);
    const span = root.querySelector<HTMLElement>(".text-run")!;
    expect(span).toBe(spans[0]);
    expect(span.getAttribute("style")).toBe(styleBefore);
    expect(span.style.fontSize).toBe(`${RUN_FONT_PX}px`);
    const [sheetWide, sheetTall] = scaleOf(root.querySelector<HTMLElement>(".text-runs")!);
    expect([sheetWide, sheetTall]).toEqual([expect.closeTo(2), expect.closeTo(2)]);
    // The run at its place: 10 pt tall at 2 px a point is 20 px; the six letters measure 3 heights where the
    // run is 5 wide; its top-left corner 10 pt in and 842 - 700 - 10 pt down.
    const [wide, tall] = scaleOf(span);
    expect(tall! * RUN_FONT_PX * sheetTall!).toBeCloseTo(20);
    expect(wide! / tall!).toBeCloseTo(5 / 3);
    expect([parseFloat(span.style.left) * sheetWide!, parseFloat(span.style.top) * sheetTall!]).toEqual([
      expect.closeTo(20),
      expect.closeTo(264),
    ]);
  });
});

describe("a value handed on after the paint", () => {
  function Shown(props: { value: string }) {
    const handed = useAfterPaint(props.value);
    return <p>{handed}</p>;
  }

  it("holds the old value for the frame that shows the change, then hands it on", async () => {
    await act(() => render(<Shown value="a" />, root));
    expect(root.textContent).toBe("a");
    // rendered, its effects not yet run: the frame shows the change's other parts, this one still the old value
    render(<Shown value="b" />, root);
    expect(root.textContent).toBe("a");
    await act(() => new Promise<void>((resolve) => setTimeout(resolve, 50)));
    expect(root.textContent).toBe("b");
  });
});
