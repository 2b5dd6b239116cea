"""Paging rate of the window against PDF.js's viewer in Chromium, each on an X display of its own, run by
scripts/window-bench.sh paging:

    window_paging_rate.py PROGRAM FILE PEER_PAGE PDFJS_DIR PAGES BLOCK RUNS

Each run starts both programs on FILE at once: this program with its launch trace (each page in view reported as
"page whole <page> <width>" the frame after its whole bitmap is drawn), and Chromium as an app window of the
same size showing PEER_PAGE (PDF.js's viewer, its worker started with the page, served from PDFJS_DIR), which
logs the same line to the console, its pages drawn at this program's bitmap width. Both at device scale 1. Then
Page Down is pressed (XTest, as xdotool does, from a connection held open) PAGES times on each, in alternating
blocks of BLOCK pages, each key once the page turned to before is on screen, with REST seconds
(QUORVAN_BENCH_REST, 1) between blocks; a turn is timed from the key press sent to its page's line read. Prints each run's rates and ratio, then the medians.
"""

import ctypes
import http.server
import os
import queue
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from process_tree import tree

program, manual, peer_page, pdfjs_dir = sys.argv[1:5]
PAGES, BLOCK, RUNS = (int(v) for v in sys.argv[5:8])
REST = float(os.environ.get("QUORVAN_BENCH_REST", "1"))
LIMIT = float(os.environ.get("QUORVAN_BENCH_LIMIT", "120"))
SCREEN = "1600x1200x24"
# QUORVAN_BENCH_VERBOSE: each turn's time to standard error.
VERBOSE = bool(os.environ.get("QUORVAN_BENCH_VERBOSE"))
WHOLE = re.compile(rb"page whole (\d+) (\d+|-)")


