// Pages of a saved PDF drawn by poppler (pdftoppm) and mupdf (mutool draw) as PPM pictures, and where
// pixels of a colour lie on them.

import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import { tool } from "./harness";

export interface Picture {
  width: number;
  height: number;
  rgb: Uint8Array;
}

function readPpm(bytes: Buffer): Picture {
  // "P6 <w> <h> <max>" then one blank, then the pixels.
  const header = bytes.subarray(0, 64).toString("latin1");
  const m = /^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(header);
  if (!m) throw new Error("not a PPM picture");
  const width = Number(m[1]);
  const height = Number(m[2]);
  return { width, height, rgb: new Uint8Array(bytes.subarray(m[0].length, m[0].length + width * height * 3)) };
}

/** Page 1 of `pdf` at 72 dpi (one pixel a point) by the named renderer. */
export function renderPage(pdf: string, by: "pdftoppm" | "mutool"): Picture {
  const dir = mkdtempSync(join(tmpdir(), "quorvan-render-"));
  try {
    const out = join(dir, "page.ppm");
    if (by === "pdftoppm") tool("pdftoppm", ["-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf, join(dir, "page")]);
    else tool("mutool", ["draw", "-q", "-r", "72", "-o", out, pdf, "1"]);
    return readPpm(readFileSync(out));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The box (px from the top left) of the pixels for which `match` holds, or null when there are none. */
export function pixelsWhere(p: Picture, match: (r: number, g: number, b: number) => boolean) {
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  let count = 0;
  for (let y = 0; y < p.height; y++) {
    for (let x = 0; x < p.width; x++) {
      const i = (y * p.width + x) * 3;
      if (!match(p.rgb[i]!, p.rgb[i + 1]!, p.rgb[i + 2]!)) continue;
      count++;
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
  }
  return count === 0 ? null : { left, top, right, bottom, count };
}

const CRC = new Int32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c;
});
function crc32(bytes: Buffer): number {
  let c = -1;
  for (const b of bytes) c = CRC[(c ^ b) & 0xff]! ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}
function chunk(type: string, data: Buffer): Buffer {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** A PNG of `width` × `height` whose pixel colours `colour(x, y)` gives (RGB). */
export function pngOf(width: number, height: number, colour: (x: number, y: number) => [number, number, number]): Buffer {
  const rows = Buffer.alloc(height * (1 + width * 3));
  for (let y = 0; y < height; y++) {
    const at = y * (1 + width * 3);
    for (let x = 0; x < width; x++) rows.set(colour(x, y), at + 1 + x * 3);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}
