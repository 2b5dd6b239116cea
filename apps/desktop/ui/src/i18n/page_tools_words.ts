// English for the texts of the crop dialog's margin fields.

export const PAGE_TOOLS_ENGLISH: ReadonlyArray<readonly [string, string]> = [
  ["Слева", "Left"],
  ["Справа", "Right"],
  ["Сверху", "Top"],
  ["Снизу", "Bottom"],
];
