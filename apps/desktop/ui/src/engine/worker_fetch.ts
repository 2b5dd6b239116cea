// Render answers fetched in a worker: the page's main thread never loads their bodies. A trace of paging in
// Chromium showed loading the bitmaps' bodies as the largest part of the main thread's time, and every page
// turn waited behind it. The bytes come back transferred, not copied, and are read as the fetch answer was.

/** The part of a fetch answer that the wire reads. */
export interface WireAnswer {
  readonly status: number;
  readonly headers: { get(name: string): string | null };
  arrayBuffer(): Promise<ArrayBuffer>;
  text(): Promise<string>;
}

export interface FetchInit {
  method: string;
  headers: Record<string, string>;
  body: string;
  signal?: AbortSignal;
}

export type FetchLike = (url: string, init: FetchInit) => Promise<WireAnswer>;

/** A worker as this module uses it (a real Worker, or a test's double). */
export interface WorkerLike {
  postMessage(message: unknown): void;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
}

type Request = { id: number; url: string; method: string; headers: Record<string, string>; body: string };
type Reply =
  | { id: number; status: number; headers: Array<[string, string]>; body: ArrayBuffer }
  | { id: number; failure: string };

/**
 * The worker's own code: fetches each request and posts its status, headers and body, the body transferred.
 * Its text becomes the worker, so it names nothing outside itself.
 */
function workerBody(): void {
  const scope = self as unknown as {
    onmessage: ((event: { data: { id: number; cancel?: boolean } & Record<string, unknown> }) => void) | null;
    postMessage(message: unknown, transfer?: Transferable[]): void;
  };
  const flying = new Map<number, AbortController>();
  scope.onmessage = (event) => {
    const request = event.data;
    if (request.cancel) {
      flying.get(request.id)?.abort();
      return;
    }
    const abort = new AbortController();
    flying.set(request.id, abort);
    const { url, method, headers, body } = request as unknown as { url: string; method: string; headers: Record<string, string>; body: string };
    fetch(url, { method, headers, body, signal: abort.signal })
      .then(async (response) => {
        const bytes = await response.arrayBuffer();
        const list: Array<[string, string]> = [];
        response.headers.forEach((value, name) => list.push([name, value]));
        scope.postMessage({ id: request.id, status: response.status, headers: list, body: bytes }, [bytes]);
      })
      .catch((error: unknown) => {
        scope.postMessage({ id: request.id, failure: error instanceof Error ? error.message : String(error) });
      })
      .finally(() => flying.delete(request.id));
  };
}

class TransferredAnswer implements WireAnswer {
  readonly headers: { get(name: string): string | null };
  constructor(
    readonly status: number,
    headers: Array<[string, string]>,
    readonly body: ArrayBuffer,
  ) {
    const byName = new Map(headers.map(([name, value]) => [name.toLowerCase(), value]));
    this.headers = { get: (name) => byName.get(name.toLowerCase()) ?? null };
  }

  arrayBuffer(): Promise<ArrayBuffer> {
    return Promise.resolve(this.body);
  }

  text(): Promise<string> {
    return Promise.resolve(new TextDecoder().decode(this.body));
  }
}

function abortError(): Error {
  const Dom = (globalThis as { DOMException?: typeof DOMException }).DOMException;
  return Dom ? new Dom("The request was withdrawn", "AbortError") : Object.assign(new Error("The request was withdrawn"), { name: "AbortError" });
}

/**
 * A fetch over the worker: answers are matched to requests by id, and a withdrawn request is cancelled in the
 * worker and rejects as an aborted fetch does. Once the worker fails (it would not start), what waits and
 * what comes later goes by `fallback`. `base` makes the URLs absolute: a worker made from a blob resolves
 * nothing relative.
 */
export function workerFetch(worker: WorkerLike, base: string, fallback: FetchLike): FetchLike {
  let next = 1;
  let failed = false;
  const waiting = new Map<
    number,
    { url: string; init: FetchInit; resolve: (answer: WireAnswer) => void; reject: (error: unknown) => void }
  >();
  worker.onmessage = (event) => {
    const reply = event.data as Reply;
    const entry = waiting.get(reply.id);
    if (!entry) return;
    waiting.delete(reply.id);
    if ("failure" in reply) entry.reject(new Error(reply.failure));
    else entry.resolve(new TransferredAnswer(reply.status, reply.headers, reply.body));
  };
  worker.onerror = () => {
    failed = true;
    const all = [...waiting.values()];
    waiting.clear();
    for (const entry of all) fallback(entry.url, entry.init).then(entry.resolve, entry.reject);
  };
  return (url, init) => {
    if (failed) return fallback(url, init);
    return new Promise<WireAnswer>((resolve, reject) => {
      const signal = init.signal;
      if (signal?.aborted) return reject(abortError());
      const id = next++;
      waiting.set(id, { url, init, resolve, reject });
      signal?.addEventListener(
        "abort",
        () => {
          if (!waiting.delete(id)) return;
          worker.postMessage({ id, cancel: true });
          reject(abortError());
        },
        { once: true },
      );
      const request: Request = { id, url: new URL(url, base).href, method: init.method, headers: init.headers, body: init.body };
      worker.postMessage(request);
    });
  };
}

let shared: FetchLike | null | undefined;

/**
 * The page's worker fetch, made once; null where there is none: no workers or blobs, or a page not served
 * over http (the window's own scheme keeps the main thread's fetch, and its renders take the render channel).
 */
export function renderWorkerFetch(fallback: FetchLike): FetchLike | null {
  if (shared !== undefined) return shared;
  shared = null;
  const location = (globalThis as { location?: Location }).location;
  if (typeof Worker === "undefined" || typeof Blob === "undefined" || typeof URL.createObjectURL !== "function") return null;
  if (!location || !/^https?:$/.test(location.protocol)) return null;
  try {
    const source = new Blob([`(${workerBody.toString()})()`], { type: "text/javascript" });
    const worker = new Worker(URL.createObjectURL(source));
    shared = workerFetch(worker as unknown as WorkerLike, location.href, fallback);
  } catch {
    shared = null;
  }
  return shared;
}
