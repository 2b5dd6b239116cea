// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { useRef, useState } from "preact/hooks";
import { useModalFocus } from "../src/foundation/use_modal_focus";

// A page with controls behind, an opener, and two dialogs the first can stack.
function Dialog(props: { name: string; onClose: () => void; children?: preact.ComponentChildren }) {
  const box = useRef<HTMLDivElement>(null);
  useModalFocus(box, props.onClose);
  return (
    <div ref={box} role="dialog" aria-label={props.name}>
      <button type="button" data-name={`${props.name}-first`}>
        first
      </button>
      <input type="text" data-name={`${props.name}-field`} />
      <button type="button" disabled data-name={`${props.name}-off`}>
        off
      </button>
      <button type="button" hidden data-name={`${props.name}-hidden`}>
        hidden
      </button>
      {props.children}
      <button type="button" data-name={`${props.name}-last`} onClick={props.onClose}>
        last
      </button>
    </div>
  );
}

function Page() {
  const [outer, setOuter] = useState(false);
  const [inner, setInner] = useState(false);
  return (
    <div>
      <button type="button" data-name="behind">
        behind
      </button>
      <button type="button" data-name="opener" onClick={() => setOuter(true)}>
        open
      </button>
      {outer ? (
        <Dialog name="outer" onClose={() => setOuter(false)}>
          <button type="button" data-name="inner-opener" onClick={() => setInner(true)}>
            more
          </button>
          {inner ? <Dialog name="inner" onClose={() => setInner(false)} /> : null}
        </Dialog>
      ) : null}
    </div>
  );
}

let root: HTMLElement;
let behindEscapes = 0;
const countEscape = (event: KeyboardEvent) => {
  if (event.key === "Escape") behindEscapes++;
};
beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
  behindEscapes = 0;
  window.addEventListener("keydown", countEscape);
});
afterEach(() => {
  window.removeEventListener("keydown", countEscape);
  render(null, root);
  root.remove();
});

const named = (name: string) => document.querySelector<HTMLElement>(`[data-name="${name}"]`);
const focused = () => (document.activeElement as HTMLElement | null)?.dataset.name ?? null;

async function press(key: string, shiftKey = false, code = "") {
  const target = document.activeElement ?? document.body;
  const event = new KeyboardEvent("keydown", { key, code, shiftKey, bubbles: true, cancelable: true });
  await act(() => void target.dispatchEvent(event));
  return event;
}

async function openOuter() {
  await act(() => render(<Page />, root));
  named("opener")!.focus();
  await act(() => named("opener")!.click());
}

describe("a modal dialog's hold on the keyboard", () => {
  it("takes the focus as it opens and gives it back to its opener as it closes", async () => {
    await openOuter();
    expect(focused()).toBe("outer-first");
    await act(() => named("outer-last")!.click());
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(focused()).toBe("opener");
  });

  it.each([
    { key: "Tab", from: "outer-last", shift: false, to: "outer-first", prevented: true },
    { key: "Tab", from: "outer-first", shift: true, to: "outer-last", prevented: true },
    // inside, the browser's own order goes on: not held back
    { key: "Tab", from: "outer-first", shift: false, to: "outer-first", prevented: false },
    { key: "Tab", from: "outer-field", shift: true, to: "outer-field", prevented: false },
    // from nothing focused (a press on the dialog's text), into it
    { key: "Tab", from: "body", shift: false, to: "outer-first", prevented: true },
    { key: "Tab", from: "body", shift: true, to: "outer-last", prevented: true },
    // WebKitGTK's Shift+Tab: a key without a name, known by its code
    { key: "Unidentified", from: "outer-first", shift: true, to: "outer-last", prevented: true },
    { key: "Unidentified", from: "body", shift: true, to: "outer-last", prevented: true },
  ])("$key (shift $shift) from $from goes to $to", async ({ key, from, shift, to, prevented }) => {
    await openOuter();
    if (from === "body") (document.activeElement as HTMLElement).blur();
    else named(from)!.focus();
    const event = await press(key, shift, "Tab");
    expect(event.defaultPrevented).toBe(prevented);
    expect(focused()).toBe(to);
  });

  it("pulls a focus that lands behind it back inside", async () => {
    await openOuter();
    named("outer-field")!.focus();
    named("behind")!.focus();
    expect(focused()).toBe("outer-first");
  });

  it("closes the topmost dialog at each Escape and only then lets Escape through", async () => {
    await openOuter();
    named("inner-opener")!.focus();
    await act(() => named("inner-opener")!.click());
    expect(focused()).toBe("inner-first");
    await press("Escape");
    expect(named("inner-first")).toBeNull();
    expect(named("outer-first")).not.toBeNull();
    // back on the control that opened the closed one
    expect(focused()).toBe("inner-opener");
    expect(behindEscapes).toBe(0);
    await press("Escape");
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(focused()).toBe("opener");
    expect(behindEscapes).toBe(0);
    await press("Escape");
    expect(behindEscapes).toBe(1);
  });

  it("leaves an Escape a control inside has taken for itself", async () => {
    await openOuter();
    named("outer-field")!.focus();
    named("outer-field")!.addEventListener("keydown", (event) => event.preventDefault());
    await press("Escape");
    expect(named("outer-first")).not.toBeNull();
  });
});
