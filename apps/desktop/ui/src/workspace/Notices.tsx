// Warnings laid over the workspace's foot, so that they move nothing under the pointer: a digitally signed
// document (until dismissed in this tab) and form fields a save would lose with the pages taken out.

import { useT } from "../i18n/lang_context";
import { fill } from "../i18n/translator";

export interface NoticesProps {
  /** Signature entries of the first document; 0 hides the notice. */
  signatures: number;
  onDismissSignatures: () => void;
  /** Form fields whose every page is taken out of the plan; 0 hides the notice. */
  lostFields: number;
}

export function Notices(props: NoticesProps) {
  const t = useT();
  if (props.signatures === 0 && props.lostFields === 0) return null;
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
      {props.lostFields > 0 ? (
        <div class="notice warn" role="status">
          {fill(
            t(
              "Поля формы на убранных страницах при сохранении пропадут вместе с ними (полей: {n}). Остальные поля останутся заполняемыми. Верните страницы, если эти поля нужны.",
            ),
            { n: props.lostFields },
          )}
        </div>
      ) : null}
    </div>
  );
}
