// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { render } from "preact";
import { useState } from "preact/hooks";
import { act } from "preact/test-utils";
import { SheetRange } from "../src/composer/SheetRange";
import { LangContext } from "../src/i18n/lang_context";
import { freshRoot } from "./shell_fakes";

let root: HTMLElement;
freshRoot((el) => (root = el));

type Range = { from: number; to: number };

/** The range fields over a held range; every range they report is kept in `reported`. */
function mount(start: Range, pageCount: number) {
  const reported: Range[] = [];
  function Holder() {
    const [range, setRange] = useState(start);
    return (
      <SheetRange
        pageCount={pageCount}
        range={range}
        onChange={(r) => {
          reported.push(r);
          setRange(r);
        }}
      />
    );
  }
  act(() => render(<LangContext.Provider value="ru"><Holder /></LangContext.Provider>, root));
  const [from, to] = [...root.querySelectorAll<HTMLInputElement>("input")];
  return { from: from!, to: to!, reported };
}

/** Types `text` one key at a time, as a user does, each prefix an input event. */
function typeKeys(input: HTMLInputElement, text: string) {
  act(() => input.focus());
  act(() => {
    input.value = "";
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
  for (let i = 1; i <= text.length; i++) {
    act(() => {
      input.value = text.slice(0, i);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
  }
}

function commit(input: HTMLInputElement, how: "blur" | "Enter") {
  act(() => {
    if (how === "Enter") input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    else input.blur();
  });
}

describe("the sheet range fields", () => {
  // [name, start (plan positions), sheets, field, typed, commit, range after (plan positions), field texts after]
  const cases: Array<[string, Range, number, "from" | "to", string, "blur" | "Enter", Range, [string, string]]> = [
    ["typing 160 into the end passes 1 and 16 without moving the start", { from: 4, to: 9 }, 200, "to", "160", "blur", { from: 4, to: 159 }, ["5", "160"]],
    ["Enter takes the end as blur does", { from: 4, to: 9 }, 200, "to", "160", "Enter", { from: 4, to: 159 }, ["5", "160"]],
    ["an end past the last sheet is clamped on leaving", { from: 0, to: 9 }, 30, "to", "999", "blur", { from: 0, to: 29 }, ["1", "30"]],
    ["an end below the start pulls the start down on leaving", { from: 9, to: 19 }, 30, "to", "3", "blur", { from: 2, to: 2 }, ["3", "3"]],
    ["a start past the end pushes the end up on leaving", { from: 0, to: 4 }, 30, "from", "12", "Enter", { from: 11, to: 11 }, ["12", "12"]],
    ["a start of 0 becomes the first sheet", { from: 3, to: 4 }, 30, "from", "0", "blur", { from: 0, to: 4 }, ["1", "5"]],
    ["an emptied field comes back as the first sheet", { from: 3, to: 4 }, 30, "from", "", "blur", { from: 0, to: 4 }, ["1", "5"]],
  ];
  it.each(cases)("%s", (_name, start, sheets, end, typed, how, after, texts) => {
    const f = mount(start, sheets);
    typeKeys(f[end], typed);
    expect(f.reported, "nothing is taken while typing").toEqual([]);
    commit(f[end], how);
    expect(f.reported.at(-1) ?? start).toEqual(after);
    expect(f.reported.length).toBeLessThanOrEqual(1);
    expect([f.from.value, f.to.value]).toEqual(texts);
  });

  it("leaves the range alone when the field is left as it was", () => {
    const f = mount({ from: 2, to: 6 }, 10);
    act(() => f.from.focus());
    commit(f.from, "blur");
    commit(f.to, "Enter");
    expect(f.reported).toEqual([]);
    expect([f.from.value, f.to.value]).toEqual(["3", "7"]);
  });

  it("takes what was typed when the dialog goes while the field still has it", () => {
    const f = mount({ from: 4, to: 9 }, 200);
    typeKeys(f.to, "160");
    act(() => render(null, root));
    expect(f.reported).toEqual([{ from: 4, to: 159 }]);
  });
});
