// Warnings above the workspace: a digitally signed document (until dismissed in this tab) and a reordered
// form whose fields a save would lose.

import { useT } from "../i18n/lang_context";
import { fill } from "../i18n/translator";

export interface NoticesProps {
  /** Signature entries of the first document; 0 hides the notice. */
  signatures: number;
  onDismissSignatures: () => void;
  formOrder: boolean;
}

export function Notices(props: NoticesProps) {
  const t = useT();
  if (props.signatures === 0 && !props.formOrder) return null;
  return (
    <div class="notices">
      {props.signatures > 0 ? (
        <div class="notice warn" role="status">
          <span>
            {props.signatures === 1
              ? t("Документ подписан электронной подписью.")
              : fill(t("Документ подписан электронной подписью ({n})."), { n: props.signatures })}{" "}
            {t(
              "Любая правка её сломает: подпись заверяет байты файла, и правка их меняет. Так устроен формат — это не особенность программы. Смотреть и печатать можно без опаски.",
            )}
          </span>
          <button type="button" class="btn" onClick={props.onDismissSignatures}>
            {t("Понятно")}
          </button>
        </div>
      ) : null}
      {props.formOrder ? (
        <div class="notice warn" role="status">
          {t(
            "Страницы переставлены — поля формы при сохранении пропадут. Список полей в PDF привязан к документу целиком, а при пересборке страниц он не переносится. Ответы останутся надписями, но заполняемой анкетой файл быть перестанет. Верните исходный порядок, если форма нужна.",
          )}
        </div>
      ) : null}
    </div>
  );
}
