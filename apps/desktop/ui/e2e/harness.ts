// End-to-end harness: the built page (dist/) served over http on loopback, Debian's Chromium driven by
// playwright-core, the page's relative `ipc/<command>` requests answered by the same server from a
// quorvan-runner process (the real back end, JSON lines in and out), and the desktop shell's services as a
// test double that the test answers from Node.

import { spawn, spawnSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import type { ChildProcessWithoutNullStreams } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import type { IncomingMessage, Server, ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { Browser, Page } from "playwright-core";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
export const uiDir = resolve(here, "..");
export const repoDir = resolve(uiDir, "../../..");
export const distDir = join(uiDir, "dist");
export const corpusDir = join(repoDir, "tests/fixtures/corpus");

export const CHROMIUM = process.env.QUORVAN_CHROMIUM ?? "/usr/bin/chromium";
export const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

export function runnerPath(): string {
  return process.env.QUORVAN_RUNNER ?? join(repoDir, "build/apps/desktop/host/quorvan-runner");
}

function pdfiumPath(): string {
  return process.env.QUORVAN_PDFIUM_LIB ?? join(repoDir, "vendor/pdfium/linux-x64/lib/libpdfium.so");
}

// ---- the back end

/** One answer of the runner; a render's bytes come as they are (it runs with --raw-bytes). */
export type RunnerAnswer =
  | { ok: unknown }
  | { error: { code: string; message: string } }
  | { refusal: string }
  | { raw: Buffer };

/**
 * Splits the runner's output into answers: JSON lines, where a line {"raw": N} is followed by N bytes of a
 * render. Chunks are kept as they come and joined only for what one answer spans.
 */
export class AnswerReader {
  #chunks: Buffer[] = [];
  #buffered = 0;
  /** The byte count of the render whose bytes come next, or null while a line is awaited. */
  #rawLength: number | null = null;

  constructor(readonly onAnswer: (answer: RunnerAnswer | Error) => void) {}

  push(chunk: Buffer): void {
    this.#chunks.push(chunk);
    this.#buffered += chunk.length;
    for (;;) {
      if (this.#rawLength !== null) {
        if (this.#buffered < this.#rawLength) return;
        const bytes = this.#take(this.#rawLength);
        this.#rawLength = null;
        this.onAnswer({ raw: bytes });
        continue;
      }
      const end = this.#lineEnd();
      if (end < 0) return;
      const line = this.#take(end + 1).subarray(0, end).toString("utf8");
      let answer: RunnerAnswer;
      try {
        answer = JSON.parse(line) as RunnerAnswer;
      } catch {
        this.onAnswer(new Error(`runner answered a line that is not JSON: ${line.slice(0, 200)}`));
        continue;
      }
      if ("raw" in answer && typeof answer.raw === "number") this.#rawLength = answer.raw;
      else this.onAnswer(answer);
    }
  }

  #lineEnd(): number {
    let offset = 0;
    for (const chunk of this.#chunks) {
      const at = chunk.indexOf(10);
      if (at >= 0) return offset + at;
      offset += chunk.length;
    }
    return -1;
  }

  /** The first n buffered bytes, copied only when they span chunks. */
  #take(n: number): Buffer {
    const first = this.#chunks[0];
    let out: Buffer;
    if (first && first.length >= n) {
      out = first.subarray(0, n);
      if (first.length === n) this.#chunks.shift();
      else this.#chunks[0] = first.subarray(n);
    } else {
      const all = Buffer.concat(this.#chunks, this.#buffered);
      out = all.subarray(0, n);
      this.#chunks = all.length > n ? [all.subarray(n)] : [];
    }
    this.#buffered -= n;
    return out;
  }
}

/** A quorvan-runner process; requests are answered one line each, in order. */
export class Runner {
  readonly #process: ChildProcessWithoutNullStreams;
  readonly #waiting: Array<{ resolve: (answer: RunnerAnswer) => void; reject: (error: Error) => void }> = [];
  #chain: Promise<unknown> = Promise.resolve();
  #exited: Error | null = null;
  readonly log: string[] = [];

  /** `files` go on the command line: the back end answers them to `take_pending_files`. */
  constructor(env: NodeJS.ProcessEnv, files: readonly string[] = [], fileSizeLimit?: number) {
    // The shell sets the limit and ignores SIGXFSZ before it becomes the runner (ignored signals stay ignored
    // across exec), so a write past the limit fails with EFBIG, as a write to a full disk fails.
    const args = ["--raw-bytes", ...files];
    this.#process =
      fileSizeLimit === undefined
        ? spawn(runnerPath(), args, { env, stdio: ["pipe", "pipe", "pipe"] })
        : spawn("/bin/sh", ["-c", `trap '' XFSZ; ulimit -f ${Math.ceil(fileSizeLimit / 512)}; exec "$0" "$@"`, runnerPath(), ...args], {
            env,
            stdio: ["pipe", "pipe", "pipe"],
          });
    const reader = new AnswerReader((answer) => {
      const next = this.#waiting.shift();
      if (!next) return;
      if (answer instanceof Error) next.reject(answer);
      else next.resolve(answer);
    });
    this.#process.stdout.on("data", (chunk: Buffer) => reader.push(chunk));
    this.#process.stderr.on("data", (chunk: Buffer) => this.log.push(chunk.toString()));
    this.#process.on("exit", (code, signal) => {
      this.#exited = new Error(`runner ended (code ${code}, signal ${signal}): ${this.log.join("").slice(-500)}`);
      for (const w of this.#waiting.splice(0)) w.reject(this.#exited);
    });
  }

  /**
   * Sends one command; calls are queued so each line meets its own answer. One whose `wanted` answers false
   * when its turn comes is never sent and resolves null, as the window drops a withdrawn request.
   */
  call(command: string, args: unknown): Promise<RunnerAnswer>;
  call(command: string, args: unknown, wanted: () => boolean): Promise<RunnerAnswer | null>;
  call(command: string, args: unknown, wanted: () => boolean = () => true): Promise<RunnerAnswer | null> {
    const run = this.#chain.then(
      () =>
        new Promise<RunnerAnswer | null>((resolve, reject) => {
          if (this.#exited) return reject(this.#exited);
          if (!wanted()) return resolve(null);
          this.#waiting.push({ resolve, reject });
          this.#process.stdin.write(`${JSON.stringify({ cmd: command, args })}\n`);
        }),
    );
    this.#chain = run.catch(() => undefined);
    return run;
  }

  async stop(): Promise<void> {
    if (this.#exited) return;
    const ended = new Promise((resolve) => this.#process.once("exit", resolve));
    this.#process.stdin.end();
    const timer = setTimeout(() => this.#process.kill("SIGKILL"), 5000);
    await ended;
    clearTimeout(timer);
  }
}

/** One request of the page to the back end, as it was asked; times in milliseconds since the test's start. */
export interface IpcRequest {
  command: string;
  args: unknown;
  at: number;
  /** When the back end's answer came, once it has. */
  answered?: number;
  /** Withdrawn by the page before its turn: never sent to the back end (`answered` is when it was dropped). */
  dropped?: boolean;
}

/** One app's back end as the server answers its page: the page names it by the cookie of its browser context. */
interface IpcClient {
  runner: Runner;
  log: IpcRequest[];
  started: number;
}

const IPC_COOKIE = "quorvan-e2e-app";
const ipcClients = new Map<string, IpcClient>();

interface IpcReply {
  status: number;
  kind: "ok" | "raw" | "error" | "refusal";
  contentType: string;
  body: string | Buffer;
}

/** The answer of a command as the shell's IPC road gives it (see src/engine/wire.ts). */
async function replyFromRunner(client: IpcClient, command: string, body: string, wanted: () => boolean): Promise<IpcReply | null> {
  let args: unknown = {};
  if (body.trim() !== "") {
    try {
      args = JSON.parse(body);
    } catch {
      return { status: 422, kind: "refusal", contentType: "text/plain; charset=utf-8", body: "body is not JSON" };
    }
  }
  const entry: IpcRequest = { command, args, at: Date.now() - client.started };
  client.log.push(entry);
  const answer = await client.runner.call(command, args, wanted);
  entry.answered = Date.now() - client.started;
  if (!answer) {
    entry.dropped = true;
    return null;
  }
  if ("ok" in answer) return { status: 200, kind: "ok", contentType: "application/json", body: JSON.stringify(answer.ok) };
  if ("raw" in answer) return { status: 200, kind: "raw", contentType: "application/octet-stream", body: answer.raw };
  if ("error" in answer) return { status: 400, kind: "error", contentType: "application/json", body: JSON.stringify(answer.error) };
  return { status: 422, kind: "refusal", contentType: "text/plain; charset=utf-8", body: answer.refusal };
}

/** Answers POST /ipc/<command> from the back end of the app whose cookie the request carries. */
function answerIpc(request: IncomingMessage, response: ServerResponse, path: string): void {
  const cookie = (request.headers.cookie ?? "").split(/;\s*/).find((c) => c.startsWith(`${IPC_COOKIE}=`));
  const client = cookie ? ipcClients.get(cookie.slice(IPC_COOKIE.length + 1)) : undefined;
  if (!client || request.method !== "POST") {
    response.writeHead(404).end();
    return;
  }
  const command = path.slice(path.lastIndexOf("/ipc/") + 5);
  const chunks: Buffer[] = [];
  request.on("data", (chunk: Buffer) => chunks.push(chunk));
  // A page that aborts its fetch closes the response before it is written.
  let withdrawn = false;
  response.on("close", () => (withdrawn ||= !response.writableEnded));
  request.on("end", () => {
    replyFromRunner(client, command, Buffer.concat(chunks).toString("utf8"), () => !withdrawn).then(
      (reply) => {
        if (!reply) return;
        response.writeHead(reply.status, { "X-Quorvan-Answer": reply.kind, "Content-Type": reply.contentType });
        response.end(reply.body);
      },
      // A request still in flight when the test ends meets a stopped back end: it is dropped.
      () => response.destroy(),
    );
  });
}

// ---- the page's files

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".woff2": "font/woff2",
};

/** Serves dist/ and the apps' `ipc/` requests on 127.0.0.1 at a free port. */
export async function serveDist(): Promise<{ url: string; close: () => Promise<void> }> {
  if (!existsSync(join(distDir, "index.html"))) throw new Error(`no built page in ${distDir}: run npm run build`);
  const server: Server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? "/", "http://127.0.0.1").pathname);
    if (/\/ipc\/[^/?#]+$/.test(path)) {
      answerIpc(request, response, path);
      return;
    }
    const file = normalize(join(distDir, path === "/" ? "index.html" : path));
    if (!file.startsWith(distDir) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" });
    response.end(readFileSync(file));
  });
  await new Promise<void>((resolveListen) => server.listen(0, "127.0.0.1", resolveListen));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((resolveClose) => server.close(() => resolveClose())),
  };
}

