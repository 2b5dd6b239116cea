// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { PasswordForm } from "../src/workspace/PasswordForm";

function show(root: HTMLElement, asked: object, wrong: boolean, submitted: string[]) {
  render(
    <PasswordForm name="a.pdf" wrong={wrong} asked={asked} busy={false} onSubmit={(p) => submitted.push(p)} onCancel={() => {}} />,
    root,
  );
}

describe("the password form", () => {
  it("clears the field when it asks again, before anything can be typed, and keeps what is typed after", async () => {
    const root = document.createElement("div");
    document.body.append(root);
    const submitted: string[] = [];
    act(() => show(root, {}, false, submitted));
    const field = root.querySelector<HTMLInputElement>("#pdf-password")!;
    const type = (text: string) => {
      field.value = text;
      field.dispatchEvent(new Event("input", { bubbles: true }));
    };
    act(() => type("wrong"));
    act(() => {
      root.querySelector("form")!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
    });
    expect(submitted).toEqual(["wrong"]);

    // The answer was wrong: the same commit that shows the label empties the field.
    render(
      <PasswordForm name="a.pdf" wrong asked={{}} busy={false} onSubmit={(p) => submitted.push(p)} onCancel={() => {}} />,
      root,
    );
    expect(root.querySelector("label")!.textContent).toContain("не подошёл");
    expect(field.value).toBe("");
    type("right");
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(field.value).toBe("right");
    act(() => {
      root.querySelector("form")!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
    });
    expect(submitted).toEqual(["wrong", "right"]);
  });
});
