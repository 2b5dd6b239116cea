// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { NativeEngine } from "../src/engine/native_engine";
import { BatchPanel } from "../src/saving/BatchPanel";
import type { BatchPanelProps } from "../src/saving/BatchPanel";
import { fakeInvoke } from "./helpers";
import { button, freshRoot, settle } from "./shell_fakes";

let root: HTMLElement;
freshRoot((el) => (root = el));

function backEnd() {
  let next = 1;
  return fakeInvoke({
    open_document: ({ path }: { path: string }) => ({
      docId: next++,
      info: { label: path.split("/").pop(), byteLen: 10, pageCount: 2, pages: [0, 1].map((index) => ({ index, widthPt: 100, heightPt: 100, rotationDeg: 0 })) },
    }),
    apply_plan: ({ path, plan }: { path: string; plan: { pages: unknown[] } }) => ({ path, byteLen: 1_048_576, pageCount: plan.pages.length }),
    close_document: () => true,
  });
}

async function show(props: Partial<BatchPanelProps> & Pick<BatchPanelProps, "engine">) {
  const all: BatchPanelProps = {
    signatures: [],
    pickFiles: async () => [],
    pickSaveDir: async () => "/out",
    pickSavePath: async () => "/out/m.pdf",
    onClose: () => undefined,
    ...props,
  };
  await act(() => render(<BatchPanel {...all} />, root));
}

describe("BatchPanel", () => {
  it("keeps only the chosen PDFs, lists six and counts the rest", async () => {
    const names = ["a.pdf", "b.PDF", "c.jpg", "d.pdf", "e.pdf", "f.pdf", "g.pdf", "h.pdf", "i.pdf"];
    await show({ engine: new NativeEngine(backEnd().invoke), pickFiles: async () => names.map((n) => ({ kind: "path", path: `/in/${n}` })) });
    expect(button(root, "Запустить").disabled).toBe(true);
    await act(() => button(root, "Выбрать файлы").click());
    await settle();
    expect(root.querySelector(".batch > .btn")!.textContent).toBe("Выбрано файлов: 8");
    expect(Array.from(root.querySelectorAll(".batch-files li")).map((li) => li.textContent)).toEqual([
      "a.pdf", "b.PDF", "d.pdf", "e.pdf", "f.pdf", "g.pdf", "и ещё 2",
    ]);
    expect(button(root, "Запустить").disabled).toBe(false);
  });

  it("merges into the chosen file, opens the result and closes", async () => {
    const back = backEnd();
    const opened: string[] = [];
    let closed = 0;
    const proposed: string[] = [];
    await show({
      engine: new NativeEngine(back.invoke),
      pickFiles: async () => [{ kind: "path", path: "/in/a.pdf" }, { kind: "path", path: "/in/b.pdf" }],
      pickSavePath: async (name) => (proposed.push(name), "/out/m.pdf"),
      onOpenResult: (path) => opened.push(path),
      onClose: () => closed++,
    });
    await act(() => button(root, "Выбрать файлы").click());
    await settle();
    await act(() => button(root, "Запустить").click());
    await settle();
    expect(proposed).toEqual(["объединённый.pdf"]);
    expect(opened).toEqual(["/out/m.pdf"]);
    expect(closed).toBe(1);
  });

  it("rotates into a folder and reports the count; signing needs a signature", async () => {
    const back = backEnd();
    await show({ engine: new NativeEngine(back.invoke), pickFiles: async () => [{ kind: "path", path: "/in/a.pdf" }] });
    await act(() => button(root, "Выбрать файлы").click());
    await settle();
    const radio = (value: string) => root.querySelector<HTMLInputElement>(`input[name="batch-action"][value="${value}"]`)!;
    await act(() => radio("sign").click());
    expect(root.querySelector(".batch-option select option")!.textContent).toBe("сначала добавьте подпись");
    expect(button(root, "Запустить").disabled).toBe(true);
    await act(() => radio("rotate").click());
    await act(() => button(root, "Запустить").click());
    await settle();
    expect(root.querySelector(".batch-done")!.textContent).toMatch(/^Готово: 1 файл за \d+\.\d с$/);
    const plan = back.calls.find((c) => c.command === "apply_plan")!.args as { path: string; plan: { pages: Array<{ rotationDeg: number }> } };
    expect(plan.path).toBe("/out/a.pdf");
    expect(plan.plan.pages.map((p) => p.rotationDeg)).toEqual([90, 90]);
  });

  it("shows a refusal in its error line", async () => {
    await show({
      engine: new NativeEngine(backEnd().invoke),
      pickFiles: async () => [{ kind: "path", path: "/in/a.pdf" }],
      pickSaveDir: async () => "/in",
    });
    await act(() => button(root, "Выбрать файлы").click());
    await settle();
    await act(() => root.querySelector<HTMLInputElement>('input[value="rotate"]')!.click());
    await act(() => button(root, "Запустить").click());
    await settle();
    expect(root.querySelector(".batch-error")!.textContent).toBe("Так здесь нельзя. Результат лёг бы поверх исходного файла «a.pdf». Выберите другое место.");
  });
});