// ---- the shell's services

export interface ShellCall {
  method: string;
  args: unknown;
}

/** The desktop shell as the test answers it: dialogs from queues, every call recorded. */
export class ShellDouble {
  readonly calls: ShellCall[] = [];
  readonly openAnswers: Array<string | string[] | null> = [];
  readonly saveAnswers: Array<string | null> = [];
  readonly titles: string[] = [];
  printed: Array<{ path: string; title: string }> = [];
  printFails = false;
  /** The update the shell's check finds (none unless set); `fails`: the reason its download gives. */
  update: { version: string; fails?: string } | null = null;

  handle(method: string, args: unknown): unknown {
    this.calls.push({ method, args });
    switch (method) {
      case "version":
        return "0.1.56";
      case "openDialog":
        return this.openAnswers.length > 0 ? this.openAnswers.shift()! : null;
      case "saveDialog":
        return this.saveAnswers.length > 0 ? this.saveAnswers.shift()! : null;
      case "setTitle":
        this.titles.push(String(args));
        return null;
      case "checkUpdate":
        return this.update ? { version: this.update.version } : null;
      case "downloadUpdate":
        return { failure: this.update?.fails ?? null };
      case "printPdf": {
        const { path, title } = args as { path: string; title: string };
        if (this.printFails) throw new Error("print dialog failed");
        this.printed.push({ path, title });
        return null;
      }
      default:
        return null;
    }
  }

