// The keys of the program, by group.

import { modifierLabel } from "../foundation/keys";
import { useT } from "../i18n/lang_context";
import { DialogFrame } from "./PanelParts";

export interface ShortcutsDialogProps {
  onClose: () => void;
}

export function shortcutGroups(mod: string): Array<{ title: string; rows: Array<[string, string]> }> {
  return [
    {
      title: "Чтение",
      rows: [
        ["←  →  ↑  ↓", "Предыдущая и следующая страница"],
        ["Home / End", "Первая и последняя страница"],
        ["+  −", "Крупнее и мельче"],
        ["0", "Вписать страницу в окно"],
        [`${mod} + колесо`, "Плавный масштаб"],
        ["[  ]", "Повернуть страницу влево и вправо"],
        [`${mod}+A`, "Выделить весь текст страницы"],
        [`${mod}+C`, "Скопировать выделенное"],
        ["Правая кнопка", "Меню: копировать, найти, снимок области, свойства"],
      ],
    },
    {
      title: "Поиск",
      rows: [
        [`${mod}+F`, "Открыть поиск"],
        ["Enter", "Следующая находка"],
        ["Shift+Enter", "Предыдущая находка"],
        ["F3", "Следующая находка, не заходя в поле"],
      ],
    },
    {
      title: "Работа с документом",
      rows: [
        [`${mod}+S`, "Сохранить"],
        [`${mod}+P`, "Печать"],
        [`${mod}+Z`, "Отменить"],
        [`${mod}+Shift+Z`, "Повторить"],
        ["Delete", "Убрать выделенное: пометку, подпись, страницу"],
        ["Escape", "Снять инструмент и выделение, вернуться в просмотр"],
      ],
    },
    {
      title: "Пометки и правка",
      rows: [
        [`${mod}+C`, "Скопировать выбранную пометку или подпись"],
        [`${mod}+V`, "Вставить её на текущую страницу, на то же место"],
      ],
    },
  ];
}

export function ShortcutsDialog(props: ShortcutsDialogProps) {
  const t = useT();
  const mod = modifierLabel();
  return (
    <DialogFrame class="settings shortcuts" title={t("Клавиши")} onClose={props.onClose}>
      {shortcutGroups(mod).map((group) => (
        <div key={group.title} class="shortcuts-group">
          <h3>{t(group.title)}</h3>
          <dl>
            {group.rows.map(([keys, what]) => (
              <div key={`${keys}-${what}`} class="shortcuts-row">
                <dt>
                  <kbd>{keys.replace(" + колесо", t(" + колесо")).replace("Правая кнопка", t("Правая кнопка"))}</kbd>
                </dt>
                <dd>{t(what)}</dd>
              </div>
            ))}
          </dl>
        </div>
      ))}
      <p class="settings-note">
        {t("Буквенные сочетания работают на любой раскладке: клавиша считается по своему месту, а не по нарисованной на ней букве.")}
      </p>
    </DialogFrame>
  );
}
