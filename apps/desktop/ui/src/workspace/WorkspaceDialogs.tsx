// The tab's dialogs: batch processing over the whole tab, and over the document the page properties, the
// shortcut list, the settings and the crop and numbering dialogs.

import { useContext, useRef } from "preact/hooks";
import { useModalFocus } from "../foundation/use_modal_focus";
import { CropDialog } from "../composer/CropDialog";
import { setCrop, setNumbering } from "../composer/composer_actions";
import { NumberingDialog } from "../composer/NumberingDialog";
import type { DocumentInfo } from "../engine/types";
import { LangContext, useT } from "../i18n/lang_context";
import { chooseLang } from "../i18n/lang_store";
import { PropertiesDialog } from "../panels/PropertiesDialog";
import { SettingsDialog } from "../panels/SettingsDialog";
import { ShortcutsDialog } from "../panels/ShortcutsDialog";
import { BatchPanel } from "../saving/BatchPanel";
import type { PlannedPage } from "../session/plan";
import * as S from "../session/session";
import type { WorkspaceState, WorkspaceStore } from "../session/workspace_store";
import { DialogOverlay } from "./DialogOverlay";
import type { DocumentQueries, PageProperties } from "./use_document_queries";
import type { LayoutPrefs } from "./use_layout_prefs";
import type { PanelName, Panels } from "./use_panels";
import type { RecentFiles } from "./use_recent_files";
import type { WorkspaceProps } from "./workspace_props";

export type PageDialog = "crop" | "numbering" | null;

export interface BatchDialogProps {
  props: WorkspaceProps;
  state: WorkspaceState;
  onClose: () => void;
}

export function BatchDialog({ props, state, onClose }: BatchDialogProps) {
  const t = useT();
  const box = useRef<HTMLDivElement>(null);
  useModalFocus(box, onClose);
  if (!props.engine) return null;
  return (
    <div ref={box} class="overlay" role="dialog" aria-modal="true" aria-label={t("Пакетная обработка")}>
      <BatchPanel
        engine={props.engine}
        signatures={state.signatures.filter((s) => !s.hidden)}
        pickFiles={props.pickFiles}
        pickSaveDir={props.pickSaveDir}
        pickSavePath={props.pickSavePath}
        onOpenResult={(path) => props.onOpenInNewTab([path])}
        onClose={onClose}
      />
    </div>
  );
}

/** The current page's size in points as its document gives it; null when unknown. */
function currentPageSize(page: PlannedPage | undefined, documents: ReadonlyMap<number, DocumentInfo>) {
  const info = page ? documents.get(page.source)?.pages[page.pageIndex] : undefined;
  return info && info.widthPt > 0 && info.heightPt > 0 ? { width: info.widthPt, height: info.heightPt } : null;
}

export interface DocumentDialogsProps {
  props: WorkspaceProps;
  store: WorkspaceStore;
  state: WorkspaceState;
  /** Whether the tab has a document; the document's dialogs need one. */
  empty: boolean;
  panels: Panels;
  closer: (name: PanelName) => () => void;
  pageDialog: PageDialog;
  onPageDialog: (dialog: PageDialog) => void;
  queries: DocumentQueries;
  properties: PageProperties;
  prefs: LayoutPrefs;
  recent: RecentFiles;
}

export function DocumentDialogs(p: DocumentDialogsProps) {
  const t = useT();
  const lang = useContext(LangContext);
  const { props, store, state, empty, panels, closer, queries, prefs } = p;
  const { session, documents } = state;
  const plan = session.plan;
  const firstSource = plan[0]?.source ?? null;
  const closePageDialog = () => p.onPageDialog(null);
  // The crop dialog measures its millimetres on the current page as shown, turned by its plan rotation.
  const currentShown = S.shownSize(plan[session.current], documents);
  return (
    <>
      {panels.properties && !empty ? (
        <PropertiesDialog
          label={documents.get(firstSource ?? -1)?.label ?? ""}
          byteLen={documents.get(firstSource ?? -1)?.byteLen ?? 0}
          pageCount={plan.length}
          pageSizePt={currentPageSize(plan[session.current], documents)}
          meta={p.properties.meta}
          hasText={p.properties.hasText}
          signatures={queries.signatures.length}
          fields={queries.fields.length}
          onClose={closer("properties")}
        />
      ) : null}
      {panels.shortcuts ? <ShortcutsDialog onClose={closer("shortcuts")} /> : null}
      {panels.settings ? (
        <SettingsDialog
          theme={prefs.theme}
          onTheme={prefs.setTheme}
          density={prefs.density}
          onDensity={prefs.setDensity}
          rememberRecent={p.recent.remember}
          onRememberRecent={p.recent.setRemember}
          lang={lang}
          onLang={chooseLang}
          onClose={closer("settings")}
          version={props.version}
          autoUpdate={props.autoUpdate}
          onAutoUpdate={props.onAutoUpdate}
          onCheckUpdates={props.onCheckUpdates}
          updateStatus={props.updateStatus}
        />
      ) : null}
      {p.pageDialog === "crop" && !empty ? (
        <DialogOverlay label={t("Обрезка полей")} onClose={closePageDialog}>
          <CropDialog
            pageCount={plan.length}
            widthPt={currentShown.width}
            heightPt={currentShown.height}
            value={session.crop}
            onChange={(crop) => store.updateSession((s) => setCrop(s, crop))}
            onClose={closePageDialog}
          />
        </DialogOverlay>
      ) : null}
      {p.pageDialog === "numbering" && !empty ? (
        <DialogOverlay label={t("Нумерация листов")} onClose={closePageDialog}>
          <NumberingDialog
            pageCount={plan.length}
            value={session.numbering}
            onChange={(numbering) => store.updateSession((s) => setNumbering(s, numbering))}
            onClose={closePageDialog}
          />
        </DialogOverlay>
      ) : null}
    </>
  );
}