class Files(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path == "/":
            file, kind = peer_page, "text/html; charset=utf-8"
        elif path == "/doc.pdf":
            file, kind = manual, "application/pdf"
        elif path.startswith("/pdfjs/") and ".." not in path:
            file = os.path.join(pdfjs_dir, path[len("/pdfjs/"):])
            kind = "text/javascript" if file.endswith(".mjs") else "text/css" if file.endswith(".css") else None
        else:
            file = None
        if not file or not os.path.isfile(file):
            self.send_error(404)
            return
        with open(file, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", kind or "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *_):
        pass


class Keys:
    """Key presses sent to one X display through XTest on a connection kept open: starting xdotool for every key
    added the same tens of ms to each turn on both sides."""

    def __init__(self, name):
        x11, xtst = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXtst.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.x11, self.xtst = x11, xtst
        self.connection = x11.XOpenDisplay(name.encode())
        if not self.connection:
            sys.exit(f"window-bench: cannot open display {name}")

    def press(self, key):
        code = self.x11.XKeysymToKeycode(self.connection, self.x11.XStringToKeysym(key.encode()))
        self.xtst.XTestFakeKeyEvent(self.connection, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.connection, code, 0, 0)
        self.x11.XFlush(self.connection)

    def close(self):
        self.x11.XCloseDisplay(self.connection)


def display():
    """A fresh Xvfb; (process, ":N")."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", SCREEN, "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        sys.exit("window-bench: Xvfb did not start")
    return server, ":" + number


class Side:
    """One program on its display; the "page whole" lines of its standard error, with their arrival time."""

    def __init__(self, name, command, env, home):
        self.name = name
        self.server, self.display = display()
        self.env = dict(env, DISPLAY=self.display)
        self.lines = queue.Queue()
        self.seen = {}
        self.home = home
        self.process = subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        start_new_session=True)
        threading.Thread(target=self._read, daemon=True).start()
        self.ms = 0.0
        self.ahead = 0

    def _read(self):
        for line in self.process.stderr:
            if VERBOSE and line.startswith(b"launch "):
                print(f"    {self.name} {time.monotonic() * 1000:.0f}: {line.decode(errors='replace').rstrip()}", file=sys.stderr)
            found = WHOLE.search(line)
            if found:
                self.lines.put((time.monotonic(), int(found[1]), found[2].decode()))

    def wait_page(self, page, since=0.0):
        """The arrival time and width of the first line for `page` read after `since`."""
        if self.seen.get(page, (0, ""))[0] > since:
            return self.seen[page]
        end = time.monotonic() + LIMIT
        while True:
            try:
                at, n, width = self.lines.get(timeout=max(0.01, end - time.monotonic()))
            except queue.Empty:
                sys.exit(f"window-bench: {self.name} never showed page {page}")
            self.seen[n] = (at, width)
            if n == page and at > since:
                return at, width

    def xdo(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True).stdout

    def window(self):
        for _ in range(600):
            for pid in tree(self.process.pid):
                out = self.xdo("search", "--onlyvisible", "--pid", str(pid)).split()
                if out:
                    return out[-1]
            time.sleep(0.1)
        sys.exit(f"window-bench: no window of {self.name}")

    def focus(self):
        window = self.window()
        self.xdo("windowfocus", "--sync", window)
        self.xdo("mousemove", "--window", window, "600", "500")
        if not getattr(self, "keys", None):
            self.keys = Keys(self.display)

    def turn(self, first, last):
        for n in range(first, last + 1):
            if n in self.seen:
                # Shown before its key (in view already): counted, not timed by a line.
                self.ahead += 1
            start = time.monotonic()
            if VERBOSE:
                print(f"    {self.name} {start * 1000:.0f}: key for page {n}", file=sys.stderr)
            self.keys.press("Next")
            at, _ = self.wait_page(n, start) if n not in self.seen else (time.monotonic(), "")
            self.ms += (at - start) * 1000
            if VERBOSE:
                print(f"    {self.name} page {n}: {(at - start) * 1000:.0f} ms", file=sys.stderr)

    def close(self):
        if getattr(self, "keys", None):
            self.keys.close()
        try:
            os.killpg(self.process.pid, 15)
        except OSError:
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, 9)
            self.process.wait()
        self.server.terminate()
        self.server.wait()
        shutil.rmtree(self.home, ignore_errors=True)


def home_env():
    home = tempfile.mkdtemp(prefix="window-paging-")
    env = dict(os.environ)
    for sub in ("home", "cache", "data", "config", "tmp"):
        os.makedirs(os.path.join(home, sub))
    env.update(HOME=f"{home}/home", XDG_CACHE_HOME=f"{home}/cache", XDG_DATA_HOME=f"{home}/data",
               XDG_CONFIG_HOME=f"{home}/config", TMPDIR=f"{home}/tmp")
    return home, env


def one_run(url):
    home, env = home_env()
    ours = Side("quorvan", ["dbus-run-session", "--", program, manual], dict(env, QUORVAN_LAUNCH_TRACE="1"), home)
    theirs = None
    try:
        _, width = ours.wait_page(1)
        geometry = dict(line.split("=", 1) for line in ours.xdo("getwindowgeometry", "--shell", ours.window()).split())
        size = f"{geometry['WIDTH']},{geometry['HEIGHT']}"
        home2, env2 = home_env()
        theirs = Side("PDF.js", [shutil.which("chromium") or "chromium", "--no-sandbox", "--disable-gpu",
                                 "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
                                 "--disable-component-update", "--disable-sync", "--force-device-scale-factor=1",
                                 f"--user-data-dir={home2}/chromium", f"--window-size={size}", "--window-position=0,0",
                                 "--enable-logging=stderr", f"--app={url}?width={width}"], env2, home2)
        _, their_width = theirs.wait_page(1)
        # Both at rest before the first key.
        time.sleep(3)
        for block, first in enumerate(range(2, PAGES + 2, BLOCK)):
            last = min(PAGES + 1, first + BLOCK - 1)
            for side in (ours, theirs) if block % 2 == 0 else (theirs, ours):
                side.focus()
                side.turn(first, last)
                time.sleep(REST)
        rates = [PAGES * 1000 / side.ms for side in (ours, theirs)]
        print(f"  run: window {size.replace(',', 'x')}, page width {width} and {their_width} px: quorvan "
              f"{rates[0]:.1f} pages/s, PDF.js {rates[1]:.1f} pages/s, ratio quorvan/PDF.js {rates[0] / rates[1]:.2f}"
              + (f" (in view before their key: {ours.ahead} and {theirs.ahead})" if ours.ahead or theirs.ahead else ""),
              flush=True)
        return rates
    finally:
        ours.close()
        if theirs:
            theirs.close()


def main():
    site = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Files)
    threading.Thread(target=site.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{site.server_address[1]}/"
    runs = [one_run(url) for _ in range(RUNS)]
    site.shutdown()
    ours = statistics.median(r[0] for r in runs)
    theirs = statistics.median(r[1] for r in runs)
    ratios = [r[0] / r[1] for r in runs]
    print(f"paging through {PAGES} pages of {os.path.basename(manual)} by Page Down, window against PDF.js's viewer "
          f"in Chromium, median of {RUNS} runs:")
    print(f"  quorvan {ours:.1f} pages/s   PDF.js {theirs:.1f} pages/s   quorvan/PDF.js {ours / theirs:.2f}x")
    print(f"  each run's ratio, median {statistics.median(ratios):.2f}x (runs: {', '.join(f'{r:.2f}' for r in ratios)})")


main()
