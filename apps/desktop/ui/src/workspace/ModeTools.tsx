// The tool row of a tab with a document, with the tools of edit and annotate mode in it, and annotate mode's
// settings bar under it.

import type { ComponentChildren } from "preact";
import { AnnotateToolButtons } from "../annotate/AnnotateToolButtons";
import { ToolSettings } from "../annotate/ToolSettings";
import { Icon } from "../foundation/Icon";
import { useT } from "../i18n/lang_context";
import * as S from "../session/session";
import type { WorkspaceState, WorkspaceStore } from "../session/workspace_store";
import { SignatureLibraryButton } from "../stamps/SignatureLibraryButton";
import type { StampsWiring } from "./use_stamps";
import * as A from "./annotate_actions";
import { settingsPropsOf } from "./annotate_wiring";
import { Toolbar } from "./Toolbar";
import type { SetPanels } from "./use_panels";
import { togglePanel } from "./use_panels";
import type { WorkspaceActions } from "./use_workspace_actions";

export interface ModeToolsProps {
  store: WorkspaceStore;
  state: WorkspaceState;
  actions: WorkspaceActions;
  stamps: StampsWiring;
  /** Edit mode's entries of the tool row. */
  editTools: ComponentChildren;
  /** The form button shows while the first document has fields; `open` is the form panel's state. */
  form: { fields: number; open: boolean; setPanels: SetPanels };
  onBatch: () => void;
  onPageDialog: (dialog: "crop" | "numbering") => void;
}

export function ModeTools({ store, state, actions, stamps, editTools, form, onBatch, onPageDialog }: ModeToolsProps) {
  const t = useT();
  const session = state.session;
  return (
    <>
      <Toolbar
        mode={session.mode}
        onMode={actions.switchMode}
        busy={state.busy}
        selected={session.selection.length}
        pageCount={session.plan.length}
        onDuplicate={() => store.updateSession(S.duplicateSelectedPages)}
        onKeep={() => store.updateSession(S.keepSelectedPages)}
        onDelete={() => store.updateSession(S.deleteSelectedPages)}
        onAppend={() => actions.pickAndOpen("append")}
        onBatch={onBatch}
        extraTools={
          <>
            {editTools}
            {session.mode === "annotate" ? (
              <>
                <AnnotateToolButtons
                  tool={session.tool}
                  shapeKind={session.shapeKind}
                  onChoose={(tool) => {
                    store.updateSession((s) => A.chooseTool(s, tool));
                    stamps.closePanel();
                  }}
                />
                <span class="bar-sep" />
                <SignatureLibraryButton active={stamps.panelOpen || session.pendingSignature !== null} onToggle={stamps.openPanel} />
                {form.fields > 0 ? (
                  <button
                    type="button"
                    class={form.open ? "icon active" : "icon"}
                    title={t("Заполнить поля анкеты или бланка")}
                    onClick={() => {
                      form.setPanels((p) => togglePanel(p, "form"));
                      store.updateSession((x) => ({ ...x, tool: null, textDraft: null }));
                    }}
                  >
                    <Icon name="form" />
                    <span>{t("Форма")}</span>
                  </button>
                ) : null}
              </>
            ) : null}
          </>
        }
        numberingSet={session.numbering !== null}
        cropSet={session.crop !== null}
        watermarkSet={stamps.watermarkSet}
        onNumbering={() => onPageDialog("numbering")}
        onCrop={() => onPageDialog("crop")}
        onWatermark={stamps.openWatermark}
      />
      {session.mode === "annotate" ? (
        <ToolSettings {...settingsPropsOf(store, session, (id) => state.signatures.some((s) => s.id === id && s.hidden))} />
      ) : null}
    </>
  );
}
