// Records the back end answers with, in the page's shapes (JSON keys as the commands write them).

export interface PageInfo {
  index: number;
  widthPt: number;
  heightPt: number;
  rotationDeg: number;
}

export interface DocumentInfo {
  label: string;
  byteLen: number;
  pageCount: number;
  pages: PageInfo[];
  /** Set for a file under a security handler, though it opened without a password (an owner password alone). */
  encrypted?: boolean;
}

export interface OpenedDocument {
  docId: number;
  info: DocumentInfo;
}

export interface PathInput {
  kind: "path";
  path: string;
}

export type DocumentInput = PathInput;

export interface OpenOptions {
  password?: string | null;
}

/** Where a plan's output goes. Only paths are written by the native engine. */
export type PlanOutput = PathInput | { kind: string; [key: string]: unknown };

export type RegionRequest = { kind: "region"; fullWidth: number; x: number; y: number; width: number; height: number };

export type RenderRequest = { kind: "width"; width: number } | RegionRequest;

export interface Bitmap {
  width: number;
  height: number;
  rgba: Uint8Array;
}

/** A render answered as a PNG: its size from the header, and the file's bytes. */
export interface PngPicture {
  width: number;
  height: number;
  png: Uint8Array;
}

export interface TextRun {
  x: number;
  y: number;
  width: number;
  height: number;
  text: string;
}

export type LinkTarget = { kind: "page"; page: number } | { kind: "uri"; uri: string };

export interface PageLink {
  x: number;
  y: number;
  width: number;
  height: number;
  target: LinkTarget;
}

export interface SearchOptions {
  matchCase: boolean;
  wholeWord: boolean;
}

export interface SearchHit {
  page: number;
  [key: string]: unknown;
}

export interface ObjectInfo {
  index: number;
  kind: string;
  x: number;
  y: number;
  width: number;
  height: number;
  text?: string;
  fontSize?: number;
  font?: string;
  [key: string]: unknown;
}

/** A live edit of one page object; its variants are the back end's. */
export type LiveOp = Record<string, unknown>;

export interface OutlineEntry {
  title: string;
  page?: number;
  depth: number;
}

export interface DocumentMeta {
  title: string;
  author: string;
  subject: string;
  keywords: string;
  creator: string;
  producer: string;
  created: string;
  modified: string;
  version: string;
}

export interface SignatureInfo {
  reason: string | null;
  signedAt: string | null;
}

/** A note or callout the file holds, with its done mark (a Completed review reply). */
export interface DocumentComment {
  page: number;
  /** In the page's annotations. */
  index: number;
  kind: "note" | "callout";
  contents: string;
  author?: string;
  color: Color;
  done: boolean;
  /** Milliseconds since 1970. */
  doneAt?: number;
  /** The annotation's own name, when it has one. */
  nm?: string;
}

export interface FormField {
  name: string;
  [key: string]: unknown;
}

export interface FontEntry {
  name: string;
  path: string;
  style?: string | null;
  cyrillic: boolean;
}

export interface DocumentFont {
  name: string;
  embedded: boolean;
}

/** A font ready for add_text and retype_text. */
export interface FontInput {
  name: string;
  bytes: Uint8Array;
}

export interface ImageInput {
  width: number;
  height: number;
  rgba: Uint8Array;
}

export type Color = [number, number, number];

/** The edit plan is built by the workspace and sent as it is; the client only looks at its pages. */
export interface EditPlan {
  pages: unknown[];
  [key: string]: unknown;
}

export interface PlanResult {
  path: string;
  byteLen: number;
  pageCount: number;
  /**
   * Which way the engine wrote the file ("kept-pages", "merged", "kept-pages-update", "signed-update", "update",
   * "overlay-update", "source-copy", "imported").
   */
  road?: string;
  /** What the engine's passes over the written file could not do; the file is saved without them. */
  warnings?: string[];
}

export interface SignatureImage {
  id: number;
  width: number;
  height: number;
  inkCoverage: number;
  rgba: Uint8Array;
}

export interface SavedSignatureItem {
  key: string;
  name: string;
  bytes: Uint8Array;
  addedAt: number;
}
