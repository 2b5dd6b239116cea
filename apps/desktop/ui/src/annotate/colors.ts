// Colours as [r, g, b] bytes: the text form, HSV and the CIELAB → sRGB conversion the generated fans use.

import type { Color } from "../engine/types";

const hex2 = (n: number) => Math.max(0, Math.min(255, Math.round(n))).toString(16).toUpperCase().padStart(2, "0");

export function вHex(color: readonly number[]): string {
  return `#${hex2(color[0] ?? 0)}${hex2(color[1] ?? 0)}${hex2(color[2] ?? 0)}`;
}

/** Six hexadecimal digits with or without "#", blanks around ignored, either case; null for anything else. */
export function изHex(text: string): Color | null {
  const match = /^#?([0-9a-f]{6})$/i.exec(text.trim());
  if (!match) return null;
  const n = parseInt(match[1]!, 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

export function sameColor(a: readonly number[], b: readonly number[]): boolean {
  return a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
}

export interface Hsv {
  h: number;
  s: number;
  v: number;
}

export function rgbToHsv([r, g, b]: readonly number[]): Hsv {
  const R = r! / 255;
  const G = g! / 255;
  const B = b! / 255;
  const max = Math.max(R, G, B);
  const min = Math.min(R, G, B);
  const d = max - min;
  let h = 0;
  if (d > 0) {
    if (max === R) h = 60 * (((G - B) / d) % 6);
    else if (max === G) h = 60 * ((B - R) / d + 2);
    else h = 60 * ((R - G) / d + 4);
    if (h < 0) h += 360;
  }
  return { h, s: max === 0 ? 0 : d / max, v: max };
}

export function hsvToRgb({ h, s, v }: Hsv): Color {
  const c = v * s;
  const x = c * (1 - Math.abs(((h / 60) % 2) - 1));
  const m = v - c;
  const sector = Math.floor((((h % 360) + 360) % 360) / 60);
  const table: Array<[number, number, number]> = [
    [c, x, 0],
    [x, c, 0],
    [0, c, x],
    [0, x, c],
    [x, 0, c],
    [c, 0, x],
  ];
  const [r, g, b] = table[sector] ?? table[0]!;
  return [Math.round((r + m) * 255), Math.round((g + m) * 255), Math.round((b + m) * 255)];
}

/** Linear sRGB channels (not clamped) of the CIELAB colour (L, a, b) under the D65 white. */
export function labToSrgb(L: number, a: number, b: number): [number, number, number] {
  const fy = (L + 16) / 116;
  const fx = fy + a / 500;
  const fz = fy - b / 200;
  const inv = (t: number) => (t ** 3 > 0.008856 ? t ** 3 : (t - 16 / 116) / 7.787);
  const X = 0.95047 * inv(fx);
  const Y = 1 * inv(fy);
  const Z = 1.08883 * inv(fz);
  const lin = [
    3.2406 * X - 1.5372 * Y - 0.4986 * Z,
    -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
    0.0557 * X - 0.204 * Y + 1.057 * Z,
  ];
  const gamma = (c: number) => (c <= 0.0031308 ? 12.92 * c : 1.055 * Math.sign(c) * Math.abs(c) ** (1 / 2.4) - 0.055);
  return [gamma(lin[0]!), gamma(lin[1]!), gamma(lin[2]!)];
}

/** sRGB channels 0..1 (clamped) as the text form. */
export function channelsHex(rgb: readonly number[]): string {
  return вHex(rgb.map((c) => Math.max(0, Math.min(1, c)) * 255));
}
