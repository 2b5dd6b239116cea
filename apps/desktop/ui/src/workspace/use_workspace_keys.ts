// The keyboard of the whole window while the tab is shown: each key press is decided by the shortcut table
// from the tab's state of the moment, then run here.

import { useEffect, useRef } from "preact/hooks";
import { hasTextSelection } from "../page/TextLayer";
import type { Zoom } from "../page/zoom";
import { removeCallout, removeDrawing } from "../session/record_removal";
import * as S from "../session/session";
import type { WorkspaceStore } from "../session/workspace_store";
import * as A from "./annotate_actions";
import type { KeyAction } from "./shortcuts";
import { shortcutFor } from "./shortcuts";
import type { Panels, SetPanels } from "./use_panels";
import { closePanel, showPanel, togglePanel } from "./use_panels";
import type { WorkspaceActions } from "./use_workspace_actions";

/** What the keys act on; read afresh at every key press. */
export interface KeyInputs {
  actions: WorkspaceActions;
  panels: Panels;
  setPanels: SetPanels;
  snapshotMode: boolean;
  setSnapshotMode: (on: boolean) => void;
  setZoom: (zoom: Zoom) => void;
  search: { step: (direction: 1 | -1) => void };
  stamps: { panelOpen: boolean; closePanel: () => void };
  edit: { selectedObject: boolean; hideSelected: () => void };
}

/** Whether the key goes to a field that takes typing; a check box or a button takes none, so Ctrl+S still saves. */
function isField(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target instanceof HTMLInputElement && (target.type === "checkbox" || target.type === "button")) return false;
  if (target.closest("input, textarea, select")) return true;
  return target instanceof HTMLElement && target.isContentEditable;
}

function runKey(store: WorkspaceStore, action: KeyAction, keys: KeyInputs) {
  const { actions, setPanels } = keys;
  const s = store.session;
  switch (action.kind) {
    case "toggleShortcuts":
      return setPanels((p) => togglePanel(p, "shortcuts"));
    case "openSearch":
      return setPanels((p) => showPanel(p, "search"));
    case "stepHit":
      return keys.search.step(action.step);
    case "copySelected":
      return store.updateSession(S.copySelected);
    case "paste":
      return store.updateSession(S.pasteClipboard);
    case "undo":
      return actions.undo();
    case "redo":
      return actions.redo();
    case "save":
      // A field being typed in gives its text to the session as it is left: the save then holds it.
      if (document.activeElement instanceof HTMLElement && isField(document.activeElement)) document.activeElement.blur();
      return void actions.save();
    case "print":
      return actions.print();
    case "selectPageText":
      return actions.selectPageText();
    case "selectAllPages":
      return store.updateSession((x) => ({ ...x, selection: x.plan.map((_, i) => i) }));
    case "removeCallout":
      return store.updateSession((x) => removeCallout(x, s.selectedCallout!));
    case "removeDrawing":
      return store.updateSession((x) => removeDrawing(x, s.selectedDrawing!));
    case "removeAnnotation":
      return store.updateSession((x) => S.removeAnnotation(x, s.selectedAnnotation!));
    case "hideObject":
      return keys.edit.hideSelected();
    case "removeStamp":
      return store.updateSession((x) => S.removeStamp(x, s.selectedStamp!));
    case "removeCover":
      return store.updateSession((x) => S.removeMarkup(x, s.selectedMarkup!));
    case "deleteCurrentPage":
      return store.updateSession(S.deleteCurrentPage);
    case "deleteSelectedPages":
      return store.updateSession(S.deleteSelectedPages);
    case "snapshotOff":
      keys.setSnapshotMode(false);
      return store.setStatus(S.note("Снимок отменён"));
    case "closeProperties":
      return setPanels((p) => closePanel(p, "properties"));
    case "closeShortcuts":
      return setPanels((p) => closePanel(p, "shortcuts"));
    case "clearTextDraft":
      return store.updateSession(A.cancelTextDraft);
    case "closeSignaturePanel":
      return keys.stamps.closePanel();
    case "clearTool":
      // the tool's settings bar goes with any placed item still selected under it
      return store.updateSession((x) => ({ ...S.clearPlacedSelections(x), tool: null, pendingSignature: null }));
    case "leaveToReader":
      return actions.switchMode("reader");
    case "page": {
      const last = s.plan.length - 1;
      const to =
        action.to === "next" ? s.current + 1 : action.to === "previous" ? s.current - 1 : action.to === "first" ? 0 : last;
      return actions.setCurrent(Math.min(last, Math.max(0, to)));
    }
    case "zoomStep":
      return actions.zoomStep(action.step);
    case "fitPage":
      return keys.setZoom("fit-page");
    case "rotateCurrent":
      return store.updateSession((x) => S.rotateCurrentPage(x, action.degrees, S.turnSizesOf(x, store.state.documents, store.state.signatures)));
    case "rotateSelected":
      return store.updateSession((x) => S.rotateSelectedPages(x, action.degrees, S.turnSizesOf(x, store.state.documents, store.state.signatures)));
  }
}

export function useWorkspaceKeys(store: WorkspaceStore, active: boolean, inputs: KeyInputs) {
  const keys = useRef(inputs);
  keys.current = inputs;
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      const now = keys.current;
      const w = store.state;
      const s = w.session;
      const decision = shortcutFor(event, {
        inField: isField(event.target),
        inDocumentDialog: event.target instanceof Element && !!event.target.closest('[data-shortcuts="document"]'),
        busy: w.busy,
        empty: s.plan.length === 0 && w.passwordPrompt === null,
        mode: s.mode,
        searchOpen: now.panels.search,
        textSelected: hasTextSelection(),
        hasClipboard: s.clipboardItem !== null,
        selectedCallout: s.selectedCallout !== null,
        selectedDrawing: s.selectedDrawing !== null,
        selectedAnnotation: s.selectedAnnotation !== null,
        selectedObject: now.edit.selectedObject,
        selectedStamp: s.selectedStamp !== null,
        selectedCover: s.selectedMarkup !== null,
        snapshotMode: now.snapshotMode,
        propertiesOpen: now.panels.properties,
        shortcutsOpen: now.panels.shortcuts,
        textDraft: s.textDraft !== null,
        signaturePanelOpen: now.stamps.panelOpen,
        tool: s.tool !== null,
      });
      if (!decision) return;
      if (decision.prevent) event.preventDefault();
      if (decision.action) runKey(store, decision.action, now);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [active, store]);
}