  callsOf(method: string): unknown[] {
    return this.calls.filter((c) => c.method === method).map((c) => c.args);
  }
}

// Runs in the page before its own script: window.quorvanShell with the interface of src/shell/services.ts,
// each method asking the Node side through the exposed binding; events are raised by the test. Frozen, as the
// window's is.
function installShell({ systemLanguage, paintTrace }: { systemLanguage: string; paintTrace: boolean }): void {
  type Binding = (method: string, args: string) => Promise<string>;
  const w = window as unknown as {
    __quorvanShellCall: Binding;
    quorvanShell: unknown;
    __quorvanShellEvents: unknown;
  };
  const call = (method: string, args?: unknown) =>
    w.__quorvanShellCall(method, JSON.stringify(args ?? null)).then((text) => JSON.parse(text) as unknown);
  const closeHandlers = new Set<() => boolean>();
  const dropHandlers = new Set<(event: unknown) => void>();
  w.__quorvanShellEvents = {
    drop(paths: string[]) {
      for (const handler of [...dropHandlers]) handler({ type: "drop", paths });
    },
    requestClose(): boolean {
      let held = false;
      for (const handler of [...closeHandlers]) held = handler() === true || held;
      return held;
    },
  };
  w.quorvanShell = Object.freeze({
    version: () => call("version"),
    systemLanguage: () => systemLanguage,
    openDialog: (options: unknown) => call("openDialog", options),
    saveDialog: (options: unknown) => call("saveDialog", options),
    setTitle: (title: string) => call("setTitle", title).then(() => undefined),
    destroyWindow: () => call("destroyWindow").then(() => undefined),
    onCloseRequested: (handler: () => boolean) => {
      closeHandlers.add(handler);
      return () => closeHandlers.delete(handler);
    },
    onDragDrop: (handler: (event: unknown) => void) => {
      dropHandlers.add(handler);
      return () => dropHandlers.delete(handler);
    },
    // The shell's update, its download one sized chunk long; a failure rejects with its reason as the shell does.
    checkUpdate: () =>
      call("checkUpdate").then((found) =>
        found === null
          ? null
          : {
              version: (found as { version: string }).version,
              download: (onEvent: (event: unknown) => void) =>
                call("downloadUpdate").then((answer) => {
                  const failure = (answer as { failure: string | null }).failure;
                  if (failure !== null) throw failure;
                  onEvent({ event: "Started", contentLength: 10 });
                  onEvent({ event: "Progress", chunkLength: 10 });
                  onEvent({ event: "Finished" });
                }),
              install: () => call("installUpdate").then(() => undefined),
            },
      ),
    restart: () => call("restart").then(() => undefined),
    printPdf: (path: string, title: string) => call("printPdf", { path, title }).then(() => undefined),
    // As the window's with its launch trace on.
    pagePainted: paintTrace ? (report: unknown) => call("pagePainted", report) : undefined,
  });
}

