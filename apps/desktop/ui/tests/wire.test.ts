import { describe, expect, it } from "vitest";
import { ANSWER_HEADER, TOKEN_HEADER, createInvoke } from "../src/engine/wire";
import { NativeEngine } from "../src/engine/native_engine";
import type { QuorvanShell } from "../src/shell/services";

type Sent = { url: string; init: { method: string; headers: Record<string, string>; body: string } };

function wire(respond: (sent: Sent) => Response | Promise<Response>, shell: Partial<QuorvanShell> | null = null) {
  const sent: Sent[] = [];
  const invoke = createInvoke({
    fetch: async (url, init) => {
      sent.push({ url, init });
      return respond({ url, init });
    },
    shell: () => shell as QuorvanShell | null,
  });
  return { invoke, sent };
}

async function rejected(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  throw new Error("expected a rejection");
}

describe("invoke over the IPC road", () => {
  it("posts the JSON arguments to ipc/<command>", async () => {
    const { invoke, sent } = wire(() => new Response("[]", { headers: { [ANSWER_HEADER]: "ok" } }));
    await invoke("page_text", { docId: 1, page: 0 });
    await invoke("take_pending_files");
    expect(sent.map((s) => [s.url, s.init.method, s.init.body, s.init.headers["Content-Type"]])).toEqual([
      ["ipc/page_text", "POST", '{"docId":1,"page":0}', "application/json"],
      ["ipc/take_pending_files", "POST", "{}", "application/json"],
    ]);
  });

  it("sends the shell's command token with every request, and no token header outside the window", async () => {
    const ok = () => new Response("null", { headers: { [ANSWER_HEADER]: "ok" } });
    const cases: { shell: Partial<QuorvanShell> | null; token: string | undefined }[] = [
      { shell: { commandToken: "ab12" }, token: "ab12" },
      { shell: {}, token: undefined },
      { shell: { commandToken: "" }, token: undefined },
      { shell: null, token: undefined },
    ];
    for (const c of cases) {
      const { invoke, sent } = wire(ok, c.shell);
      await invoke("page_text", { docId: 1, page: 0 });
      await invoke("open_document", { path: "/a.pdf" });
      expect(sent.map((s) => s.init.headers[TOKEN_HEADER])).toEqual([c.token, c.token]);
      expect(sent.every((s) => (TOKEN_HEADER in s.init.headers) === (c.token !== undefined))).toBe(true);
    }
  });

  it("reads each kind of answer by its header, and by its status without one", async () => {
    const bytes = new Uint8Array([1, 0, 0, 0, 1, 0, 0, 0, 9, 9, 9, 9]);
    const cases: Array<{ name: string; response: () => Response; resolves?: unknown; rejects?: unknown }> = [
      { name: "ok header", response: () => new Response('{"a":1}', { headers: { [ANSWER_HEADER]: "ok" } }), resolves: { a: 1 } },
      { name: "ok, empty body", response: () => new Response("", { headers: { [ANSWER_HEADER]: "ok" } }), resolves: null },
      { name: "200 without header", response: () => new Response("true"), resolves: true },
      {
        name: "error header",
        response: () => new Response('{"code":"io","message":"нет файла"}', { status: 400, headers: { [ANSWER_HEADER]: "error" } }),
        rejects: { code: "io", message: "нет файла" },
      },
      { name: "400 without header", response: () => new Response('{"code":"malformed","message":"m"}', { status: 400 }), rejects: { code: "malformed", message: "m" } },
      {
        name: "refusal header",
        response: () => new Response("Command nope not found", { status: 422, headers: { [ANSWER_HEADER]: "refusal" } }),
        rejects: "Command nope not found",
      },
      { name: "422 without header", response: () => new Response("invalid args", { status: 422 }), rejects: "invalid args" },
      { name: "server failure", response: () => new Response("boom", { status: 500 }), rejects: "IPC cmd: HTTP 500 boom" },
      { name: "error body that is not JSON", response: () => new Response("plain", { status: 400, headers: { [ANSWER_HEADER]: "error" } }), rejects: "plain" },
    ];
    for (const c of cases) {
      const { invoke } = wire(c.response);
      if ("resolves" in c) expect(await invoke("cmd", {}), c.name).toEqual(c.resolves);
      else expect(await rejected(invoke("cmd", {})), c.name).toEqual(c.rejects);
    }
    for (const headers of [{ [ANSWER_HEADER]: "raw" }, { "Content-Type": "application/octet-stream" }] as Record<string, string>[]) {
      const { invoke } = wire(() => new Response(bytes, { headers }));
      const answer = await invoke("render_page", {});
      expect(answer).toBeInstanceOf(ArrayBuffer);
      expect(Array.from(new Uint8Array(answer as ArrayBuffer))).toEqual(Array.from(bytes));
    }
  });

  it("turns a failed request into a text", async () => {
    const { invoke } = wire(() => Promise.reject(new TypeError("Load failed")));
    expect(await rejected(invoke("meta", {}))).toBe("IPC meta: Load failed");
  });

  it("takes the shell's fast road for renders only, and the engine reads its answer", async () => {
    const calls: string[] = [];
    const shell: Partial<QuorvanShell> = {
      renderInto: async (command, args) => {
        calls.push(`${command} ${JSON.stringify(args)}`);
        const buffer = new ArrayBuffer(8 + 4);
        new DataView(buffer).setUint32(0, 1, true);
        new DataView(buffer).setUint32(4, 1, true);
        return buffer;
      },
    };
    const { invoke, sent } = wire(
      () => new Response('{"docId":2,"info":{"label":"a","byteLen":1,"pageCount":1,"pages":[{"index":0,"widthPt":10.0,"heightPt":10.0,"rotationDeg":0}]}}'),
      shell,
    );
    const handle = await new NativeEngine(invoke).open({ kind: "path", path: "/a.pdf" });
    const bitmap = await handle.renderPage(0, { kind: "width", width: 1 });
    expect([bitmap.width, bitmap.height]).toEqual([1, 1]);
    expect(calls).toEqual(['render_page {"docId":2,"index":0,"width":1}']);
    expect(sent.map((s) => s.url)).toEqual(["ipc/open_document"]);
  });
});
