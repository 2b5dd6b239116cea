// Zoom: "fit-page", "fit-width" or CSS pixels per point, stepped along a fixed list.

export type Zoom = "fit-page" | "fit-width" | number;

export const ZOOM_STEPS = [0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4, 6, 8, 12, 16, 24, 32, 50] as const;

/** One step larger (+1) or smaller (−1), from the number or, in a fit mode, from the scale last shown. */
export function zoomStep(zoom: Zoom, shownScale: number, direction: 1 | -1): number {
  const from = typeof zoom === "number" ? zoom : shownScale;
  let index = ZOOM_STEPS.findIndex((step) => step >= from - 0.001);
  if (index < 0) index = ZOOM_STEPS.length - 1;
  const target = Math.min(ZOOM_STEPS.length - 1, Math.max(0, index + direction));
  return ZOOM_STEPS[target]!;
}

/** The zoom button toggles the fit modes; a numeric zoom goes back to fitting the page. */
export function toggleFit(zoom: Zoom): Zoom {
  return zoom === "fit-page" ? "fit-width" : "fit-page";
}
