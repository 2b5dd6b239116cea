// A picture's type read from its first bytes, so that a file is decoded and named as what it is and not as
// its name or an assumed PNG says.

export interface PictureType {
  mime: string;
  extension: string;
}

const SIGNS: ReadonlyArray<{ bytes: readonly number[]; at?: number; type: PictureType }> = [
  { bytes: [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], type: { mime: "image/png", extension: ".png" } },
  { bytes: [0xff, 0xd8, 0xff], type: { mime: "image/jpeg", extension: ".jpg" } },
  { bytes: [0x47, 0x49, 0x46, 0x38], type: { mime: "image/gif", extension: ".gif" } },
  { bytes: [0x42, 0x4d], type: { mime: "image/bmp", extension: ".bmp" } },
  { bytes: [0x57, 0x45, 0x42, 0x50], at: 8, type: { mime: "image/webp", extension: ".webp" } },
];

/** The type the bytes start with, or null for none known. */
export function sniffPictureType(bytes: Uint8Array): PictureType | null {
  for (const sign of SIGNS) {
    const at = sign.at ?? 0;
    if (bytes.length >= at + sign.bytes.length && sign.bytes.every((b, i) => bytes[at + i] === b)) return sign.type;
  }
  return null;
}

/** The file's name with the extension of its real type (the name unchanged when the type is unknown). */
export function nameForType(name: string, bytes: Uint8Array): string {
  const type = sniffPictureType(bytes);
  if (!type) return name;
  const dot = name.lastIndexOf(".");
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const ext = dot > 0 ? name.slice(dot).toLowerCase() : "";
  const same = ext === type.extension || (type.extension === ".jpg" && ext === ".jpeg");
  return same ? name : `${stem}${type.extension}`;
}
