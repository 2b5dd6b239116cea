// The annotate mode's tables: the eleven tools, the two palettes, the draw tool's brushes, the shape kinds
// and the tools' starting colours.

import type { Color } from "../engine/types";

export interface AnnotateTool {
  id: string;
  label: string;
  icon: string;
  hint: string;
}

export const annotateTools: readonly AnnotateTool[] = [
  { id: "highlight", label: "Маркер", icon: "highlight", hint: "Залить текст цветом" },
  { id: "underline", label: "Подчеркнуть", icon: "underline", hint: "Черта под строкой" },
  { id: "strike", label: "Зачеркнуть", icon: "strike", hint: "Черта поперёк строки" },
  { id: "squiggly", label: "Волной", icon: "squiggly", hint: "Волнистая черта под строкой" },
  { id: "callout", label: "Выноска", icon: "callout", hint: "Замечание рядом с местом и стрелка на него" },
  { id: "draw", label: "Рисовать", icon: "draw", hint: "Линия от руки; кисть и толщина — в третьей полосе" },
  { id: "shape", label: "Фигура", icon: "shape-rect", hint: "Линия, стрелка, прямоугольник, овал; вид — в третьей полосе" },
  { id: "erase", label: "Ластик", icon: "erase", hint: "Стереть нарисованное: провести по линии" },
  { id: "note", label: "Записка", icon: "note", hint: "Значок на полях, за которым текст" },
  { id: "text", label: "Надпись", icon: "text", hint: "Набрать текст прямо на странице" },
  { id: "cover", label: "Замазка", icon: "cover", hint: "Убрать содержимое из файла, а не закрасить его" },
];

export const MARKUP_TOOLS: ReadonlySet<string> = new Set(["highlight", "underline", "strike", "squiggly", "cover"]);
/** Tools whose drag makes or erases something: a press on a placed item goes to the tool, not to the item. */
export const DRAWING_TOOLS: ReadonlySet<string> = new Set([...MARKUP_TOOLS, "draw", "shape", "erase"]);

export interface Swatch {
  name: string;
  color: Color;
}

export const HIGHLIGHT_PALETTE: readonly Swatch[] = [
  { name: "Жёлтый", color: [255, 222, 87] },
  { name: "Зелёный", color: [143, 227, 122] },
  { name: "Синий", color: [122, 193, 255] },
  { name: "Розовый", color: [255, 154, 190] },
  { name: "Фиолетовый", color: [199, 160, 255] },
];

export const PEN_PALETTE: readonly Swatch[] = [
  { name: "Красный", color: [214, 40, 32] },
  { name: "Чёрный", color: [24, 24, 26] },
  { name: "Синий", color: [30, 96, 200] },
  { name: "Зелёный", color: [22, 140, 74] },
  { name: "Оранжевый", color: [230, 126, 20] },
  { name: "Белый", color: [255, 255, 255] },
];

export const paletteOf = (tool: string | null): readonly Swatch[] => (tool === "highlight" ? HIGHLIGHT_PALETTE : PEN_PALETTE);

const YELLOW: Color = [255, 222, 87];
const RED: Color = [214, 40, 32];
const BLACK: Color = [24, 24, 26];

export type ToolColors = Readonly<Record<string, Color>>;

export const initialToolColors: ToolColors = {
  highlight: YELLOW,
  note: YELLOW,
  underline: RED,
  strike: RED,
  squiggly: RED,
  draw: RED,
  shape: RED,
  callout: RED,
  text: BLACK,
  cover: BLACK,
};

/** The colour of `tool`; with no tool, the highlight colour. */
export const toolColor = (colors: ToolColors, tool: string | null): Color => colors[tool ?? "highlight"] ?? colors.highlight ?? YELLOW;

export interface Brush {
  id: string;
  name: string;
  hint: string;
  width: number;
  opacity: number;
  smoothing: number;
}

export const brushTable: readonly Brush[] = [
  { id: "pencil", name: "Карандаш", hint: "Тонко и точно: галочки, цифры, мелкие пометки", width: 0.8, opacity: 1, smoothing: 1 },
  { id: "pen", name: "Ручка", hint: "Обычная линия: обвести, соединить, зачеркнуть", width: 1.8, opacity: 1, smoothing: 2 },
  { id: "felt", name: "Фломастер", hint: "Заметная линия: обвести узел, показать стрелкой", width: 4, opacity: 1, smoothing: 2 },
  { id: "marker", name: "Маркер", hint: "Широкий полупрозрачный след: под ним чертёж остаётся виден", width: 14, opacity: 0.35, smoothing: 1 },
];

/** An unknown id means the pen. */
export const brushOf = (id: string): Brush => brushTable.find((b) => b.id === id) ?? brushTable[1]!;

export const MIN_WIDTH = 0.5;
export const MAX_WIDTH = 24;
export const SHAPE_WIDTH = 1.8;

export type ShapeKind = "line" | "arrow" | "rect" | "ellipse";

export const shapeKinds: ReadonlyArray<{ kind: ShapeKind; icon: string; name: string }> = [
  { kind: "line", icon: "shape-line", name: "Линия" },
  { kind: "arrow", icon: "shape-arrow", name: "Стрелка" },
  { kind: "rect", icon: "shape-rect", name: "Прямоугольник" },
  { kind: "ellipse", icon: "shape-ellipse", name: "Овал" },
];

/** The tool names the settings bar shows. */
const BAR_NAMES: Readonly<Record<string, string>> = {
  highlight: "Маркер",
  underline: "Подчёркивание",
  strike: "Зачёркивание",
  squiggly: "Волнистая черта",
  draw: "Рисование",
  shape: "Фигура",
  callout: "Выноска",
  note: "Записка",
  text: "Надпись",
  cover: "Замазка",
};

export const barName = (tool: string): string => BAR_NAMES[tool] ?? "Инструмент";

const MARKUP_HINT = "Протяните вдоль строки";
const BAR_HINTS: Readonly<Record<string, string>> = {
  highlight: MARKUP_HINT,
  underline: MARKUP_HINT,
  strike: MARKUP_HINT,
  squiggly: MARKUP_HINT,
  draw: "Ведите по странице; с Shift линия выйдет ровной",
  shape: "Протяните по странице; с Shift — ровно под 15°, квадрат или круг",
  callout: "Щёлкните место, о котором замечание",
  note: "Щёлкните, где оставить записку",
  text: "Щёлкните, где начать надпись",
};

export const barHint = (tool: string): string => BAR_HINTS[tool] ?? "";
