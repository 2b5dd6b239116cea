import { describe, expect, it } from "vitest";
import type { FetchInit, WireAnswer, WorkerLike } from "../src/engine/worker_fetch";
import { workerFetch } from "../src/engine/worker_fetch";
import { ANSWER_HEADER, createInvoke } from "../src/engine/wire";

type Posted = { id: number; cancel?: boolean; url?: string; method?: string; body?: string; headers?: Record<string, string> };

/** A worker double: what the page posts, and answers given by hand in any order. */
function fakeWorker() {
  const posted: Posted[] = [];
  const worker: WorkerLike = { postMessage: (m) => posted.push(m as Posted), onmessage: null, onerror: null };
  const reply = (data: unknown) => worker.onmessage!({ data });
  return { worker, posted, reply };
}

const init = (signal?: AbortSignal): FetchInit => ({ method: "POST", headers: { "Content-Type": "application/json" }, body: '{"index":1}', signal });
const noFallback = () => Promise.reject(new Error("fallback used"));

describe("renders fetched in a worker", () => {
  it("matches answers to requests by id whatever their order, with the body as transferred", async () => {
    const { worker, posted, reply } = fakeWorker();
    const fetch = workerFetch(worker, "http://127.0.0.1:5/app/", noFallback);
    const first = fetch("ipc/render_region", init());
    const second = fetch("ipc/render_page", init());
    expect(posted.map((p) => [p.url, p.method, p.body])).toEqual([
      ["http://127.0.0.1:5/app/ipc/render_region", "POST", '{"index":1}'],
      ["http://127.0.0.1:5/app/ipc/render_page", "POST", '{"index":1}'],
    ]);
    const bytes = new Uint8Array([7, 8, 9]).buffer;
    reply({ id: posted[1]!.id, status: 200, headers: [["x-quorvan-answer", "raw"]], body: bytes });
    reply({ id: posted[0]!.id, status: 400, headers: [["X-Quorvan-Answer", "error"]], body: new TextEncoder().encode('{"code":"io"}').buffer });
    const [a, b] = (await Promise.all([first, second])) as [WireAnswer, WireAnswer];
    expect([a.status, a.headers.get(ANSWER_HEADER), await a.text()]).toEqual([400, "error", '{"code":"io"}']);
    expect([b.status, b.headers.get("x-quorvan-answer"), b.headers.get("Content-Type")]).toEqual([200, "raw", null]);
    expect(await b.arrayBuffer()).toBe(bytes);
  });

  it("cancels a withdrawn request in the worker and rejects it as an aborted fetch; a late answer is ignored", async () => {
    const { worker, posted, reply } = fakeWorker();
    const fetch = workerFetch(worker, "http://h/", noFallback);
    const abort = new AbortController();
    const flying = fetch("ipc/render_region", init(abort.signal));
    abort.abort();
    await expect(flying).rejects.toMatchObject({ name: "AbortError" });
    expect(posted.map((p) => [p.id, p.cancel ?? false])).toEqual([
      [posted[0]!.id, false],
      [posted[0]!.id, true],
    ]);
    reply({ id: posted[0]!.id, status: 200, headers: [], body: new ArrayBuffer(1) });
    const gone = new AbortController();
    gone.abort();
    await expect(fetch("ipc/render_region", init(gone.signal))).rejects.toMatchObject({ name: "AbortError" });
    expect(posted).toHaveLength(2);
  });

  it("rejects a request the worker could not fetch", async () => {
    const { worker, posted, reply } = fakeWorker();
    const flying = workerFetch(worker, "http://h/", noFallback)("ipc/render_page", init());
    reply({ id: posted[0]!.id, failure: "Failed to fetch" });
    await expect(flying).rejects.toThrow("Failed to fetch");
  });

  it("sends what waits and what follows by the fallback once the worker fails", async () => {
    const { worker } = fakeWorker();
    const sent: string[] = [];
    const fallback = async (url: string) => {
      sent.push(url);
      return new Response("[]", { headers: { [ANSWER_HEADER]: "ok" } });
    };
    const fetch = workerFetch(worker, "http://h/", fallback);
    const waiting = fetch("ipc/render_page", init());
    worker.onerror!(new Event("error"));
    const later = fetch("ipc/render_region", init());
    expect((await waiting).status).toBe(200);
    expect((await later).status).toBe(200);
    expect(sent).toEqual(["ipc/render_page", "ipc/render_region"]);
  });

  it("carries renders only: the wire reads their answers as it reads a fetch's, other commands keep the plain fetch", async () => {
    const { worker, posted, reply } = fakeWorker();
    const plain: string[] = [];
    const invoke = createInvoke({
      fetch: async (url) => {
        plain.push(url);
        return new Response("null", { headers: { [ANSWER_HEADER]: "ok" } });
      },
      renderFetch: workerFetch(worker, "http://h/", noFallback),
      shell: () => null,
    });
    await invoke("page_text", { docId: 1, page: 0 });
    const render = invoke("render_page", { docId: 1, index: 0, width: 10 });
    await Promise.resolve();
    const bytes = new Uint8Array([1, 2]).buffer;
    reply({ id: posted[0]!.id, status: 200, headers: [[ANSWER_HEADER, "raw"]], body: bytes });
    expect(await render).toBe(bytes);
    expect(plain).toEqual(["ipc/page_text"]);
    expect(posted.map((p) => p.url)).toEqual(["http://h/ipc/render_page"]);
  });
});
