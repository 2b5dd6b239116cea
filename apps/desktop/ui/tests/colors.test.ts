import { describe, expect, it } from "vitest";
import { hsvToRgb, labToSrgb, rgbToHsv, вHex, изHex } from "../src/annotate/colors";
import { FAN_LIMIT, colorName, fanById, ncsGenerated, ralDesign, searchFan, ВЕЕРА } from "../src/annotate/fans";
import { angleCommit, rangeCommit, widthCommit, widthTyping } from "../src/annotate/fields";
import { placePicker } from "../src/annotate/picker_place";
import { previewWidth } from "../src/annotate/brush_preview";
import { brushOf } from "../src/session/annotate_tools";

describe("colour text form", () => {
  it("reads six hex digits with or without #, blanks and either case; nothing else", () => {
    const cases: Array<[string, number[] | null]> = [
      ["#FF0000", [255, 0, 0]],
      ["ff0000", [255, 0, 0]],
      ["  #fF0000 ", [255, 0, 0]],
      ["#BEBD7F", [190, 189, 127]],
      ["#F000", null],
      ["F000", null],
      ["#GG0000", null],
      ["##FF0000", null],
      ["", null],
    ];
    for (const [text, color] of cases) expect(изHex(text), text).toEqual(color);
    expect(вHex([190, 189, 127])).toBe("#BEBD7F");
    expect(вHex([0, 10, 255])).toBe("#000AFF");
  });
});

describe("HSV", () => {
  it("goes round every byte colour of a coarse grid and back", () => {
    for (let r = 0; r <= 255; r += 17)
      for (let g = 0; g <= 255; g += 51)
        for (let b = 0; b <= 255; b += 85) expect(hsvToRgb(rgbToHsv([r, g, b])), `${r},${g},${b}`).toEqual([r, g, b]);
  });

  it("gives hue 0 to greys and follows the sectors", () => {
    expect(rgbToHsv([128, 128, 128])).toEqual({ h: 0, s: 0, v: 128 / 255 });
    const cases: Array<[number, number[]]> = [
      [0, [255, 0, 0]],
      [60, [255, 255, 0]],
      [120, [0, 255, 0]],
      [180, [0, 255, 255]],
      [240, [0, 0, 255]],
      [300, [255, 0, 255]],
      [360, [255, 0, 0]],
    ];
    for (const [h, rgb] of cases) expect(hsvToRgb({ h, s: 1, v: 1 }), String(h)).toEqual(rgb);
  });
});

