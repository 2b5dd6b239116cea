import { describe, expect, it } from "vitest";
import type { IntakeDeps } from "../src/shell/intake";
import { acceptedDropPaths, fileName, runIntake } from "../src/shell/intake";

function deps(options: {
  remembered?: "вместе" | "порознь" | null;
  answer?: boolean | null;
  failing?: string[];
}) {
  const asked: string[][] = [];
  const converted: string[] = [];
  const shown: string[][] = [];
  const d: IntakeDeps = {
    rememberedAnswer: () => options.remembered ?? null,
    askTogether: async (paths) => {
      asked.push(paths);
      return options.answer === undefined ? true : options.answer;
    },
    imageToPdf: async (path) => {
      converted.push(path);
      if (options.failing?.includes(path)) throw { code: "malformed", message: "не картинка" };
      return `/pictures/${fileName(path)}.pdf`;
    },
    showFailed: (paths) => shown.push(paths),
    log: () => undefined,
  };
  return { d, asked, converted, shown };
}

describe("dropped paths", () => {
  it("keeps only names ending in a dot and an accepted extension, in any case", () => {
    expect(
      acceptedDropPaths(["/a/notes.txt", "/a/photo.HEIC", "/a/scan.Pdf", "/a/weirdpdf", "/a/x.tiff", "/a/.jpg.bak", "/a/y.jpeg"]),
    ).toEqual(["/a/photo.HEIC", "/a/scan.Pdf", "/a/x.tiff", "/a/y.jpeg"]);
  });
});

describe("runIntake", () => {
  it("asks about a PDF and a picture, converts the picture and keeps the order", async () => {
    const { d, asked, converted, shown } = deps({ answer: true });
    expect(await runIntake(["/a/one.pdf", "/a/two.png"], d)).toEqual({
      paths: ["/a/one.pdf", "/pictures/two.png.pdf"],
      together: true,
    });
    expect(asked).toHaveLength(1);
    expect(converted).toEqual(["/a/two.png"]);
    expect(shown).toEqual([[]]);
  });

  it("does not ask for one file, nor when an answer is remembered", async () => {
    const single = deps({});
    expect(await runIntake(["/a/one.pdf"], single.d)).toEqual({ paths: ["/a/one.pdf"], together: false });
    const apart = deps({ remembered: "порознь" });
    expect(await runIntake(["/a.pdf", "/b.pdf", "/c.pdf"], apart.d)).toEqual({ paths: ["/a.pdf", "/b.pdf", "/c.pdf"], together: false });
    const together = deps({ remembered: "вместе" });
    expect((await runIntake(["/a.pdf", "/b.pdf"], together.d))!.together).toBe(true);
    expect([single.asked, apart.asked, together.asked]).toEqual([[], [], []]);
  });

  it("ends on cancel before converting anything", async () => {
    const { d, converted, shown } = deps({ answer: null });
    expect(await runIntake(["/a.png", "/b.png"], d)).toBeNull();
    expect([converted, shown]).toEqual([[], []]);
  });

  it("opens the one PDF left apart when the other file failed, and lists the failure", async () => {
    const { d, shown } = deps({ answer: true, failing: ["/a/bad.png"] });
    expect(await runIntake(["/a/good.pdf", "/a/bad.png"], d)).toEqual({ paths: ["/a/good.pdf"], together: false });
    expect(shown).toEqual([["/a/bad.png"]]);
  });

  it("ends when no PDF is left", async () => {
    const { d, shown } = deps({ failing: ["/x.gif"] });
    expect(await runIntake(["/x.gif"], d)).toBeNull();
    expect(shown).toEqual([["/x.gif"]]);
  });
});
