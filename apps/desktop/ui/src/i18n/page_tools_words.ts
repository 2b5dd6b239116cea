// English for the texts of the crop dialog's margin fields.

// A function, as englishTexts is.
export function pageToolsEnglishTexts(): ReadonlyArray<readonly [string, string]> {
  return [
    ["Слева", "Left"],
    ["Справа", "Right"],
    ["Сверху", "Top"],
    ["Снизу", "Bottom"],
  ];
}
