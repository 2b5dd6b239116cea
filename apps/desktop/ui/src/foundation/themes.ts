// Colour themes and interface sizes: attributes on the root element that the stylesheet reads.

import type { Density, Theme } from "./storage";

// Labels are dictionary keys, shown translated.
export const THEMES: ReadonlyArray<{ code: Theme; label: string }> = [
  { code: "dark", label: "Тёмная" },
  { code: "grey", label: "Серая" },
  { code: "light", label: "Светлая" },
  { code: "system", label: "Как в системе" },
];

export const DENSITIES: ReadonlyArray<{ code: Density; label: string }> = [
  { code: "small", label: "Маленький" },
  { code: "medium", label: "Средний" },
];

interface AttributeTarget {
  setAttribute(name: string, value: string): void;
  removeAttribute(name: string): void;
}

function rootElement(): AttributeTarget | null {
  return (globalThis as { document?: { documentElement: AttributeTarget } }).document?.documentElement ?? null;
}

export function applyTheme(theme: Theme, root: AttributeTarget | null = rootElement()): void {
  if (!root) return;
  if (theme === "system") root.removeAttribute("data-theme");
  else root.setAttribute("data-theme", theme);
}

export function applyDensity(density: Density, root: AttributeTarget | null = rootElement()): void {
  if (!root) return;
  if (density === "medium") root.removeAttribute("data-density");
  else root.setAttribute("data-density", density);
}
