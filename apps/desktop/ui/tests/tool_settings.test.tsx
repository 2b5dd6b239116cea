// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { ToolSettings } from "../src/annotate/ToolSettings";
import type { ToolSettingsProps } from "../src/annotate/ToolSettings";
import { LangContext } from "../src/i18n/lang_context";
import type { Lang } from "../src/i18n/translator";
import { freshRoot } from "./shell_fakes";

let root: HTMLElement;
freshRoot((el) => (root = el));

function bar(over: Partial<ToolSettingsProps> = {}, lang: Lang = "ru") {
  const calls: Array<[string, unknown]> = [];
  const props: ToolSettingsProps = {
    tool: "draw",
    editingPlaced: false,
    color: [214, 40, 32],
    onColor: (c) => calls.push(["color", c]),
    onColorPreview: (c) => calls.push(["preview", c]),
    custom: false,
    brush: "pen",
    onBrush: (b) => calls.push(["brush", b]),
    penWidth: 1.8,
    onPenWidth: (w) => calls.push(["width", w]),
    onShapeKind: (k) => calls.push(["shape", k]),
    ...over,
  };
  act(() => render(<LangContext.Provider value={lang}><ToolSettings {...props} /></LangContext.Provider>, root));
  return calls;
}

const q = <T extends Element = HTMLElement>(sel: string) => root.querySelector<T & HTMLElement>(sel)!;
const all = (sel: string) => [...root.querySelectorAll<HTMLElement>(sel)];

function type(input: HTMLInputElement, text: string, key?: string) {
  act(() => {
    input.focus();
    input.value = text;
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
  if (key) act(() => void input.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true })));
}

describe("tool settings bar", () => {
  it("shows what the tool, a stamp or nothing chosen can be set to", () => {
    bar({ tool: null });
    expect(q(".settings-bar").textContent).toContain("Выберите инструмент во второй полосе");
    bar({ tool: "cover" });
    expect(q(".settings-bar").textContent).toContain("Убирает текст из файла");
    expect(all(".swatch")).toHaveLength(0);
    bar({ tool: "highlight", color: [255, 222, 87] });
    expect(all(".swatch:not(.custom)")).toHaveLength(5);
    expect(q(".swatch.active").getAttribute("aria-label")).toBe("Жёлтый");
    expect(all(".settings-width")).toHaveLength(0);
    bar({ tool: "shape" });
    expect(all(".settings-shape").map((b) => b.title)).toEqual(["Линия", "Стрелка", "Прямоугольник", "Овал"]);
    expect(q(".settings-shape.active").title).toBe("Прямоугольник");
    bar({ tool: "callout", editingPlaced: true });
    expect(q(".settings-bar").textContent).toContain("Выноска выделено");
    expect(q(".settings-bar").textContent).toContain("Delete — снять");
  });

  it("offers the four brushes with previews, and sets brush, colour and width", () => {
    const calls = bar({ penWidth: 4 });
    const brushes = all(".settings-brush");
    expect(brushes.map((b) => b.title.split(" — ")[0])).toEqual(["Карандаш", "Ручка", "Фломастер", "Маркер"]);
    const widths = brushes.map((b) => Number(b.querySelector("path")!.getAttribute("stroke-width")));
    expect(widths).toEqual([1, 3.4, 3.4, 11]);
    act(() => brushes[3]!.click());
    act(() => all(".swatch")[1]!.click());
    const field = q<HTMLInputElement>(".settings-width-field");
    expect(field.value).toBe("4.0");
    type(field, "2,5", "Enter");
    type(field, "0", "Enter");
    type(field, "30", "Enter");
    type(field, "7", "Escape");
    act(() => void field.dispatchEvent(new Event("blur")));
    act(() => void q(".settings-width input[type=range]").dispatchEvent(new MouseEvent("dblclick", { bubbles: true })));
    expect(calls).toEqual([
      ["brush", "marker"],
      ["color", [24, 24, 26]],
      ["width", 2.5],
      ["width", 24],
      ["width", 1.8],
    ]);
    expect(q(".settings-width input[type=range]").title).toContain("двойной щелчок вернёт 1.8 пт");
  });

  it("turns a selected stamp by quarters, to a typed angle and straight", () => {
    const turns: number[] = [];
    bar({ stamp: { name: "Подпись", rotationDeg: 30, onRotate: (d) => turns.push(d) } });
    const [left, right] = all(".settings-turn");
    act(() => left!.click());
    act(() => right!.click());
    type(q<HTMLInputElement>(".settings-angle-field"), "-12,5", "Enter");
    act(() => [...root.querySelectorAll("button")].find((b) => b.textContent === "Прямо")!.click());
    expect(turns).toEqual([-60, 120, -12.5, 0]);
    bar({ stamp: { name: "Подпись", rotationDeg: 0, onRotate: () => undefined } });
    expect([...root.querySelectorAll("button")].find((b) => b.textContent === "Прямо")!.disabled).toBe(true);
  });
});

