// English for texts that reach the page already filled in: the back end's refusals and error
// messages, and the page's own refusals built from a file name. "{}" stands for a filled-in part,
// in the same order on both sides.

export const MESSAGE_ENGLISH: ReadonlyArray<readonly [string, string]> = [
  ["недопустимое число {}: нужно конечное число, не больше 3.4028235e38 по модулю", "invalid number {}: a finite number no larger than 3.4028235e38 in magnitude is needed"],
  ["поворот страницы {} не кратен 90 градусам", "the rotation of page {} is not a multiple of 90 degrees"],
  ["страницу {} можно повернуть только на угол, кратный 90°, а не на {}°", "page {} can only be turned by a multiple of 90°, not by {}°"],
  ["план не читается как JSON: ошибка в байте {}", "the plan cannot be read as JSON: error at byte {}"],
  ["это не обычный файл", "this is not a regular file"],
  ["файл оборвался раньше, чем ожидалось", "the file ends earlier than expected"],
  ["страница слишком велика для отрисовки: {} × {} пикселей", "the page is too large to draw: {} × {} pixels"],
  ["запрос не от страницы приложения", "the request does not come from the application's page"],
  ["в группе переключателей «{}» нет варианта «{}»", "the radio group «{}» has no option «{}»"],
  ["под закрашиванием есть текст или изображение внутри вложенного объекта-формы, который закрашивание покрывает не целиком: удалить их надёжно нельзя", "under the cover lies text or an image inside a nested form object that the cover does not cover whole: it cannot be removed reliably"],
  ["в собранном документе {} страниц вместо {}", "the composed document has {} pages instead of {}"],
  ["кегль номера должен быть конечным числом", "the page number's font size must be a finite number"],
  ["отступ номера должен быть конечным числом", "the page number's margin must be a finite number"],
  ["поля обрезки должны быть конечными числами", "the crop margins must be finite numbers"],
  ["Номер страницы «{}» не набрать стандартным шрифтом Helvetica: в нём нет таких знаков. Оставьте в образце номера латинские буквы, цифры и знаки препинания", "The page number «{}» cannot be set in the standard Helvetica font: it lacks these characters. Keep Latin letters, digits and punctuation in the number pattern"],
  ["положение или размер подписи заданы не конечными числами", "the signature's position or size is not given as finite numbers"],
  ["у выноски неверное место на странице", "the callout has an invalid place on the page"],
  ["в ссылке есть управляющие знаки, такие ссылки не открываются", "the link contains control characters; such links are not opened"],
  ["система не умеет читать HEIC. Установите пакеты libheif1 и libheif-plugin-libde265 (или gdk-pixbuf с поддержкой HEIF) из репозитория дистрибутива — они бесплатные", "the system cannot read HEIC. Install the libheif1 and libheif-plugin-libde265 packages (or gdk-pixbuf with HEIF support) from your distribution's repository — they are free"],
  ["это не файл шрифта: {}", "not a font file: {}"],
  ["файл шрифта слишком велик: {}", "the font file is too large: {}"],
  ["файл картинки слишком велик: {}", "the picture file is too large: {}"],
  ["запрос слишком велик, он не передан программе", "the request is too large; it was not passed to the program"],
  ["кегль должен быть конечным числом", "the font size must be a finite number"],
  ["координаты надписи должны быть конечными числами", "the text's coordinates must be finite numbers"],
  ["Результат лёг бы поверх исходного файла «{}». Выберите другое место.", "The result would overwrite the source file «{}». Choose another place."],
  ["Два результата легли бы в один файл «{}»: у исходных файлов одинаковые имена. Обработайте их по очереди.", "Two results would land in one file «{}»: the source files have the same names. Process them one at a time."],
];

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

const PATTERNS: ReadonlyArray<readonly [RegExp, string]> = MESSAGE_ENGLISH.map(([ru, en]) => [
  new RegExp(`^${ru.split("{}").map(escape).join("(.*?)")}$`, "s"),
  en,
]);

/** The English of a filled-in message, its filled parts carried over; null for a text not listed. */
export function englishMessage(text: string): string | null {
  for (const [pattern, en] of PATTERNS) {
    const m = pattern.exec(text);
    if (!m) continue;
    let i = 1;
    return en.replace(/\{\}/g, () => m[i++] ?? "");
  }
  return null;
}
