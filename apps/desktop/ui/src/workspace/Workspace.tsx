// Placeholder workspace: names the tab's document and reports its title. The real one replaces this module.

import { useEffect, useState } from "preact/hooks";
import { useT } from "../i18n/lang_context";
import { fileName } from "../shell/intake";
import { workspaceTitle } from "../shell/tabs_model";
import { engineErrorLine } from "../engine/errors";
import type { WorkspaceProps } from "./workspace_props";

function labelOf(paths: string[] | null, blank: boolean): string | null {
  if (paths && paths.length > 0) {
    const first = fileName(paths[0]!);
    return paths.length > 1 ? `${first} и ещё ${paths.length - 1}` : first;
  }
  return blank ? "Новый.pdf" : null;
}

export function Workspace(props: WorkspaceProps) {
  const t = useT();
  const [paths, setPaths] = useState<string[] | null>(props.droppedPaths);
  const [error, setError] = useState<string | null>(null);
  const label = labelOf(paths, props.startBlank);
  const { onTitleChange } = props;

  useEffect(() => {
    onTitleChange(workspaceTitle(label, false));
  }, [label, onTitleChange]);

  const pick = async () => {
    setError(null);
    try {
      const picked = await props.pickFiles();
      if (picked.length === 0) return;
      const pdfs = await props.превратить(picked.map((input) => input.path));
      if (pdfs.length > 0) setPaths(pdfs);
    } catch (failure) {
      setError(engineErrorLine(failure));
    }
  };

  return (
    <div class="workspace">
      <header class="workspace-head">{props.tabsSlot}</header>
      <main class="workspace-body">
        {label !== null ? (
          <div class="workspace-doc">
            <h1 class="doc-name">{label}</h1>
            {props.startMode === "composer" ? <p class="doc-mode">{t("Страницы")}</p> : null}
          </div>
        ) : (
          <div class="start-screen">
            <h1>{props.startPending ? t("Загрузка движка…") : t("Перетащите PDF сюда или выберите файл")}</h1>
            <p>{t("Несколько файлов сразу — тоже можно: каждый откроется своей вкладкой.")}</p>
            <div class="start-actions">
              <button type="button" class="primary" onClick={pick}>
                {t("Выбрать PDF")}
              </button>
              <button type="button" onClick={props.onNewBlankTab} title={t("Новый документ: одна пустая страница")}>
                {t("Создать")}
              </button>
            </div>
            {error ? <p class="error-line">{error}</p> : null}
          </div>
        )}
      </main>
    </div>
  );
}
