// The workspace's layout settings kept in local storage: theme and density (applied to the page), the side
// column's view, visibility and width, and the page layout.

import { useCallback, useEffect, useState } from "preact/hooks";
import type { Density, PageLayout, SidebarMode, Theme } from "../foundation/storage";
import {
  SIDEBAR_WIDTH,
  readDensity,
  readPageLayout,
  readSidebarMode,
  readSidebarShown,
  readSidebarWidth,
  readTheme,
  writeDensity,
  writePageLayout,
  writeSidebarMode,
  writeSidebarShown,
  writeSidebarWidth,
  writeTheme,
} from "../foundation/storage";
import { applyDensity, applyTheme } from "../foundation/themes";

export interface SidebarPrefs {
  mode: SidebarMode;
  shown: boolean;
  layout: PageLayout;
}

export function clampSidebarWidth(width: number): number {
  if (!Number.isFinite(width)) return SIDEBAR_WIDTH.initial;
  return Math.min(SIDEBAR_WIDTH.max, Math.max(SIDEBAR_WIDTH.min, width));
}

export function useLayoutPrefs() {
  const [theme, setTheme] = useState<Theme>(readTheme);
  const [density, setDensity] = useState<Density>(readDensity);
  const [sidebar, setSidebarState] = useState<SidebarPrefs>(() => ({
    mode: readSidebarMode(),
    shown: readSidebarShown(),
    layout: readPageLayout(),
  }));
  const [sidebarWidth, setSidebarWidthState] = useState<number>(readSidebarWidth);

  useEffect(() => {
    applyTheme(theme);
    writeTheme(theme);
  }, [theme]);
  useEffect(() => {
    applyDensity(density);
    writeDensity(density);
  }, [density]);

  // The three are written together whenever one of them changes.
  const setSidebar = useCallback((change: Partial<SidebarPrefs>) => {
    setSidebarState((old) => {
      const next = { ...old, ...change };
      writeSidebarMode(next.mode);
      writeSidebarShown(next.shown);
      writePageLayout(next.layout);
      return next;
    });
  }, []);

  /** During a drag the width follows; `store` writes it (the drag's end). */
  const setSidebarWidth = useCallback((width: number, store: boolean) => {
    const clamped = clampSidebarWidth(width);
    setSidebarWidthState(clamped);
    if (store) writeSidebarWidth(clamped);
  }, []);

  return { theme, setTheme, density, setDensity, sidebar, setSidebar, sidebarWidth, setSidebarWidth };
}

export type LayoutPrefs = ReturnType<typeof useLayoutPrefs>;
