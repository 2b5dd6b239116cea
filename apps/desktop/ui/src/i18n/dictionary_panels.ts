// English for the texts of the side panels, the dialogs and the update strips that the main dictionary
// does not hold; the translator reads both.

// A function, as englishTexts is.
export function panelsEnglishTexts(): ReadonlyArray<readonly [string, string]> {
  return [
    ["с. ", "p. "],
    ["Показаны первые ", "Showing the first "],
    [". Уточните запрос, чтобы увидеть остальные.", ". Narrow the query to see the rest."],
    ["Заполнено {filled} из {fillable}", "Filled {filled} of {fillable}"],
    ["осталось обязательных: {n}", "required left: {n}"],
    ["Поле без имени", "Unnamed field"],
    ["Автор документа запретил менять это поле.", "The document's author does not allow changing this field."],
    ["Место под электронную подпись — её ставят не здесь.", "A place for a digital signature: it is not applied here."],
    ["Это кнопка, а не поле для ответа.", "This is a button, not a field to answer."],
    ["Выбор из списка пока не заполняется — ограничение движка PDF.", "Choices from a list cannot be filled yet: a limit of the PDF engine."],
    ["Тип поля не распознан.", "The field type is not recognised."],
    [" + колесо", " + wheel"],
    ["Правая кнопка", "Right button"],
    ["проверяю…", "checking…"],
    ["скачиваю…", "downloading…"],
    ["скачиваю, {n}%", "downloading, {n}%"],
    ["новая версия скачана — перезапустите", "the new version is downloaded: restart"],
    ["ставлю…", "installing…"],
    ["не получилось: {text}", "failed: {text}"],
    ["установлена последняя версия ({version})", "the latest version is installed ({version})"],
    ["есть версия {version}", "version {version} is available"],
    ["Установлена последняя версия ({version}).", "The latest version is installed ({version})."],
    ["Не удалось проверить обновления: {text}. Скачать вручную:", "Could not check for updates: {text}. Download it yourself:"],
    ["Не получилось обновиться: {text}. Можно скачать новую версию:", "The update failed: {text}. You can download the new version:"],
    ["Скачиваю версию {version}…", "Downloading version {version}…"],
    ["Ставлю версию {version}. Программа закроется и откроется заново…", "Installing version {version}. The program will close and open again…"],
    ["Версия {version} скачана и установится при перезапуске.", "Version {version} is downloaded and will be installed on restart."],
    ["Перезапустить", "Restart"],
    ["Позже", "Later"],
    [" мм", " mm"],
    ["Из файла", "From the file"],
    ["Это примечание уже записано в файле: изменения войдут в него при сохранении", "This comment is already in the file: changes go into it when you save"],
  ];
}
