// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { PopupMenu } from "../src/foundation/PopupMenu";
import { Icon } from "../src/foundation/Icon";
import { freshRoot } from "./shell_fakes";

let root: HTMLElement;
freshRoot((el) => (root = el));

describe("PopupMenu", () => {
  it("focuses the first enabled item, skips disabled ones, and closes before running the action", async () => {
    const events: string[] = [];
    const items = [
      { label: "Копировать", onPick: () => events.push("copy"), disabled: true },
      { label: "Найти", onPick: () => events.push("find"), keys: "Ctrl+F" },
      "sep" as const,
      { label: "Свойства", onPick: () => events.push("props") },
    ];
    await act(() => render(<PopupMenu x={10} y={10} items={items} onClose={() => events.push("close")} />, root));
    expect(document.activeElement?.textContent).toBe("НайтиCtrl+F");
    const menu = root.querySelector(".popup-menu")!;
    const key = (k: string) => act(() => void menu.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true })));
    await key("ArrowDown");
    expect(document.activeElement?.textContent).toBe("Свойства");
    await key("ArrowDown");
    expect(document.activeElement?.textContent).toBe("НайтиCtrl+F");
    await key("End");
    await act(() => (document.activeElement as HTMLButtonElement).click());
    expect(events).toEqual(["close", "props"]);
    await key("Escape");
    expect(events).toEqual(["close", "props", "close"]);
    expect(root.querySelectorAll('[role="separator"]')).toHaveLength(1);
  });

  it("closes on a press outside it", async () => {
    let closed = 0;
    await act(() => render(<PopupMenu x={0} y={0} items={[{ label: "a", onPick: () => undefined }]} onClose={() => closed++} />, root));
    await act(() => void document.body.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true })));
    expect(closed).toBe(1);
  });
});

describe("Icon", () => {
  it("draws a hidden, unfocusable line drawing, and nothing for an unknown name", async () => {
    await act(() => render(<div><Icon name="save" /><Icon name="nope" size={24} /></div>, root));
    const [known, unknown] = Array.from(root.querySelectorAll("svg"));
    expect([known!.getAttribute("width"), known!.getAttribute("aria-hidden"), known!.getAttribute("focusable")]).toEqual(["18", "true", "false"]);
    expect(known!.querySelectorAll("path").length).toBeGreaterThan(0);
    expect(unknown!.getAttribute("width")).toBe("24");
    expect(unknown!.querySelectorAll("path")).toHaveLength(0);
  });
});