describe("colour fans", () => {
  it("has the four fans in tab order with the fixed sizes", () => {
    expect(ВЕЕРА.map((f) => [f.id, f.name])).toEqual([
      ["ral", "RAL Classic"],
      ["rald", "RAL Design"],
      ["ncs", "NCS"],
      ["pantone", "Pantone"],
    ]);
    expect(fanById("ral")!.list()).toHaveLength(213);
    expect(fanById("pantone")!.list()).toHaveLength(93);
    expect(fanById("ncs")!.list().slice(0, 64).every(([name]) => name.startsWith("NCS S "))).toBe(true);
  });

  it("holds the examples the product names", () => {
    const code = (fan: string, name: string) => fanById(fan)!.list().find(([n]) => n === name)?.[1];
    expect(code("ral", "RAL 1000")).toBe("#BEBD7F");
    expect(code("ral", "RAL 9023")).toBe("#828282");
    expect(code("ncs", "NCS S 0300-N")).toBe("#F5F5F0");
    expect(code("pantone", "Pantone Yellow C")).toBe("#FEDD00");
    expect(code("pantone", "Pantone Warm Gray 10 C")).toBe("#796E65");
  });

  it("names a colour from RAL Classic, Pantone or the open fan only", () => {
    expect(colorName(вHex([190, 189, 127]), null)).toBe("RAL 1000");
    expect(colorName("#fedd00", null)).toBe("Pantone Yellow C");
    const [designName, designCode] = ralDesign()[0]!;
    const inClassic = fanById("ral")!.list().some(([, c]) => c === designCode);
    if (!inClassic) {
      expect(colorName(designCode, null)).toBeNull();
      expect(colorName(designCode, "rald")).toBe(designName);
    }
  });

  it("generates RAL Design inside the gamut with the naming rule, and the NCS rings", () => {
    const design = ralDesign();
    expect(design.every(([name]) => /^RAL \d{3} \d{2} \d{2}$/.test(name))).toBe(true);
    // a grey-ish low-chroma sample is in; a far out-of-gamut one (deep blue at high lightness) is not
    expect(design.some(([name]) => name === "RAL 000 50 05")).toBe(true);
    expect(design.some(([name]) => name === "RAL 270 95 90")).toBe(false);
    const ncs = ncsGenerated();
    expect(ncs.slice(0, 6).map(([n]) => n)).toEqual([
      "NCS S 0300-N",
      "NCS S 0500-N",
      "NCS S 0700-N",
      "NCS S 0900-N",
      "NCS S 1100-N",
      "NCS S 1600-N",
    ]);
    expect(ncs.some(([n]) => n === "NCS S 2030-Y50R")).toBe(true);
    expect(ncs.some(([n]) => n === "NCS S 8030-G")).toBe(false); // s + c > 100
    // the fixed entry comes first and keeps its name
    expect(fanById("ncs")!.list().filter(([n]) => n === "NCS S 0300-N")).toEqual([["NCS S 0300-N", "#F5F5F0"]]);
    // white converts to white
    expect(labToSrgb(100, 0, 0).map((c) => Math.round(c * 255))).toEqual([255, 255, 255]);
  });

  it("searches by name and stops at 400 chips", () => {
    expect(searchFan(fanById("ral")!.list(), "1003").shown).toHaveLength(1);
    const many = searchFan(fanById("rald")!.list(), "RAL");
    expect(many.shown).toHaveLength(FAN_LIMIT);
    expect(many.matched).toBeGreaterThan(FAN_LIMIT);
    expect(searchFan(fanById("pantone")!.list(), "cool gray").matched).toBe(6);
    expect(searchFan(fanById("ral")!.list(), "zzz").shown).toHaveLength(0);
  });
});

describe("number fields", () => {
  it("commits widths with a comma, refuses zero and clamps", () => {
    const cases: Array<[string, number | null]> = [
      ["2,5", 2.5],
      ["2.5", 2.5],
      ["0", null],
      ["", null],
      ["30", 24],
      ["0.1", 0.5],
      ["1,2,3", null],
    ];
    for (const [text, width] of cases) expect(widthCommit(text), text).toBe(width);
    expect(widthTyping("2,5 pt!")).toBe("2,5");
    expect(angleCommit("-45")).toBe(-45);
    expect(angleCommit("-")).toBeNull();
    expect(rangeCommit("300", 255)).toBe(255);
    expect(rangeCommit("", 255)).toBeNull();
  });
});

describe("picker place and brush previews", () => {
  it("opens left of its button, right of it at the window's left edge, and inside the window", () => {
    const win = { width: 1200, height: 800 };
    expect(placePicker({ left: 600, top: 50, right: 628, bottom: 78 }, win)).toEqual({ left: 342, top: 84 });
    expect(placePicker({ left: 40, top: 50, right: 68, bottom: 78 }, win)).toEqual({ left: 78, top: 84 });
    expect(placePicker({ left: 600, top: 700, right: 628, bottom: 728 }, win, 300)).toEqual({ left: 342, top: 492 });
    expect(placePicker({ left: 600, top: 0, right: 628, bottom: 10 }, { width: 1200, height: 100 })).toEqual({ left: 342, top: 8 });
  });

  it("draws the chosen brush at the pen width and the others at theirs, within 1..11 px", () => {
    expect(previewWidth(brushOf("pen"), "pen", 4)).toBeCloseTo(3.4);
    expect(previewWidth(brushOf("marker"), "pen", 4)).toBe(11);
    expect(previewWidth(brushOf("pencil"), "pen", 4)).toBe(1);
    expect(brushOf("nonsense").id).toBe("pen");
  });
});
