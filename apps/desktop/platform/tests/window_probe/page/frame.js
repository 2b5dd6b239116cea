// A frame of the app's own origin inside the page: what it can reach of the commands and the services.
(async () => {
  const out = { hasShell: !!window.quorvanShell };
  const r = await fetch("ipc/frame_call", { method: "POST", body: "{}" });
  out.status = r.status;
  out.body = await r.text();
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvanShell;
  out.service = handler
    ? await handler.postMessage({ op: "version", args: {} }).then(() => "answered", (e) => String(e.message || e))
    : "no handler";
  parent.postMessage({ frame: out }, location.origin);
})();
