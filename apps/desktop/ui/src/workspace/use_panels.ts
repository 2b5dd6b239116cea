// Which of the tab's panels and dialogs are open. Search and comments share one place: showing either closes
// the other.

import { useState } from "preact/hooks";

export interface Panels {
  search: boolean;
  comments: boolean;
  form: boolean;
  shortcuts: boolean;
  settings: boolean;
  properties: boolean;
}

export type PanelName = keyof Panels;

export const CLOSED: Panels = { search: false, comments: false, form: false, shortcuts: false, settings: false, properties: false };

const SHARING: Partial<Record<PanelName, PanelName>> = { search: "comments", comments: "search" };

function set(panels: Panels, name: PanelName, open: boolean): Panels {
  const other = SHARING[name];
  return other ? { ...panels, [name]: open, [other]: false } : { ...panels, [name]: open };
}

export const showPanel = (panels: Panels, name: PanelName): Panels => set(panels, name, true);
export const togglePanel = (panels: Panels, name: PanelName): Panels => set(panels, name, !panels[name]);
export const closePanel = (panels: Panels, name: PanelName): Panels => ({ ...panels, [name]: false });

export type SetPanels = (change: (panels: Panels) => Panels) => void;

export function usePanels() {
  const [panels, setPanels] = useState<Panels>(CLOSED);
  /** A handler that closes one panel, for its close button. */
  const closer = (name: PanelName) => () => setPanels((p) => closePanel(p, name));
  return { panels, setPanels: setPanels as SetPanels, closer };
}
