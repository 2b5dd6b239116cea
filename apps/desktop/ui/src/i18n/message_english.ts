// English for texts that reach the page already filled in: the back end's refusals and error messages, the
// page's own lines built from a file name, and the error lines the page composes of a title and the engine's
// words. "{}" stands for a filled-in part carried over as it is (a number, a file name), "{t}" for one that is
// itself translated; the holes stand in the same order on both sides.

// A function, as englishTexts is.
export function messageEnglishTexts(): ReadonlyArray<readonly [string, string]> {
  return [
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
    ["не удалось убрать из файла содержимое под закрашиванием: файл не сохранён", "the content under the cover could not be taken out of the file: the file was not saved"],
    ["в собранном документе {} страниц вместо {}", "the composed document has {} pages instead of {}"],
    ["кегль номера должен быть конечным числом", "the page number's font size must be a finite number"],
    ["отступ номера должен быть конечным числом", "the page number's margin must be a finite number"],
    ["поля обрезки должны быть конечными числами", "the crop margins must be finite numbers"],
    ["Номер страницы «{}» не набрать стандартным шрифтом Helvetica: в нём нет таких знаков. Оставьте в образце номера латинские буквы, цифры и знаки препинания", "The page number «{}» cannot be set in the standard Helvetica font: it lacks these characters. Keep Latin letters, digits and punctuation in the number pattern"],
    ["положение или размер подписи заданы не конечными числами", "the signature's position or size is not given as finite numbers"],
    ["у выноски неверное место на странице", "the callout has an invalid place on the page"],
    ["примечание {} страницы {} названо в плане дважды", "comment {} of page {} is named twice in the plan"],
    ["примечание из файла уже не то: {t} (страница {}, примечание {})", "the comment from the file is no longer the same: {t} (page {}, comment {})"],
    ["его нет на странице", "it is not on the page"],
    ["на его месте другое", "something else is in its place"],
    ["оно названо в плане дважды", "it is named twice in the plan"],
    ["примечания из файла не удалось изменить: файл не читается", "the comments from the file could not be changed: the file cannot be read"],
    ["в ссылке есть управляющие знаки, такие ссылки не открываются", "the link contains control characters; such links are not opened"],
    ["система не умеет читать HEIC. Установите пакеты libheif1 и libheif-plugin-libde265 (или gdk-pixbuf с поддержкой HEIF) из репозитория дистрибутива — они бесплатные", "the system cannot read HEIC. Install the libheif1 and libheif-plugin-libde265 packages (or gdk-pixbuf with HEIF support) from your distribution's repository — they are free"],
    ["это не файл шрифта: {}", "not a font file: {}"],
    ["файл шрифта слишком велик: {}", "the font file is too large: {}"],
    ["файл картинки слишком велик: {}", "the picture file is too large: {}"],
    ["запрос слишком велик, он не передан программе", "the request is too large; it was not passed to the program"],
    ["кегль должен быть конечным числом", "the font size must be a finite number"],
    ["координаты надписи должны быть конечными числами", "the text's coordinates must be finite numbers"],
    ["поворот страницы должен быть кратен 90°", "a page turn must be a multiple of 90°"],
    ["Результат лёг бы поверх исходного файла «{}». Выберите другое место.", "The result would overwrite the source file «{}». Choose another place."],
    ["Два результата легли бы в один файл «{}»: у исходных файлов одинаковые имена. Обработайте их по очереди.", "Two results would land in one file «{}»: the source files have the same names. Process them one at a time."],
    // what a save's passes over the written file could not do
    ["Файл сохранён без шага «{t}»: {}", "The file was saved without the step «{t}»: {}"],
    ["версия и сведения о документе", "the version and the document's information"],
    ["шифрование, как у исходного файла", "the encryption the source file has"],
    ["шрифты выносок", "the callouts' fonts"],
    ["отметки «выполнено»", "the “done” marks"],
    ["урезание вставленных шрифтов", "cutting the inserted fonts to their glyphs"],
    ["вид заполненных полей", "the look of the filled fields"],
    ["поля удалённых страниц", "the fields of the removed pages"],
    ["метки страниц, как в исходном файле", "the pages' labels as the source file has them"],
    ["Раздел перекрёстных ссылок, дописанный PDFium, не исправлен: его устройство незнакомо", "The cross-reference section PDFium appended was not mended: its layout is unknown"],
    ["текст под закрашиванием в структуре документа", "the covered text in the document's structure"],
    ["прозрачность пометок", "the marks' translucency"],
    ["оглавление, ссылки и форма исходных файлов", "the source files' outline, links and form"],
    ["правки на месте, без пересборки страницы", "the edits in place, without rebuilding the page"],
    ["Правки на странице {} записаны через движок PDFium: он пересобрал её содержимое целиком, потому что {t}. Цвета, слои и текст вне правок в других программах могут выглядеть иначе", "The edits on page {} were written through the PDFium engine: it rebuilt the page's content whole, because {t}. Colours, layers and text outside the edits may look different in other programs"],
    ["содержимое страницы не удалось разобрать по командам", "the page's content could not be taken apart command by command"],
    ["такую правку умеет записать только он", "only it can write such an edit"],
    ["на страницу ложится ещё и закрашивание или фигура", "the page also gets a cover or a shape"],
    ["Содержимое страницы {} не удалось разобрать по командам, и под закрашивание движок PDFium пересобрал его целиком: цвета, слои и текст вне закрашивания в других программах могут выглядеть иначе", "The content of page {} could not be taken apart command by command, so for the cover the PDFium engine rebuilt it whole: colours, layers and text outside the cover may look different in other programs"],
    // the engine's wrappers by error kind
    ["не удалось открыть файл: {t}", "could not open the file: {t}"],
    ["документ защищён паролем", "the document is protected by a password"],
    ["файл повреждён или не является PDF: {t}", "the file is damaged or is not a PDF: {t}"],
    ["страница {} не существует (в документе {})", "page {} does not exist (the document has {})"],
    ["PDFium не инициализирован: {t}", "PDFium is not initialised: {t}"],
    ["ошибка PDFium: {t}", "PDFium error: {t}"],
    ["операция отменена", "the operation was cancelled"],
    // opening and reading documents
    ["файл пустой", "the file is empty"],
    ["не найдена сигнатура %PDF- в начале файла", "no %PDF- signature at the start of the file"],
    ["PDFium не смог разобрать структуру документа", "PDFium could not read the document's structure"],
    // PDFium's failures
    ["действие не выполнено, причину библиотека не назвала", "the step was not carried out; the library gave no reason"],
    ["файл не читается", "the file cannot be read"],
    ["пароль не подошёл", "the password does not fit"],
    ["защита этого документа не поддерживается", "this document's protection is not supported"],
    ["страница не читается", "the page cannot be read"],
    ["картинка слишком велика: {} × {} точек", "the picture is too large: {} × {} pixels"],
    ["размер картинки задан не конечными числами", "the picture's size is not given as finite numbers"],
    ["у переключателя нет вида для включённого состояния", "the button has no appearance for its on state"],
    ["сбой, заданный проверкой, на шаге «{}»", "a fault set by a test at the step «{}»"],
    ["неизвестный поворот страницы", "an unknown page rotation"],
    ["в документе нет такой страницы", "the document has no such page"],
    ["библиотека PDFium не загружается: {}", "the PDFium library does not load: {}"],
    ["в библиотеке PDFium нет функции {}", "the PDFium library lacks the function {}"],
    ["документ {} уже закрыт", "document {} is already closed"],
    ["не найдена библиотека PDFium; запустите scripts/fetch-pdfium.sh или задайте QUORVAN_PDFIUM_LIB", "the PDFium library was not found; run scripts/fetch-pdfium.sh or set QUORVAN_PDFIUM_LIB"],
    // fonts and text
    ["файл шрифта «{}» пуст", "the font file «{}» is empty"],
    ["в шрифте «{}» нет знаков: {}", "the font «{}» lacks the characters: {}"],
    ["в шрифте нет таблицы знаков", "the font has no character map"],
    ["не удалось прочитать таблицу знаков шрифта", "could not read the font's character map"],
    ["пустая надпись", "the text is empty"],
    ["кегль должен быть больше нуля", "the font size must be greater than zero"],
    ["файл шрифта пуст: {}", "the font file is empty: {}"],
    // numbering and crop
    ["кегль номера должен быть больше нуля", "the page number's font size must be greater than zero"],
    ["поля обрезки больше самого листа: от страницы ничего не осталось бы", "the crop margins are larger than the sheet: nothing of the page would be left"],
    // pictures and signatures
    ["картинка нулевого размера", "the picture has zero size"],
    ["картинка обещает {}×{} точек, а данных на {} байт вместо {}", "the picture promises {}×{} pixels but holds {} bytes instead of {}"],
    ["повреждённая картинка", "the picture is damaged"],
    ["повреждённое изображение подписи", "the signature image is damaged"],
    ["пустое изображение подписи", "the signature image is empty"],
    ["буфер изображения короче заявленного размера", "the image buffer is shorter than its stated size"],
    ["в этом файле нет прозрачного фона", "this file has no transparent background"],
    ["изображение полностью прозрачное: подписи в нём нет", "the image is fully transparent: there is no signature in it"],
    ["на снимке не найдено чернил: слишком светлый, пустой или не в фокусе", "no ink found in the photo: too light, empty or out of focus"],
    ["недопустимый ключ подписи", "invalid signature key"],
    ["не найден каталог данных приложения: {}", "the application's data folder was not found: {}"],
    ["картинка не разобрана: {t}", "the picture could not be read: {t}"],
    ["формат картинки не распознан", "the picture's format is not recognised"],
    ["формат {t} здесь не читается", "the format {t} cannot be read here"],
    ["этой картинки", "of this picture"],
    ["неизвестный", "unknown"],
    ["картинка слишком велика: ей нужно больше {} МиБ", "the picture is too large: it needs more than {} MiB"],
    ["GIF: в файле нет ни одного кадра", "GIF: the file holds no frame"],
    ["GIF: неверные размеры кадра", "GIF: invalid frame size"],
    ["GIF: нет таблицы цветов", "GIF: no colour table"],
    ["WebP: повреждённый заголовок", "WebP: damaged header"],
    ["WebP: данные не декодируются", "WebP: the data cannot be decoded"],
    ["WebP: анимация не читается", "WebP: animations cannot be read"],
    ["WebP: первый кадр не декодируется", "WebP: the first frame cannot be decoded"],
    ["файл короче заголовка", "the file is shorter than its header"],
    ["заголовок повреждён", "the header is damaged"],
    ["маски цветов за концом файла", "the colour masks lie past the end of the file"],
    ["маски цветов при такой глубине цвета", "colour masks with this colour depth"],
    ["сжатые BMP здесь не читаются", "compressed BMP files cannot be read here"],
    ["неизвестная глубина цвета", "unknown colour depth"],
    ["палитра за концом файла", "the palette lies past the end of the file"],
    ["данные точек за концом файла", "the pixel data lies past the end of the file"],
    ["номер цвета вне палитры", "a colour index outside the palette"],
    ["HEIF: libheif недоступна", "HEIF: libheif is not available"],
    ["TIFF: libtiff недоступна", "TIFF: libtiff is not available"],
    ["HEIF: картинка не декодирована", "HEIF: the picture could not be decoded"],
    ["картинка не декодирована", "the picture could not be decoded"],
    ["размер картинки должен быть больше нуля", "the picture's size must be greater than zero"],
    ["пустая картинка", "the picture is empty"],
    // content editing
    ["На этом листе {} {t} шрифтом Type3 — своими начертаниями из CAD. Пересобирая лист после правки, движок PDFium такие надписи теряет, поэтому содержимое этого листа не правится. Пометки поверх листа ставить можно", "This sheet has {} {t} in a Type3 font — glyphs drawn by a CAD program. Rebuilding the sheet after an edit, the PDFium engine loses such texts, so the content of this sheet is not edited. Marks on top of the sheet are fine"],
    ["надпись", "text"],
    ["надписи", "texts"],
    ["надписей", "texts"],
    ["размер должен быть больше нуля", "the size must be greater than zero"],
    ["{t} эту строку не набрать: он не знает, какими кодами писать её знаки. Наберите строку заново другим шрифтом", "{t} cannot set this line: it does not know which codes write its characters. Type the line again in another font"],
    ["Шрифтом этой надписи", "The font of this text"],
    ["Шрифтом «{}»", "The font «{}»"],
    ["менять содержимое можно только у текстового объекта", "only a text object's content can be changed"],
    ["на странице нет объекта {}", "the page has no object {}"],
    ["набрать заново можно только текстовый объект", "only a text object can be typed again"],
    // edit plans and saving
    ["в наборе нет подписи {}", "the set has no signature {}"],
    ["поле «{}» только для чтения", "the field «{}» is read-only"],
    ["поле «{}» такого типа заполнить нельзя", "a field of the type of «{}» cannot be filled"],
    ["в документе нет поля «{}»", "the document has no field «{}»"],
    ["не удалось записать значение галочки так, чтобы его показывали другие программы: в поле не хватило места", "could not write the check box's value so that other programs show it: the field had no room"],
    ["на странице нет объекта {} (всего {})", "the page has no object {} (it has {})"],
    ["в наборе нет исходного документа {}", "the set has no source document {}"],
    ["план пустой: в документе не осталось ни одной страницы", "the plan is empty: no page is left in the document"],
    ["подпись {} не найдена в библиотеке", "signature {} was not found in the library"],
    ["план не читается как JSON", "the plan cannot be read as JSON"],
    // printing, links, the shell and updates
    ["не удалось отправить документ в печать: {}", "could not send the document to the printer: {}"],
    ["выбранный принтер не принимает PDF", "the chosen printer does not accept PDF"],
    ["для печати нужен файл PDF: {}", "printing needs a PDF file: {}"],
    ["такие ссылки не открываются: {}", "such links are not opened: {}"],
    ["не удалось открыть ссылку", "could not open the link"],
    ["оболочка не ответила", "the shell did not answer"],
    ["не удалось перезапустить программу: путь программы неизвестен", "could not restart the program: its path is unknown"],
    ["не удалось перезапустить программу: {}", "could not restart the program: {}"],
    ["обновления в этой сборке отключены", "updates are turned off in this build"],
    ["вызов не от страницы приложения", "the call does not come from the application's page"],
    ["оболочка не разрешает вызов {}", "the shell does not allow the call {}"],
    ["оболочка не умеет {}", "the shell cannot do {}"],
    ["окна уже нет", "the window is gone"],
    ["не удалось запустить приложение: не удалось открыть экран", "could not start the application: could not open the display"],
    ["не удалось запустить приложение: {}", "could not start the application: {}"],
    ["приложение ещё запускается", "the application is still starting"],
    ["описание обновления не читается", "the update's description cannot be read"],
    ["проверка обновлений отключена", "update checks are turned off"],
    ["подпись обновления не читается", "the update's signature cannot be read"],
    ["обновление подписано чужим ключом", "the update is signed with a foreign key"],
    ["подпись обновления не сходится", "the update's signature does not match"],
    ["подпись обновления не относится к версии {}", "the update's signature is not for version {}"],
    ["версия {} не новее установленной {}", "version {} is not newer than the installed {}"],
    ["не удалось заменить программу: путь программы неизвестен", "could not replace the program: its path is unknown"],
    ["не удалось заменить программу: {}", "could not replace the program: {}"],
    ["не удалось связаться с сервером обновлений: {}", "could not reach the update server: {}"],
    ["сервер обновлений ответил {}", "the update server answered {}"],
    ["адрес обновления не защищён: {}", "the update's address is not secure: {}"],
    ["загрузка прервалась: {}", "the download broke off: {}"],
    ["загрузка оборвалась: получено {} из {} байт", "the download broke off: {} of {} bytes received"],
    ["обновление больше допустимого размера", "the update is larger than allowed"],
    ["сначала нужно найти обновление", "an update has to be found first"],
    ["обновление уже скачивается", "the update is already downloading"],
    ["обновление ещё не скачано", "the update has not been downloaded yet"],
    ["папка программы {} закрыта для записи: программу, установленную для всей системы, обновляет менеджер пакетов", "the program's folder {} is not writable: a program installed for the whole system is updated by the package manager"],
    ["не заданы ни XDG_DATA_HOME, ни HOME", "neither XDG_DATA_HOME nor HOME is set"],
    ["не найден каталог данных: {}", "the data folder was not found: {}"],
    // the page's own lines about files that did not open or save
    ["Не удалось открыть «{}»: {t}", "Could not open “{}”: {t}"],
    ["«{}» не открыт: пароль не введён", "“{}” was not opened: no password was given"],
    ["Не удалось сохранить «{}»: {t}", "Could not save “{}”: {t}"],
    ["{t}; {t}", "{t}; {t}"],
    ["Удалено страниц: {}", "Pages deleted: {}"],
    ["Объединено {} файлов: {} стр., {} МБ", "Merged {} files: {} pages, {} MB"],
    ["Оставлено страниц: {}", "Pages kept: {}"],
    ["Продублировано страниц: {}", "Pages duplicated: {}"],
    ["Такие ссылки не открываются: {}", "Such links are not opened: {}"],
    ["не удалось записать файл: {}", "could not write the file: {}"],
    ["записанный файл не открывается: {}", "the written file does not open: {}"],
    ["записанный файл повреждён: {}", "the written file is damaged: {}"],
    ["в нём {} страниц вместо {}", "it has {} pages in place of {}"],
    ["обновление собрано не для этой системы ({})", "the update was built for another system ({})"],
    ["не удалось записать значение поля «{}» так, чтобы его показывали другие программы: его значение в файле записано строкой, которую нельзя прочитать как имя состояния", "could not write the value of the field «{}» so that other programs show it: its value in the file is a string that cannot be read as a state name"],
  ];
}

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const HOLE = /\{t?\}/g;

// The message with the most fixed text wins, so "… объекта {} (всего {})" is not read as "… объекта {}".
type Pattern = { pattern: RegExp; holes: string[]; en: string };
let patterns: ReadonlyArray<Pattern> | null = null;
const messagePatterns = (): ReadonlyArray<Pattern> =>
  (patterns ??= messageEnglishTexts()
    .map(([ru, en]) => ({
      pattern: new RegExp(`^${ru.split(HOLE).map(escape).join("(.*?)")}$`, "s"),
      holes: ru.match(HOLE) ?? [],
      en,
      fixed: ru.replace(HOLE, "").length,
    }))
    .sort((a, b) => b.fixed - a.fixed));

/**
 * The English of a filled-in message, its filled parts carried over ("{t}" parts through `translate`); null
 * for a text not listed.
 */
export function englishMessage(text: string, translate: (part: string) => string = (part) => part): string | null {
  for (const { pattern, holes, en } of messagePatterns()) {
    const m = pattern.exec(text);
    if (!m) continue;
    let i = 0;
    return en.replace(HOLE, () => {
      const part = m[i + 1] ?? "";
      return holes[i++] === "{t}" ? translate(part) : part;
    });
  }
  return null;
}
