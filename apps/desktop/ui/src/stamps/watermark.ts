// The watermark: its settings, the dialog's fields read as numbers, and its stamps, one centred on every
// page of the plan. A watermark stamp carries its settings, so the watermark that is set is read from the
// stamps themselves and undo and redo bring it back or take it away with them.

import type { Color } from "../engine/types";
import type { PlannedPage } from "../session/plan";
import type { Stamp } from "../session/records";
import type { Documents } from "../session/session";
import { shownSize } from "../session/session";
import type { Picture } from "./stamp_geometry";
import { aspectOf, normalizeAngle } from "./stamp_geometry";

export interface WatermarkSettings {
  text: string;
  /** Fraction of the page width, 0.1..1. */
  width: number;
  angle: number;
  /** 0.03..1. */
  opacity: number;
  color: Color;
}

export const DEFAULT_WATERMARK: WatermarkSettings = {
  text: "Копия",
  width: 0.7,
  angle: 30,
  opacity: 0.18,
  color: [40, 40, 40],
};

export const READY_TEXTS = ["Копия", "Образец", "Не для тиража", "Согласовано"] as const;

export type WatermarkStamp = Stamp & { watermark: WatermarkSettings };

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const numberOf = (text: string) => {
  const n = Number(text.trim().replace(",", "."));
  return Number.isFinite(n) ? n : 0;
};

/** The dialog's percent and degree fields as settings; empty or 0 gives the defaults for width and density. */
export function settingsFromFields(fields: {
  text: string;
  width: string;
  angle: string;
  density: string;
  color?: Color;
}): WatermarkSettings {
  const width = numberOf(fields.width) || 70;
  const density = numberOf(fields.density) || 18;
  return {
    text: fields.text,
    width: clamp(width / 100, 0.1, 1),
    angle: clamp(numberOf(fields.angle), -90, 90),
    opacity: clamp(density / 100, 0.03, 1),
    color: fields.color ?? DEFAULT_WATERMARK.color,
  };
}

export const isWatermark = (stamp: Stamp): stamp is WatermarkStamp => "watermark" in stamp && !!stamp.watermark;

/** The watermark that is set: the settings and picture id of its stamps, or null. */
export function currentWatermark(stamps: readonly Stamp[]): { settings: WatermarkSettings; signature: number } | null {
  const found = stamps.find(isWatermark);
  return found ? { settings: found.watermark, signature: found.signature } : null;
}

/** The watermark stamp of one plan position, centred on the page as shown. */
export function watermarkStamp(
  position: number,
  page: PlannedPage,
  documents: Documents,
  picture: Picture,
  signature: number,
  settings: WatermarkSettings,
): WatermarkStamp | null {
  const size = shownSize(page, documents);
  if (!size.known) return null;
  const height = settings.width * aspectOf(picture) * (size.width / size.height);
  return {
    signature,
    page: position,
    x: (1 - settings.width) / 2,
    y: (1 - height) / 2,
    width: settings.width,
    rotationDeg: normalizeAngle(settings.angle),
    opacity: settings.opacity,
    watermark: settings,
  };
}

/** The stamps with every watermark stamp dropped and one laid on each plan page with known information. */
export function laidWatermark(
  stamps: readonly Stamp[],
  plan: readonly PlannedPage[],
  documents: Documents,
  picture: Picture,
  signature: number,
  settings: WatermarkSettings,
): Stamp[] {
  const kept = stamps.filter((s) => !isWatermark(s));
  plan.forEach((page, position) => {
    const stamp = watermarkStamp(position, page, documents, picture, signature, settings);
    if (stamp) kept.push(stamp);
  });
  return kept;
}

/**
 * The stamps with the set watermark added to the plan pages that lack it (pages appended or duplicated after
 * it was laid); the same list when every page has it.
 */
export function coveredByWatermark(
  stamps: readonly Stamp[],
  plan: readonly PlannedPage[],
  documents: Documents,
  picture: (id: number) => Picture | undefined,
): readonly Stamp[] {
  const set = currentWatermark(stamps);
  if (!set) return stamps;
  const image = picture(set.signature);
  if (!image) return stamps;
  const marked = new Set(stamps.filter(isWatermark).map((s) => s.page));
  const added: Stamp[] = [];
  plan.forEach((page, position) => {
    if (marked.has(position)) return;
    const stamp = watermarkStamp(position, page, documents, image, set.signature, set.settings);
    if (stamp) added.push(stamp);
  });
  return added.length === 0 ? stamps : [...stamps, ...added];
}
