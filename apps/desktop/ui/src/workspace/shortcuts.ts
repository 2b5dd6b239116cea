// The workspace's keyboard: which action a key press asks for, tested in a fixed order. Letters match by their
// physical key or by the typed character, so the shortcuts hold on any keyboard layout.

import { буква, знак } from "../foundation/keys";
import type { Mode } from "../session/session";

export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

export interface KeyContext {
  /** The press happened in a text field, a text area, a selection list or an editable element. */
  inField: boolean;
  /** …inside a dialog marked `data-shortcuts` "document". */
  inDocumentDialog: boolean;
  /** An operation runs: nothing that changes or writes the document may start. */
  busy: boolean;
  empty: boolean;
  mode: Mode;
  searchOpen: boolean;
  /** The window holds a non-blank text selection. */
  textSelected: boolean;
  hasClipboard: boolean;
  selectedCallout: boolean;
  selectedDrawing: boolean;
  selectedAnnotation: boolean;
  selectedObject: boolean;
  selectedStamp: boolean;
  selectedCover: boolean;
  snapshotMode: boolean;
  propertiesOpen: boolean;
  shortcutsOpen: boolean;
  textDraft: boolean;
  signaturePanelOpen: boolean;
  tool: boolean;
}

export type KeyAction =
  | { kind: "toggleShortcuts" }
  | { kind: "openSearch" }
  | { kind: "stepHit"; step: 1 | -1 }
  | { kind: "copySelected" }
  | { kind: "paste" }
  | { kind: "undo" }
  | { kind: "redo" }
  | { kind: "save" }
  | { kind: "print" }
  | { kind: "selectPageText" }
  | { kind: "selectAllPages" }
  | { kind: "removeCallout" }
  | { kind: "removeDrawing" }
  | { kind: "removeAnnotation" }
  | { kind: "hideObject" }
  | { kind: "removeStamp" }
  | { kind: "removeCover" }
  | { kind: "deleteCurrentPage" }
  | { kind: "deleteSelectedPages" }
  | { kind: "snapshotOff" }
  | { kind: "closeProperties" }
  | { kind: "closeShortcuts" }
  | { kind: "clearTextDraft" }
  | { kind: "closeSignaturePanel" }
  | { kind: "clearTool" }
  | { kind: "leaveToReader" }
  | { kind: "page"; to: "next" | "previous" | "first" | "last" }
  | { kind: "zoomStep"; step: 1 | -1 }
  | { kind: "fitPage" }
  | { kind: "rotateCurrent"; degrees: 90 | -90 }
  | { kind: "rotateSelected"; degrees: 90 | -90 };

export interface KeyDecision {
  /** Null: the key acts but does nothing now (the busy state holds it back). */
  action: KeyAction | null;
  /** The web view's own handling of the key is suppressed. */
  prevent: boolean;
}

/** Actions that change, write or print the document; they wait while the workspace is busy. */
const WRITING: ReadonlySet<KeyAction["kind"]> = new Set([
  "paste",
  "undo",
  "redo",
  "save",
  "print",
  "removeCallout",
  "removeDrawing",
  "removeAnnotation",
  "hideObject",
  "removeStamp",
  "removeCover",
  "deleteCurrentPage",
  "deleteSelectedPages",
  "rotateCurrent",
  "rotateSelected",
]);

const act = (action: KeyAction, prevent = true): KeyDecision => ({ action, prevent });

/** The decision for a key press, or null when the key does not act (the web view handles it as usual). */
export function shortcutFor(press: KeyPress, context: KeyContext): KeyDecision | null {
  const decision = decide(press, context);
  if (decision && decision.action && context.busy && WRITING.has(decision.action.kind)) {
    return { action: null, prevent: decision.prevent };
  }
  return decision;
}

