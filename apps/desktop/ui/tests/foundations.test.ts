import { describe, expect, it } from "vitest";
import { новыйОпознаватель, сОпознавателями } from "../src/foundation/ids";
import { буква, знак, modifierLabel } from "../src/foundation/keys";
import { nextEnabled, placePopup } from "../src/foundation/popup_place";
import { applyDensity, applyTheme } from "../src/foundation/themes";
import { installErrorCollector } from "../src/shell/error_collector";

describe("ids", () => {
  it("are ten base-36 characters", () => {
    const seen = new Set<string>();
    for (let i = 0; i < 200; i++) {
      const id = новыйОпознаватель();
      expect(id).toMatch(/^[0-9a-z]{10}$/);
      seen.add(id);
    }
    expect(seen.size).toBeGreaterThan(190);
  });

  it("are given only to items without one; a list where all have one stays the same list", () => {
    const full = [{ id: "a" }, { id: "b" }];
    expect(сОпознавателями(full)).toBe(full);
    const mixed: Array<{ id?: string; n: number; made?: boolean }> = [{ id: "a", n: 1 }, { n: 2 }];
    const result = сОпознавателями(mixed, (item) => ({ ...item, made: true }));
    expect(result[0]).toBe(mixed[0]);
    expect(result[1]).toMatchObject({ n: 2, made: true });
    expect(result[1]!.id).toMatch(/^[0-9a-z]{10}$/);
    expect(mixed[1]!.id).toBeUndefined();
  });
});

describe("keys on any layout", () => {
  it("matches a letter by its physical key or its typed character", () => {
    const cases: Array<[{ key: string; code: string }, string, boolean]> = [
      [{ key: "z", code: "KeyZ" }, "z", true],
      [{ key: "я", code: "KeyZ" }, "z", true],
      [{ key: "Z", code: "KeyZ" }, "z", true],
      [{ key: "z", code: "KeyY" }, "z", true],
      [{ key: "x", code: "KeyX" }, "z", false],
    ];
    for (const [event, letter, expected] of cases) expect(буква(event, letter), JSON.stringify(event)).toBe(expected);
    expect(знак({ key: "х", code: "BracketLeft" }, "BracketLeft", "[")).toBe(true);
    expect(знак({ key: "[", code: "Digit9" }, "BracketLeft", "[")).toBe(true);
    expect(знак({ key: "]", code: "BracketRight" }, "BracketLeft", "[")).toBe(false);
    expect([modifierLabel("MacIntel"), modifierLabel("iPad"), modifierLabel("Linux x86_64")]).toEqual(["⌘", "⌘", "Ctrl"]);
  });
});

describe("popup placement", () => {
  it("keeps the menu 8 pixels inside the window", () => {
    const win = { width: 800, height: 600 };
    const menu = { width: 200, height: 150 };
    expect(placePopup(100, 100, menu, win)).toEqual({ left: 100, top: 100 });
    expect(placePopup(790, 590, menu, win)).toEqual({ left: 592, top: 442 });
    expect(placePopup(-20, 3, menu, win)).toEqual({ left: 8, top: 8 });
    expect(placePopup(50, 50, { width: 900, height: 700 }, win)).toEqual({ left: 8, top: 8 });
  });

  it("moves the focus over enabled items only, wrapping around", () => {
    const enabled = [false, true, false, true];
    expect(nextEnabled(enabled, 1, 1)).toBe(3);
    expect(nextEnabled(enabled, 3, 1)).toBe(1);
    expect(nextEnabled(enabled, 1, -1)).toBe(3);
    expect(nextEnabled(enabled, -1, 1)).toBe(1);
    expect(nextEnabled(enabled, 0, -1)).toBe(3);
    expect(nextEnabled([false, false], 0, 1)).toBe(-1);
  });
});

describe("root attributes", () => {
  it("sets the theme and size, and removes them for system and medium", () => {
    const attributes = new Map<string, string>();
    const root = {
      setAttribute: (name: string, value: string) => void attributes.set(name, value),
      removeAttribute: (name: string) => void attributes.delete(name),
    };
    applyTheme("grey", root);
    applyDensity("small", root);
    expect(Object.fromEntries(attributes)).toEqual({ "data-theme": "grey", "data-density": "small" });
    applyTheme("system", root);
    applyDensity("medium", root);
    expect(attributes.size).toBe(0);
  });
});

describe("error collector", () => {
  it("lists uncaught errors and unhandled rejections", () => {
    const listeners = new Map<string, (event: unknown) => void>();
    const errors = installErrorCollector({ addEventListener: (type, listener) => void listeners.set(type, listener) });
    listeners.get("error")!({ message: "boom", error: new Error("boom") });
    listeners.get("unhandledrejection")!({ reason: new TypeError("bad") });
    listeners.get("unhandledrejection")!({ reason: "text" });
    expect(errors).toEqual(["boom", "promise: TypeError: bad", "promise: text"]);
    expect(globalThis.__errors).toBe(errors);
  });
});

describe("icon set", () => {
  it("has every named icon", async () => {
    const { ICON_NAMES } = await import("../src/foundation/Icon");
    const wanted =
      "prev next zoom-in zoom-out fit search settings rotate-right rotate-left undo redo read markup content pages crop highlight underline strike squiggly draw shape-line shape-arrow shape-rect shape-ellipse erase callout note cover text sign form comments done save print open new trash copy keep image contours split batch palette sidebar close".split(" ");
    expect([...ICON_NAMES].sort()).toEqual([...wanted].sort());
  });
});
