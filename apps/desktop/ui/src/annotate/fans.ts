// The colour fans of the picker: RAL Classic and Pantone from fixed data, RAL Design generated from CIELAB,
// NCS as fixed entries followed by generated ones. Generated lists are built on first use and kept.

import ncsColor from "ncs-color";
import { channelsHex, labToSrgb } from "./colors";
import { NCS_FIXED_TAILS, NCS_NAMED, PANTONE_PAIRS, RAL_CLASSIC_PAIRS } from "./fan_data";

/** [name, text form]. */
export type FanEntry = readonly [string, string];

export interface Fan {
  id: "ral" | "rald" | "ncs" | "pantone";
  name: string;
  list: () => readonly FanEntry[];
}

function once(build: () => FanEntry[]): () => readonly FanEntry[] {
  let made: FanEntry[] | null = null;
  return () => (made ??= build());
}

/** The first entry of each name. */
function firstOfEach(entries: FanEntry[]): FanEntry[] {
  const seen = new Set<string>();
  return entries.filter(([name]) => (seen.has(name) ? false : (seen.add(name), true)));
}

const pad = (n: number, width: number) => String(Math.round(n)).padStart(width, "0");
const rad = (deg: number) => (deg * Math.PI) / 180;

function ralClassic(): FanEntry[] {
  return RAL_CLASSIC_PAIRS.split(" ").map((pair) => {
    const [code, hex] = pair.split(":");
    return [`RAL ${code}`, `#${hex}`] as const;
  });
}

function pantone(): FanEntry[] {
  return PANTONE_PAIRS.split("|").map((pair) => {
    const [name, hex] = pair.split("=");
    return [`Pantone ${name} C`, `#${hex}`] as const;
  });
}

export function ralDesign(): FanEntry[] {
  const out: FanEntry[] = [];
  for (let h = 0; h <= 350; h += 10) {
    for (let L = 15; L <= 95; L += 5) {
      for (let C = 5; C <= 90; C += 5) {
        const rgb = labToSrgb(L, C * Math.cos(rad(h)), C * Math.sin(rad(h)));
        if (!rgb.every((c) => c > -0.004 && c < 1.004)) continue;
        out.push([`RAL ${pad(h, 3)} ${pad(L, 2)} ${pad(C, 2)}`, channelsHex(rgb)]);
      }
    }
  }
  return firstOfEach(out);
}

function ncsFixedNames(): string[] {
  const greys = ["0300", "0500"];
  for (let d = 10; d <= 90; d += 5) greys.push(`${pad(d, 2)}00`);
  return [...greys.map((g) => `NCS S ${g}-N`), ...NCS_FIXED_TAILS.split(" ").map((tail) => `NCS S ${tail}`)];
}

function ncsFixed(): FanEntry[] {
  return ncsFixedNames().map((name) => {
    const named = NCS_NAMED[name];
    const converted = ncsColor.hex(name);
    return [name, named ?? (converted ? converted.toUpperCase() : "#000000")] as const;
  });
}

const LETTERS = ["Y", "R", "B", "G"] as const;
// position, hue angle, lightness, chroma
const ANCHORS: ReadonlyArray<readonly [number, number, number, number]> = [
  [0, 96, 87, 93],
  [100, 28, 48, 82],
  [200, -94, 40, 58],
  [300, -204, 52, 68],
  [400, -264, 87, 93],
];
const BLACKNESS = [5, 10, 15, 20, 30, 40, 50, 60, 70, 80];
const CHROMATICNESS = [5, 10, 20, 30, 40, 50, 60, 70, 80];

function ringAt(position: number): { hue: number; lightness: number; chroma: number } {
  const i = Math.min(3, Math.floor(position / 100));
  const a = ANCHORS[i]!;
  const b = ANCHORS[i + 1]!;
  const t = (position - a[0]) / (b[0] - a[0]);
  const mix = (k: 1 | 2 | 3) => a[k] + (b[k] - a[k]) * t;
  return { hue: mix(1), lightness: mix(2), chroma: mix(3) };
}

function labHex(L: number, C: number, hueDeg: number): string {
  return channelsHex(labToSrgb(L, C * Math.cos(rad(hueDeg)), C * Math.sin(rad(hueDeg))));
}

export function ncsGenerated(): FanEntry[] {
  const out: FanEntry[] = [];
  for (let d = 3; d <= 90; d += d < 10 ? 2 : 5) out.push([`NCS S ${pad(d, 2)}00-N`, labHex(97 - 0.95 * d, 0, 0)]);
  for (let q = 0; q < 4; q++) {
    for (let g = 0; g < 10; g++) {
      const code = g === 0 ? LETTERS[q]! : `${LETTERS[q]}${10 * g}${LETTERS[(q + 1) % 4]}`;
      const ring = ringAt(100 * q + 10 * g);
      for (const s of BLACKNESS) {
        for (const c of CHROMATICNESS) {
          if (s + c > 100) continue;
          const w = 100 - s - c;
          const lightness = (ring.lightness * c + 97 * w + 6 * s) / 100;
          out.push([`NCS S ${pad(s, 2)}${pad(c, 2)}-${code}`, labHex(lightness, (ring.chroma * c) / 100, ring.hue)]);
        }
      }
    }
  }
  return out;
}

export const ВЕЕРА: readonly Fan[] = [
  { id: "ral", name: "RAL Classic", list: once(ralClassic) },
  { id: "rald", name: "RAL Design", list: once(ralDesign) },
  { id: "ncs", name: "NCS", list: once(() => firstOfEach([...ncsFixed(), ...ncsGenerated()])) },
  { id: "pantone", name: "Pantone", list: once(pantone) },
];

export const fanById = (id: string | null): Fan | undefined => ВЕЕРА.find((fan) => fan.id === id);

/** The name of a colour equal to an entry of RAL Classic, of Pantone or of the open fan, in fan order. */
export function colorName(hex: string, openFan: string | null): string | null {
  const wanted = hex.toUpperCase();
  for (const fan of ВЕЕРА) {
    if (fan.id !== "ral" && fan.id !== "pantone" && fan.id !== openFan) continue;
    const hit = fan.list().find(([, code]) => code.toUpperCase() === wanted);
    if (hit) return hit[0];
  }
  return null;
}

export const FAN_LIMIT = 400;

/** Entries whose name contains the search (case-insensitive): the first 400 and how many matched. */
export function searchFan(list: readonly FanEntry[], search: string): { shown: readonly FanEntry[]; matched: number } {
  const needle = search.trim().toLowerCase();
  const hits = needle === "" ? list : list.filter(([name]) => name.toLowerCase().includes(needle));
  return { shown: hits.slice(0, FAN_LIMIT), matched: hits.length };
}
