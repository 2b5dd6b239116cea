"""One program's memory after paging through a file on an X display, run by scripts/window-bench.sh:

    window_paging_rss.py PAGES -- COMMAND...

Starts COMMAND (the file on its command line), waits until its window has been up for SETTLE seconds (5), gives
it the keyboard focus and presses Page Down PAGES times, one key every STEP seconds (0.15), then waits SETTLE
seconds more and prints "RSS PSS PROCESSES": the resident and the proportional set size in MB summed over the
program's process and every process below it (for this program: the window and its web processes); each
process's own figures go to standard error.
"""

import os
import subprocess
import sys
import time

SETTLE = float(os.environ.get("QUORVAN_BENCH_SETTLE", "5"))
STEP = float(os.environ.get("QUORVAN_BENCH_STEP", "0.15"))

pages = int(sys.argv[1])
command = sys.argv[sys.argv.index("--") + 1:]


def tree(root):
    """The pids of `root` and every process below it."""
    parents = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                parents[int(name)] = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            pass
    found = [root]
    for pid in found:
        found.extend(p for p, parent in parents.items() if parent == pid)
    return found


def memory(pid):
    """(RSS, PSS) of one process in kB."""
    rss = pss = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Rss:"):
                    rss = int(line.split()[1])
                elif line.startswith("Pss:"):
                    pss = int(line.split()[1])
    except OSError:
        pass
    return rss, pss


def window_of(pid):
    for _ in range(600):
        for p in tree(pid):
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(p)], capture_output=True,
                                 text=True).stdout.split()
            if out:
                return out[-1]
        time.sleep(0.1)
    return None


child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    window = window_of(child.pid)
    if not window:
        sys.exit("no window")
    time.sleep(SETTLE)
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    # The pointer over the page, as a reader's would be.
    subprocess.run(["xdotool", "mousemove", "--window", window, "600", "500"], capture_output=True)
    for _ in range(pages):
        subprocess.run(["xdotool", "key", "Next"], capture_output=True)
        time.sleep(STEP)
    time.sleep(SETTLE)
    pids = tree(child.pid)
    rss = pss = 0
    for p in pids:
        r, s = memory(p)
        rss += r
        pss += s
        with open(f"/proc/{p}/comm") as f:
            print(f"  {f.read().strip()}: RSS {r / 1024:.0f} MB, PSS {s / 1024:.0f} MB", file=sys.stderr)
    print(f"{rss / 1024:.0f} {pss / 1024:.0f} {len(pids)}")
finally:
    for p in reversed(tree(child.pid)):
        try:
            os.kill(p, 15)
        except OSError:
            pass
    child.wait()
