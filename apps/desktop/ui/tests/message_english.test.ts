import { describe, expect, it } from "vitest";
import { englishMessage, messageEnglishTexts } from "../src/i18n/message_english";

describe("message English", () => {
  it("keeps the filled-in parts on both sides and no Cyrillic in the English", () => {
    const holes = (s: string) => (s.match(/\{t?\}/g) ?? []).join(" ");
    for (const [ru, en] of messageEnglishTexts()) {
      expect(holes(en), ru).toBe(holes(ru));
      expect(/[\u0400-\u04ff]/.test(en), en).toBe(false);
    }
    expect(new Set(messageEnglishTexts().map(([ru]) => ru)).size).toBe(messageEnglishTexts().length);
  });

  it("translates a filled message and leaves others alone", () => {
    const cases: Array<[string, string | null]> = [
      ["страница слишком велика для отрисовки: 20000 × 90000 пикселей", "the page is too large to draw: 20000 × 90000 pixels"],
      ["страницу 3 можно повернуть только на угол, кратный 90°, а не на 45°", "page 3 can only be turned by a multiple of 90°, not by 45°"],
      ["это не обычный файл", "this is not a regular file"],
      ["это не обычный файл, а папка", null],
      ["не удалось записать файл: No space left on device (os error 28)", "could not write the file: No space left on device (os error 28)"],
      ["Результат лёг бы поверх исходного файла «a (1).pdf». Выберите другое место.", "The result would overwrite the source file «a (1).pdf». Choose another place."],
      ["на странице нет объекта 7 (всего 3)", "the page has no object 7 (it has 3)"],
      ["картинка слишком велика: 2147483648 × 1 точек", "the picture is too large: 2147483648 × 1 pixels"],
      ["добавленные объекты не удалось отделить от остального содержимого", "the added objects could not be told apart from the rest of its content"],
      [
        "Содержимое страницы 12 не удалось разобрать по командам, и под закрашивание движок PDFium пересобрал его целиком: цвета, слои и текст вне закрашивания в других программах могут выглядеть иначе",
        "The content of page 12 could not be taken apart command by command, so for the cover the PDFium engine rebuilt it whole: colours, layers and text outside the cover may look different in other programs",
      ],
    ];
    for (const [ru, en] of cases) expect(englishMessage(ru), ru).toBe(en);
    // A "{t}" part is itself translated, a "{}" part carried over as it is.
    const upper = (part: string) => part.toUpperCase();
    expect(englishMessage("Не удалось открыть «отчёт.pdf»: файл пустой", upper)).toBe("Could not open “отчёт.pdf”: ФАЙЛ ПУСТОЙ");
    // A live edit that went PDFium's road, its reason translated too.
    expect(
      englishMessage(
        "Правки на странице 4 записаны через движок PDFium: он пересобрал её содержимое целиком, потому что такую правку умеет записать только он. Цвета, слои и текст вне правок в других программах могут выглядеть иначе",
        (part) => englishMessage(part) ?? part,
      ),
    ).toBe(
      "The edits on page 4 were written through the PDFium engine: it rebuilt the page's content whole, because only it can write such an edit. Colours, layers and text outside the edits may look different in other programs",
    );
    // PDFium's failures read as sentences in both languages.
    expect(englishMessage("ошибка PDFium: действие не выполнено, причину библиотека не назвала", (part) => englishMessage(part) ?? part)).toBe(
      "PDFium error: the step was not carried out; the library gave no reason",
    );
  });
});