// ---- one test's world

export interface AppOptions {
  /** Extra environment of the back end (e.g. QUORVAN_SELFTEST). */
  env?: Record<string, string>;
  /** Corpus files copied into the test folder and named on the back end's command line, in this order. */
  commandLine?: string[];
  /** Lets the page write to (and the test read from) the system clipboard. */
  clipboard?: boolean;
  /** The interface language the system names; Russian unless told. */
  lang?: "ru" | "en";
  /** Runs the back end under a file-size limit in bytes (RLIMIT_FSIZE): a longer write fails as on a full disk. */
  fileSizeLimit?: number;
  /** The back end's home (and data folder) from an earlier run; the test owns it and removes it. */
  home?: string;
  /** The shell reports the pages painted (`pagePainted`), as the window does with its launch trace on. */
  paintTrace?: boolean;
}

export interface App {
  page: Page;
  shell: ShellDouble;
  runner: Runner;
  /** A temporary folder of this test: copies of fixtures, saved files, the back end's home. */
  dir: string;
  /** Data folder of the back end (diagnostic.log lies here). */
  dataDir: string;
  /** Errors the page threw or logged to the console as errors. */
  pageErrors: string[];
  /** Requests for anything but the served page and its back end: refused, and a test fails on them. */
  outside: string[];
  /** Every command the page sent to the back end, in the order sent. */
  requests: IpcRequest[];
  /** The moment (Date.now) from which the requests' times count. */
  startedAt: number;
  /** Paths of the files named on the back end's command line. */
  commandLine: string[];
  /** Copies a corpus file into the test folder and answers its path. */
  fixture(name: string, as?: string): string;
  /** Raises the shell's drag-and-drop event with these paths, as a drop on the window does. */
  drop(paths: string[]): Promise<void>;
  /** Asks the window to close, as its close button does; answers whether the page held the close back. */
  requestClose(): Promise<boolean>;
  close(): Promise<void>;
}

