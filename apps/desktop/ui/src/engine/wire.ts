// How the page reaches the back end's commands. This module is the whole contract; the shell answers to it.
//
// Request
//   POST ipc/<command>, relative to the page's own origin (quorvan://app/ipc/<command> in the window),
//   header "Content-Type: application/json", body the JSON object of arguments ("{}" for none); in the
//   window also "X-Quorvan-Token": the shell's `commandToken`, without which the shell refuses the request.
//
// Answer: the shell sets BOTH the status and the header "X-Quorvan-Answer"; the page reads the header and
// falls back to the status when the header is missing.
//   200, X-Quorvan-Answer: ok       body: the command's JSON answer ("null" for none; an empty body counts
//                                   as null), Content-Type: application/json
//   200, X-Quorvan-Answer: raw      body: raw bytes (render_page, render_region: the RenderedBitmap; a
//                                   render_region asked with "png": true, a PNG file instead),
//                                   Content-Type: application/octet-stream
//   400, X-Quorvan-Answer: error    body: the CommandError JSON {"code": …, "message": …}
//   422, X-Quorvan-Answer: refusal  body: plain text (unreadable arguments, unknown command),
//                                   Content-Type: text/plain; charset=utf-8
// Without the header, a 200 with Content-Type application/octet-stream counts as bytes and any other 200 as
// JSON. Any other status, a body that does not parse, or a failed request rejects with a text, which the
// engine client turns into the code "pdfium".
//
// The promise of `invoke` resolves with the JSON value or an ArrayBuffer, and rejects with exactly what the
// back end rejected with: the CommandError object, or the refusal text.
//
// Renders may take a faster road when the shell offers one (`renderInto`, see shell/services.ts); it answers
// and rejects the same way. Without one, a page served over http fetches renders in a worker
// (engine/worker_fetch.ts): the same requests and answers, their bodies loaded off the main thread.

import type { QuorvanShell } from "../shell/services";
import { currentShell } from "../shell/services";
import type { FetchLike, WireAnswer } from "./worker_fetch";
import { renderWorkerFetch } from "./worker_fetch";

export const ANSWER_HEADER = "X-Quorvan-Answer";
export const TOKEN_HEADER = "X-Quorvan-Token";
export const STATUS_OK = 200;
export const STATUS_COMMAND_ERROR = 400;
export const STATUS_REFUSAL = 422;

/** `signal` withdraws a request the page no longer wants: a fetch is aborted, its answer never read. */
export type Invoke = (command: string, args?: Record<string, unknown>, signal?: AbortSignal) => Promise<unknown>;

export interface WireOptions {
  fetch?: FetchLike;
  /** The renders' fetch: by default the given `fetch`, else the worker's where there is one. */
  renderFetch?: FetchLike;
  shell?: () => QuorvanShell | null;
}

const RENDER_COMMANDS = new Set(["render_page", "render_region"]);

export function createInvoke(options: WireOptions = {}): Invoke {
  const shellOf = options.shell ?? currentShell;
  return async (command, args, signal) => {
    const body = args ?? {};
    const shell = shellOf();
    if (RENDER_COMMANDS.has(command) && shell?.renderInto) {
      return shell.renderInto(command as "render_page" | "render_region", body);
    }
    const plainFetch: FetchLike = options.fetch ?? ((url, init) => globalThis.fetch(url, init));
    const doFetch = RENDER_COMMANDS.has(command)
      ? (options.renderFetch ?? (options.fetch ? plainFetch : (renderWorkerFetch(plainFetch) ?? plainFetch)))
      : plainFetch;
    const headers: Record<string, string> = { "Content-Type": "application/json" };
    if (shell?.commandToken) headers[TOKEN_HEADER] = shell.commandToken;
    let response: WireAnswer;
    try {
      response = await doFetch(`ipc/${command}`, { method: "POST", headers, body: JSON.stringify(body), signal });
    } catch (error) {
      throw `IPC ${command}: ${error instanceof Error ? error.message : String(error)}`;
    }
    return readAnswer(command, response);
  };
}

async function readAnswer(command: string, response: WireAnswer): Promise<unknown> {
  const kind = answerKind(response);
  switch (kind) {
    case "bytes":
      return response.arrayBuffer();
    case "ok": {
      const text = await response.text();
      if (text.trim() === "") return null;
      try {
        return JSON.parse(text);
      } catch {
        throw `IPC ${command}: answer is not JSON: ${text.slice(0, 200)}`;
      }
    }
    case "error": {
      const text = await response.text();
      let parsed: unknown;
      try {
        parsed = JSON.parse(text);
      } catch {
        throw text;
      }
      throw parsed;
    }
    case "refusal":
      throw await response.text();
    default: {
      let text = "";
      try {
        text = await response.text();
      } catch {
        // the status alone says enough
      }
      throw `IPC ${command}: HTTP ${response.status}${text ? ` ${text.slice(0, 200)}` : ""}`;
    }
  }
}

function answerKind(response: WireAnswer): "ok" | "bytes" | "error" | "refusal" | "failure" {
  const header = response.headers.get(ANSWER_HEADER)?.trim().toLowerCase();
  if (header === "raw") return "bytes";
  if (header === "ok" || header === "error" || header === "refusal") return header;
  if (response.status === STATUS_OK) {
    const type = response.headers.get("Content-Type") ?? "";
    return type.toLowerCase().startsWith("application/octet-stream") ? "bytes" : "ok";
  }
  if (response.status === STATUS_COMMAND_ERROR) return "error";
  if (response.status === STATUS_REFUSAL) return "refusal";
  return "failure";
}

/** The page's invoke over the window's IPC road. */
export const invoke: Invoke = createInvoke();
