// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { useEffect } from "preact/hooks";
import type { WorkspaceProps } from "../src/workspace/workspace_props";
import { KEYS } from "../src/foundation/storage";
import { fakeInvoke } from "./helpers";
import { button, fakeShell, freshRoot, freshStorage, settle, tabNames } from "./shell_fakes";

const saves: string[] = [];

// A workspace that can be made unsaved from the test and saves successfully.
vi.mock("../src/workspace/Workspace", () => ({
  Workspace: (props: WorkspaceProps) => {
    const name = props.droppedPaths?.[0]?.slice(1) ?? "";
    useEffect(() => {
      props.onTitleChange(name ? `${name} — QuorvanPDF` : "QuorvanPDF");
      props.onSaveChange(async () => {
        saves.push(name);
        props.onDirtyChange(false);
        return true;
      });
    }, []);
    return (
      <div class="test-workspace">
        {props.tabsSlot}
        <button type="button" data-dirty={name} onClick={() => props.onDirtyChange(true)}>
          dirty
        </button>
      </div>
    );
  },
}));

const { DesktopShell } = await import("../src/workspace/DesktopShell");

let root: HTMLElement;
beforeEach(() => {
  saves.length = 0;
});
freshStorage((store) => store.setItem(KEYS.dropAnswer, "порознь"));
freshRoot((el) => (root = el));

async function twoUnsavedTabs() {
  const fake = fakeShell();
  const back = fakeInvoke({ take_pending_files: () => [], write_diagnostic: () => "/log" });
  await act(() => render(<DesktopShell shell={fake.shell} invoke={back.invoke} />, root));
  await settle();
  fake.drop({ type: "drop", paths: ["/a.pdf", "/b.pdf"] });
  await settle();
  for (const name of ["a.pdf", "b.pdf"]) {
    await act(() => (root.querySelector(`[data-dirty="${name}"]`) as HTMLButtonElement).click());
  }
  return { fake, back };
}

function question(): HTMLElement | null {
  return document.querySelector('[role="dialog"][aria-label="Правки не сохранены"]');
}

describe("closing the window with unsaved work", () => {
  it("asks once per tab; a cancel at the second keeps the window and the first save stands", async () => {
    const { fake } = await twoUnsavedTabs();
    expect(fake.requestClose()).toBe(true);
    await settle();
    expect(question()?.textContent).toContain("В документе «a.pdf» есть правки. Сохранить их перед закрытием?");
    expect(document.activeElement?.textContent).toBe("Сохранить");
    await act(() => button(question()!, "Сохранить").click());
    await settle();
    expect(saves).toEqual(["a.pdf"]);
    expect(question()?.textContent).toContain("«b.pdf»");

    // Shift+Tab as WebKitGTK names it (no key name, the Tab key's code) goes round to the last button
    const backTab = { key: "Unidentified", code: "Tab", shiftKey: true, bubbles: true, cancelable: true };
    await act(() => void document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", backTab)));
    expect(document.activeElement?.textContent).toBe("Отмена");

    // every key but Tab, Enter and space stops at the question
    const seen: string[] = [];
    const pageListener = (event: KeyboardEvent) => seen.push(event.key);
    document.addEventListener("keydown", pageListener);
    await act(() => void document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "s", bubbles: true })));
    await act(() => void document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    document.removeEventListener("keydown", pageListener);
    await settle();
    expect(seen).toEqual([]);
    expect(question()).toBeNull();
    expect(fake.destroyed).toEqual([]);

    // the next attempt asks only about the tab still unsaved
    expect(fake.requestClose()).toBe(true);
    await settle();
    expect(question()?.textContent).toContain("«b.pdf»");
    await act(() => button(question()!, "Не сохранять").click());
    await settle();
    expect(fake.destroyed).toEqual([1]);
  });

  it("writes a diagnostic line and stays guarded when the window cannot be destroyed", async () => {
    const { fake, back } = await twoUnsavedTabs();
    fake.shell.destroyWindow = async () => {
      throw new Error("no window");
    };
    fake.requestClose();
    await settle();
    await act(() => button(question()!, "Не сохранять").click());
    await settle();
    await act(() => button(question()!, "Не сохранять").click());
    await settle();
    // the start's own version lines aside
    const lines = back.calls
      .filter((c) => c.command === "write_diagnostic")
      .map((c) => c.args!.line as string)
      .filter((line) => !line.startsWith("версия: "));
    expect(lines).toEqual(["закрытие: destroy не удалось: Error: no window"]);
    expect(fake.requestClose()).toBe(true);
  });
});

describe("closing one tab", () => {
  it("asks about unsaved work; cancel keeps the tab, discard closes it", async () => {
    await twoUnsavedTabs();
    const closeOf = (index: number) => root.querySelectorAll<HTMLButtonElement>(".tab-close")[index]!;
    await act(() => void closeOf(1).dispatchEvent(new PointerEvent("pointerdown", { button: 0, bubbles: true })));
    await settle();
    await act(() => button(question()!, "Отмена").click());
    await settle();
    expect(tabNames(root)).toEqual(["a.pdf", "b.pdf"]);
    await act(() => void closeOf(0).dispatchEvent(new PointerEvent("pointerdown", { button: 0, bubbles: true })));
    await settle();
    expect(question()?.textContent).toContain("«a.pdf»");
    await act(() => button(question()!, "Не сохранять").click());
    await settle();
    expect(tabNames(root)).toEqual(["b.pdf"]);
    expect(root.querySelector(".tab.current .tab-name")?.textContent).toBe("b.pdf");
  });
});