/** A loopback port nothing listens on: taken and let go at once. */
async function closedPort(): Promise<number> {
  const probe = createServer();
  await new Promise<void>((resolveListen) => probe.listen(0, "127.0.0.1", resolveListen));
  const { port } = probe.address() as AddressInfo;
  await new Promise((resolveClose) => probe.close(resolveClose));
  return port;
}

let browser: Browser | null = null;
let site: { url: string; close: () => Promise<void> } | null = null;
/** The apps opened and not closed yet, in the order opened. */
const openApps = new Set<App>();

/** The apps opened and not closed yet, handed over to be closed: the set starts empty again. */
export function takeOpenApps(): App[] {
  const open = [...openApps];
  openApps.clear();
  return open;
}

/** Starts the browser and the file server once for a test file. */
export async function startSuite(): Promise<void> {
  site ??= await serveDist();
  browser ??= await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
}

export async function stopSuite(): Promise<void> {
  await browser?.close();
  browser = null;
  await site?.close();
  site = null;
}

/** A fresh page with its own back end, shell double and folders. */
export async function openApp(options: AppOptions = {}): Promise<App> {
  if (!browser || !site) throw new Error("startSuite first");
  const dir = mkdtempSync(join(tmpdir(), "quorvan-e2e-"));
  const home = options.home ?? join(dir, "home");
  const dataDir = join(home, "data");
  const cacheDir = join(home, "cache");
  const tmp = join(home, "tmp");
  for (const d of [home, dataDir, cacheDir, tmp]) mkdirSync(d, { recursive: true });
  const copy = (name: string, as?: string) => {
    const to = join(dir, as ?? name);
    copyFileSync(join(corpusDir, name), to);
    return to;
  };
  const commandLine = (options.commandLine ?? []).map((name) => copy(name));
  const runner = new Runner({
    PATH: process.env.PATH ?? "/usr/bin:/bin",
    LANG: "ru_RU.UTF-8",
    HOME: home,
    XDG_DATA_HOME: dataDir,
    XDG_CACHE_HOME: cacheDir,
    TMPDIR: tmp,
    QUORVAN_PDFIUM_LIB: pdfiumPath(),
    ...options.env,
  }, commandLine, options.fileSizeLimit);
  const shell = new ShellDouble();
  const locale = options.lang === "en" ? "en-GB" : "ru-RU";
  // Anything but the served page and its back end goes to a proxy that is not there, and fails. Refused
  // there, not by a route: a route stops every request on its way for the test process to look at, and the
  // page's own requests (renders too) waited for it.
  const context = await browser.newContext({
    viewport: { width: 1280, height: 900 },
    locale,
    acceptDownloads: true,
    proxy: { server: `http://127.0.0.1:${await closedPort()}`, bypass: "127.0.0.1" },
  });
  if (options.clipboard) await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: site.url });
  const outside: string[] = [];
  const served = site.url;
  context.on("request", (request) => {
    const url = request.url();
    if (/^(https?|wss?|ftp):/i.test(url) && !url.startsWith(served)) outside.push(url);
  });
  const page = await context.newPage();
  page.setDefaultTimeout(10_000);
  const pageErrors: string[] = [];
  page.on("pageerror", (error) => pageErrors.push(String(error)));
  page.on("console", (message) => {
    if (message.type() === "error") pageErrors.push(message.text());
  });
  await page.exposeFunction("__quorvanShellCall", async (method: string, args: string) =>
    JSON.stringify((await shell.handle(method, JSON.parse(args))) ?? null),
  );
  await page.addInitScript(installShell, {
    systemLanguage: options.lang === "en" ? "en_GB.UTF-8" : "ru_RU.UTF-8",
    paintTrace: options.paintTrace ?? false,
  });
  if (options.lang) await page.addInitScript((lang) => localStorage.setItem("quorvan.lang", lang), options.lang);
  const requests: IpcRequest[] = [];
  const started = Date.now();
  const clientId = randomUUID();
  ipcClients.set(clientId, { runner, log: requests, started });
  await context.addCookies([{ name: IPC_COOKIE, value: clientId, url: site.url }]);
  await page.goto(site.url);
  const app: App = {
    page,
    shell,
    runner,
    dir,
    dataDir,
    pageErrors,
    outside,
    requests,
    startedAt: started,
    commandLine,
    fixture: copy,
    async drop(paths) {
      await page.evaluate((list) => {
        (window as unknown as { __quorvanShellEvents: { drop(paths: string[]): void } }).__quorvanShellEvents.drop(list);
      }, paths);
    },
    requestClose() {
      return page.evaluate(() =>
        (window as unknown as { __quorvanShellEvents: { requestClose(): boolean } }).__quorvanShellEvents.requestClose(),
      );
    },
    async close() {
      openApps.delete(app);
      await context.close();
      ipcClients.delete(clientId);
      await runner.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
  openApps.add(app);
  return app;
}

// ---- judges

export function tool(name: string, args: string[]): string {
  // Large files give long JSON: the buffer holds what qpdf writes for thousands of pages.
  const run = spawnSync(name, args, { encoding: "utf8", maxBuffer: 1 << 29 });
  if (run.error) throw run.error;
  if (run.status !== 0 && !(name === "qpdf" && run.status === 3)) {
    throw new Error(`${name} ${args.join(" ")} failed (${run.status}): ${run.stderr}`);
  }
  return run.stdout;
}

/** Pages of a PDF as qpdf sees them: each page's /Rotate, inherited from its parents, 0 when absent. */
export function pageRotations(path: string): number[] {
  type Dict = Record<string, unknown>;
  const json = JSON.parse(tool("qpdf", ["--json", "--json-key=pages", "--json-key=qpdf", path])) as {
    pages: Array<{ object: string }>;
    qpdf: [unknown, Record<string, { value?: Dict }>];
  };
  const objects = json.qpdf[1];
  const rotationOf = (ref: string, depth = 0): number => {
    const dict = objects[`obj:${ref}`]?.value;
    if (!dict || depth > 32) return 0;
    const rotate = dict["/Rotate"];
    if (typeof rotate === "number") return ((rotate % 360) + 360) % 360;
    const parent = dict["/Parent"];
    return typeof parent === "string" ? rotationOf(parent, depth + 1) : 0;
  };
  return json.pages.map((page) => rotationOf(page.object));
}

export function pdfText(path: string, page?: number): string {
  const range = page === undefined ? [] : ["-f", String(page), "-l", String(page)];
  return tool("pdftotext", [...range, "-layout", path, "-"]);
}

export function pageCount(path: string): number {
  return JSON.parse(tool("qpdf", ["--json", "--json-key=pages", path])).pages.length;
}

export interface WordBox {
  text: string;
  xMin: number;
  yMin: number;
  xMax: number;
  yMax: number;
}

/** The words of one page (1-based) with their boxes as pdftotext -bbox gives them (points, y from the top). */
export function pageWords(path: string, page: number): { width: number; height: number; words: WordBox[] } {
  const html = tool("pdftotext", ["-bbox", "-f", String(page), "-l", String(page), path, "-"]);
  const size = /<page width="([\d.]+)" height="([\d.]+)"/.exec(html);
  const words = [...html.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)].map(
    (m) => ({ text: m[5]!, xMin: Number(m[1]), yMin: Number(m[2]), xMax: Number(m[3]), yMax: Number(m[4]) }),
  );
  return { width: Number(size?.[1] ?? 0), height: Number(size?.[2] ?? 0), words };
}

/** Each page's MediaBox and CropBox as pdfinfo -box prints them: [x1, y1, x2, y2]. */
export function pageBoxes(path: string, first: number, last: number): Array<{ media: number[]; crop: number[] }> {
  const text = tool("pdfinfo", ["-box", "-f", String(first), "-l", String(last), path]);
  const boxes: Array<{ media: number[]; crop: number[] }> = [];
  for (const m of text.matchAll(/^Page\s+(\d+) (MediaBox|CropBox):\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)/gm)) {
    const at = Number(m[1]) - first;
    boxes[at] ??= { media: [], crop: [] };
    boxes[at]![m[2] === "MediaBox" ? "media" : "crop"] = [m[3], m[4], m[5], m[6]].map(Number);
  }
  return boxes;
}
