// Drives the bridge the way the real page does and reports what came back.
const token = () => window.quorvanShell.commandToken;
const call = async (command, args, headers = { "Content-Type": "application/json", "X-Quorvan-Token": token() }) => {
  const r = await fetch("ipc/" + command, { method: "POST", headers, body: JSON.stringify(args ?? {}) });
  const out = { status: r.status, answer: r.headers.get("X-Quorvan-Answer"), type: r.headers.get("Content-Type") };
  if (out.answer === "raw") out.bytes = Array.from(new Uint8Array(await r.arrayBuffer()));
  else out.body = await r.text();
  return out;
};

// The render road through the page extension: answers as an ArrayBuffer, rejects like invoke.
const fast = async (command, args) => {
  try {
    const v = await window.quorvanShell.renderInto(command, args);
    return { ok: true, bytes: v instanceof ArrayBuffer ? Array.from(new Uint8Array(v)) : v };
  } catch (e) {
    return { ok: false, rejected: e };
  }
};

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

// Bench mode: a full-size page bitmap over both roads, then the figures go to the program.
const bench = async (runs) => {
  const args = { docId: 1, index: 0, width: 1240 };
  const timed = async (get) => {
    const times = [];
    for (let i = 0; i < runs; i += 1) {
      const t = performance.now();
      const buffer = await get();
      times.push(performance.now() - t);
      if (!(buffer instanceof ArrayBuffer) || buffer.byteLength < 8e6) throw new Error("short answer");
    }
    return median(times);
  };
  const out = {};
  if (window.quorvanShell.renderInto) out.fastMs = await timed(() => window.quorvanShell.renderInto("render_page", args));
  out.schemeMs = await timed(() => fetch("ipc/render_page", { method: "POST", headers: { "X-Quorvan-Token": token() }, body: JSON.stringify(args) }).then((r) => r.arrayBuffer()));
  await call("bench_report", out);
};

// Render bench: the file opened and its first pages drawn one after another on the render road, as whole
// pages at 150 dpi of a letter page; the program measures the CPU between the marks.
const renderBench = async (path) => {
  const pages = 20, width = 1275;
  await call("cpu_mark", {});
  const t = performance.now();
  const opened = JSON.parse((await call("open_document", { path })).body);
  await call("cpu_mark", {});
  for (let index = 0; index < pages; index += 1) {
    const buffer = await window.quorvanShell.renderInto("render_page", { docId: opened.docId, index, width });
    if (!(buffer instanceof ArrayBuffer) || buffer.byteLength < width * 4) throw new Error("short answer");
    window.quorvanShell.givePixelsBack?.(buffer);  // as the page does once the pixels are drawn
  }
  await call("render_bench_report", { pages, width, ms: performance.now() - t });
};

// Frames inside the page: one of the app's own pages, which gets no shell and no token, and a blob: and an
// about:srcdoc frame, which must not load at all.
const frames = async () => {
  const out = {};
  const add = (set) => {
    const f = document.createElement("iframe");
    set(f);
    document.body.appendChild(f);
    return f;
  };
  const fromFrame = new Promise((resolve) => {
    window.addEventListener("message", (e) => { if (e.data && e.data.frame) resolve(e.data.frame); });
  });
  add((f) => { f.src = "/frame.html"; });
  out.app = await fromFrame;
  // An ignored navigation may end in no event at all: a bounded wait, generous for a loaded machine.
  const settled = (f) => Promise.race([
    new Promise((resolve) => f.addEventListener("load", resolve)),
    new Promise((resolve) => setTimeout(resolve, 10000)),
  ]);
  const shows = (f) => {
    try { return !!(f.contentDocument && f.contentDocument.getElementById("mark")); } catch (_) { return false; }
  };
  const blob = URL.createObjectURL(new Blob(['<p id="mark">blob</p>'], { type: "text/html" }));
  const b = add((f) => { f.src = blob; });
  await settled(b);
  out.blobShown = shows(b);
  const s = add((f) => { f.srcdoc = '<p id="mark">srcdoc</p>'; });
  await settled(s);
  out.srcdocShown = shows(s);
  return out;
};