// Rendering a fan's 400 chips in happy-dom is slow on a loaded machine: a generous hang guard.
describe("colour picker", { timeout: 120_000 }, () => {
  it("picks a typed code at once, names fan colours and finds fan entries", () => {
    const calls = bar({ tool: "draw", color: [190, 189, 127], custom: true });
    act(() => q(".swatch.custom").click());
    expect(q(".cp-pop").getAttribute("aria-label")).toBe("Цвет");
    expect(q(".cp-name").textContent).toBe("RAL 1000");
    const hex = q<HTMLInputElement>(".cp-hex");
    type(hex, "#f000");
    type(hex, "ff0000");
    type(hex, " #FF0000");
    expect(calls.filter(([k]) => k === "color")).toEqual([
      ["color", [255, 0, 0]],
      ["color", [255, 0, 0]],
    ]);
    const tab = (name: string) => all(".cp-fan").find((b) => b.textContent === name)!;
    act(() => tab("RAL Classic").click());
    type(q<HTMLInputElement>(".cp-search"), "1003");
    expect(all(".cp-grid .cp-chip")).toHaveLength(1);
    act(() => all(".cp-grid .cp-chip")[0]!.click());
    expect(calls.at(-1)).toEqual(["color", [229, 190, 1]]);
    act(() => tab("RAL Design").click());
    expect(q<HTMLInputElement>(".cp-search").value).toBe("");
    expect(all(".cp-grid .cp-chip")).toHaveLength(400);
    expect(q(".cp-note").textContent).toMatch(/^Показаны первые 400 из \d+\. Значения приближены/);
    type(q<HTMLInputElement>(".cp-search"), "нет такого");
    expect(q(".cp-empty").textContent).toBe("Ничего не найдено");
    act(() => tab("RAL Design").click());
    expect(root.querySelector(".cp-search")).toBeNull();
  });

  it("commits the numeric fields clamped and closes on Escape and outside presses", () => {
    const calls = bar({ tool: "draw", color: [10, 20, 30] });
    act(() => q(".swatch.custom").click());
    const field = (label: string) => q<HTMLInputElement>(`.cp-nums input[aria-label="${label}"]`);
    type(field("R"), "300", "Enter");
    type(field("B (HSB)"), "50", "Enter");
    expect(calls).toEqual([
      ["color", [255, 20, 30]],
      // the hue is re-derived from the red picked before (357°); value 50 % with the colour's saturation
      ["color", [128, 43, 46]],
    ]);
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(root.querySelector(".cp-pop")).toBeNull();
    act(() => q(".swatch.custom").click());
    act(() => void document.body.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true })));
    expect(root.querySelector(".cp-pop")).toBeNull();
  });

  it("leaves no Russian in the bar and the picker in English", () => {
    const cyrillic = /[\u0400-\u04ff]/;
    const texts = () => {
      const parts = [root.textContent ?? ""];
      for (const el of root.querySelectorAll("*")) {
        for (const attr of ["title", "aria-label", "placeholder"]) parts.push(el.getAttribute(attr) ?? "");
      }
      return parts.join(" ");
    };
    for (const tool of [null, "highlight", "underline", "strike", "squiggly", "callout", "draw", "shape", "erase", "note", "text", "cover"]) {
      bar({ tool }, "en");
      expect(texts(), String(tool)).not.toMatch(cyrillic);
    }
    bar({ stamp: { name: "Надпись", rotationDeg: 10, onRotate: () => undefined } }, "en");
    expect(texts()).not.toMatch(cyrillic);
    bar({ tool: "draw" }, "en");
    act(() => q(".swatch.custom").click());
    act(() => all(".cp-fan")[1]!.click());
    expect(texts()).not.toMatch(cyrillic);
  });
});