function decide(press: KeyPress, c: KeyContext): KeyDecision | null {
  const mod = press.ctrlKey || press.metaKey;

  if (press.key === "F1") return act({ kind: "toggleShortcuts" });
  if (press.key === "F3" || (mod && буква(press, "g"))) {
    return act(c.searchOpen ? { kind: "stepHit", step: press.shiftKey ? -1 : 1 } : { kind: "openSearch" });
  }
  if (c.inField) {
    if (mod && буква(press, "z") && c.inDocumentDialog) return act(press.shiftKey ? { kind: "redo" } : { kind: "undo" });
    // Saving is wanted from anywhere; the field's own keys stay its own.
    if (mod && !press.altKey && буква(press, "s")) return act({ kind: "save" });
    return null;
  }

  if (mod && !press.altKey) {
    if (буква(press, "c")) {
      if (c.textSelected) return null;
      return c.selectedCover || c.selectedStamp ? act({ kind: "copySelected" }) : null;
    }
    if (буква(press, "v")) return c.hasClipboard ? act({ kind: "paste" }) : null;
    if (буква(press, "z")) return act(press.shiftKey ? { kind: "redo" } : { kind: "undo" });
    if (буква(press, "s")) return act({ kind: "save" });
    if (буква(press, "p")) return act({ kind: "print" });
    if (буква(press, "f")) return act({ kind: "openSearch" });
    if (буква(press, "a")) return act(c.mode === "reader" ? { kind: "selectPageText" } : { kind: "selectAllPages" });
  }

  if (press.key === "Delete" || press.key === "Backspace") {
    if (c.selectedCallout) return act({ kind: "removeCallout" });
    if (c.selectedDrawing) return act({ kind: "removeDrawing" });
    if (c.selectedAnnotation) return act({ kind: "removeAnnotation" });
    if (c.mode === "edit" && c.selectedObject) return act({ kind: "hideObject" });
    if (c.selectedStamp) return act({ kind: "removeStamp" });
    if (c.selectedCover) return act({ kind: "removeCover" });
    if (c.empty) return { action: null, prevent: true };
    return act(c.mode === "composer" ? { kind: "deleteSelectedPages" } : { kind: "deleteCurrentPage" });
  }

  if (press.key === "Escape") {
    if (c.snapshotMode) return act({ kind: "snapshotOff" }, false);
    if (c.propertiesOpen) return act({ kind: "closeProperties" }, false);
    if (c.shortcutsOpen) return act({ kind: "closeShortcuts" }, false);
    if (c.textDraft) return act({ kind: "clearTextDraft" }, false);
    if (c.signaturePanelOpen) return act({ kind: "closeSignaturePanel" }, false);
    if (c.tool) return act({ kind: "clearTool" }, false);
    return act({ kind: "leaveToReader" }, false);
  }

  if (c.empty || press.altKey) return null;
  const left = знак(press, "BracketLeft", "[");
  const right = знак(press, "BracketRight", "]");
  if (c.mode === "composer") {
    if (mod) return null;
    if (left) return act({ kind: "rotateSelected", degrees: -90 }, false);
    if (right) return act({ kind: "rotateSelected", degrees: 90 }, false);
    return null;
  }
  switch (press.key) {
    case "ArrowRight":
    case "ArrowDown":
    case "PageDown":
      return mod ? null : act({ kind: "page", to: "next" });
    case "ArrowLeft":
    case "ArrowUp":
    case "PageUp":
      return mod ? null : act({ kind: "page", to: "previous" });
    case "Home":
      return mod ? null : act({ kind: "page", to: "first" });
    case "End":
      return mod ? null : act({ kind: "page", to: "last" });
  }
  if (press.key === "+" || press.key === "=" || press.code === "NumpadAdd") return act({ kind: "zoomStep", step: 1 });
  if (press.key === "-" || press.code === "NumpadSubtract") return act({ kind: "zoomStep", step: -1 });
  if (press.key === "0" || press.code === "Numpad0") return act({ kind: "fitPage" });
  if (mod) return null;
  if (left) return act({ kind: "rotateCurrent", degrees: -90 }, false);
  if (right) return act({ kind: "rotateCurrent", degrees: 90 }, false);
  return null;
}