let closeAsked = 0;
window.__hang = () => { for (;;) {} };

requestAnimationFrame(() => requestAnimationFrame(() => call("first_paint", {})));

(async () => {
  const renderPdf = JSON.parse((await call("render_bench", {})).body);
  if (renderPdf) { await renderBench(renderPdf); return; }
  const mode = await call("bench_mode", {});
  if (mode.body !== "0") { await bench(Number(mode.body)); return; }
  const report = { location: location.href };
  try {
    report.json = await call("echo", { text: "привет", n: 3 });
    report.error = await call("fail", {});
    report.refusal = await call("bad_args", { docId: "x" });
    report.unknown = await call("no_such_command", {});
    report.raw = await call("render_page", { docId: 1, index: 0, width: 4 });
    report.hasRenderInto = typeof window.quorvanShell.renderInto === "function";
    if (report.hasRenderInto) {
      report.fastRaw = await fast("render_page", { docId: 1, index: 0, width: 4 });
      report.fastError = await fast("render_region", { docId: 1 });
      // Twelve at once, growing and then shrinking, in two rounds of six.
      const sizes = [0, 1, 2, 3, 4, 5].map((i) => i * 40);
      report.fastMany = [
        ...(await Promise.all(sizes.map((index) => fast("render_page", { docId: 1, index, width: 4 })))),
        ...(await Promise.all([...sizes].reverse().map((index) => fast("render_page", { docId: 1, index, width: 4 })))),
      ];
      // A buffer handed back carries the next answer of its size, written over; another size gets a new one.
      const shell = window.quorvanShell;
      if (shell.givePixelsBack) {
        const kept = await shell.renderInto("render_page", { docId: 1, index: 40, width: 4 });
        new Uint8Array(kept).fill(0xee);
        shell.givePixelsBack(kept);
        const other = await shell.renderInto("render_page", { docId: 1, index: 80, width: 4 });
        const same = await shell.renderInto("render_page", { docId: 1, index: 40, width: 4 });
        report.spare = { reused: same === kept, other: other === kept, bytes: Array.from(new Uint8Array(same)) };
      }
      report.fastOther = await new Promise((resolve) =>
        window.__quorvanNativeRender("echo", "{}", (kind, payload) => resolve({ kind, payload })));
    }
    report.emptyBody = await fetch("ipc/echo", { method: "POST", headers: { "X-Quorvan-Token": token() } }).then((r) => r.text());
    report.noToken = await call("echo", {}, { "Content-Type": "application/json" });
    report.wrongToken = await call("echo", {}, { "X-Quorvan-Token": token().replace(/^./, (c) => (c === "0" ? "1" : "0")) });
    report.serviceNoToken = await window.webkit.messageHandlers.quorvanShell.postMessage({ op: "version", args: {} })
      .then(() => "answered", (e) => String(e.message || e));
    report.frames = await frames();
    try { eval("1"); report.evalBlocked = false; } catch (e) { report.evalBlocked = true; }
    report.inlineRan = window.__inlineRan === true;
    const shell = window.quorvanShell;
    report.hasShell = !!shell;
    report.version = await shell.version();
    report.language = shell.systemLanguage();
    await shell.setTitle("Проба — QuorvanPDF");
    try { await shell.call("process:exit", {}); report.exitAllowed = true; } catch (e) { report.exitRefused = String(e.message || e); }
    try { await shell.call("window:set_size", {}); report.resizeAllowed = true; } catch (e) { report.resizeRefused = String(e.message || e); }
    shell.onCloseRequested(() => { closeAsked += 1; call("close_seen", { count: closeAsked }); return true; });
    document.getElementById("away").click();
    window.open("https://example.invalid/popup");
  } catch (e) {
    report.failure = String(e && e.stack || e);
  }
  document.getElementById("status").textContent = "проверка окончена";
  setTimeout(() => call("report", report), 300);
})();
