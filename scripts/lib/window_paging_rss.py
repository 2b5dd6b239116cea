"""One program's memory after paging through a file on an X display, run by scripts/window-bench.sh:

    window_paging_rss.py PAGES -- COMMAND...
    window_paging_rss.py --summary NAME=FILE...

Starts COMMAND (the file on its command line), waits until its window has been up for SETTLE seconds (5), gives
it the keyboard focus and presses Page Down PAGES times, one key every STEP seconds (0.15), then waits SETTLE
seconds more and prints, in MB, one line "process COMM RSS PSS ANON FILE SHMEM SHARED" for each process of the
program's tree (for this program: the window and its web processes; ANON, FILE and SHMEM the resident memory of
each kind, SHARED what is resident and mapped by another process too) and last "RSS PSS PROCESSES", summed over
the tree. With QUORVAN_BENCH_MAPS=N each process's N largest mappings by resident size, anonymous ones summed,
go to standard error.

--summary reads such outputs, one run a file, and prints for each NAME the medians over its runs: the tree's
sums and each process's figures (processes of one name added up within a run); last, what the first NAME's tree
holds above the last NAME's.
"""

import os
import statistics
import subprocess
import sys
import time

from process_tree import tree

SETTLE = float(os.environ.get("QUORVAN_BENCH_SETTLE", "5"))
STEP = float(os.environ.get("QUORVAN_BENCH_STEP", "0.15"))
MAPS = int(os.environ.get("QUORVAN_BENCH_MAPS", "0") or "0")
FIELDS = ("RSS", "PSS", "anon", "file", "shmem", "shared")


def read_kb(path, keys):
    """The "Key: N kB" lines of a /proc file named in `keys`, in kB (0 when missing)."""
    got = dict.fromkeys(keys, 0)
    try:
        with open(path) as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in got:
                    got[key] = int(rest.split()[0])
    except (OSError, ValueError, IndexError):
        pass
    return got


def memory(pid):
    """RSS, PSS, anonymous, file, shmem and shared resident memory of one process in kB."""
    roll = read_kb(f"/proc/{pid}/smaps_rollup", ("Rss", "Pss", "Shared_Clean", "Shared_Dirty"))
    status = read_kb(f"/proc/{pid}/status", ("RssAnon", "RssFile", "RssShmem"))
    return (roll["Rss"], roll["Pss"], status["RssAnon"], status["RssFile"], status["RssShmem"],
            roll["Shared_Clean"] + roll["Shared_Dirty"])


def largest_mappings(pid, count):
    """The `count` largest mappings of a process by RSS in kB, as (kB, name); anonymous ones under one name."""
    sizes = {}
    name = None
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                head = line.split()
                if not head:
                    continue
                if "-" in head[0] and not head[0].endswith(":"):
                    name = head[5] if len(head) > 5 else "[anonymous]"
                elif head[0] == "Rss:":
                    sizes[name] = sizes.get(name, 0) + int(head[1])
    except OSError:
        pass
    return sorted(((kb, n) for n, kb in sizes.items()), reverse=True)[:count]


def window_of(pid):
    for _ in range(600):
        for p in tree(pid):
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(p)], capture_output=True,
                                 text=True).stdout.split()
            if out:
                return out[-1]
        time.sleep(0.1)
    return None


def measure(pages, command):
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
            figures = memory(p)
            rss += figures[0]
            pss += figures[1]
            try:
                with open(f"/proc/{p}/comm") as f:
                    comm = f.read().strip().replace(" ", "_") or "?"
            except OSError:
                comm = "?"
            print("process", comm, *(f"{kb / 1024:.0f}" for kb in figures))
            for kb, name in largest_mappings(p, MAPS):
                print(f"  {comm} {kb / 1024:7.1f} MB  {name}", file=sys.stderr)
        print(f"{rss / 1024:.0f} {pss / 1024:.0f} {len(pids)}")
    finally:
        for p in reversed(tree(child.pid)):
            try:
                os.kill(p, 15)
            except OSError:
                pass
        child.wait()


def runs_of(path):
    """One run's output: the tree's (RSS, PSS, processes) and each process name's figures summed."""
    total, per = None, {}
    with open(path) as f:
        for line in f:
            words = line.split()
            if len(words) == 2 + len(FIELDS) and words[0] == "process":
                sums = per.setdefault(words[1], [0] * len(FIELDS))
                for i, value in enumerate(words[2:]):
                    sums[i] += int(value)
            elif len(words) == 3 and all(w.isdigit() for w in words):
                total = tuple(int(w) for w in words)
    return total, per


def median(values):
    return f"{statistics.median_low(values):.0f}" if values else "-"


def summary(named):
    """The table of medians; last, what the first NAME holds above the last one (the floor)."""
    medians = {}
    print(f"  {'':9}{'':22}" + "".join(f"{f:>8}" for f in FIELDS) + "  (MB)")
    for name, paths in named.items():
        runs = [runs_of(p) for p in paths]
        totals = [t for t, _ in runs if t]
        if totals:
            medians[name] = [statistics.median_low([t[i] for t in totals]) for i in (0, 1)]
        procs = totals[-1][2] if totals else "-"
        tree_of = f"tree of {procs} process" + ("" if procs == 1 else "es")
        print(f"  {name:<9}{tree_of:<22}" + f"{median([t[0] for t in totals]):>8}" +
              f"{median([t[1] for t in totals]):>8}")
        comms = []
        for _, per in runs:
            comms.extend(c for c in per if c not in comms)
        for comm in comms:
            cells = [median([per[comm][i] for _, per in runs if comm in per]) for i in range(len(FIELDS))]
            print(f"  {'':9}{comm[:21]:<22}" + "".join(f"{c:>8}" for c in cells))
    first, last = list(named)[0], list(named)[-1]
    if first != last and first in medians and last in medians:
        print(f"  {first} above {last} (the floor): RSS {medians[first][0] - medians[last][0]:.0f} MB, "
              f"PSS {medians[first][1] - medians[last][1]:.0f} MB")


if __name__ == "__main__":
    if sys.argv[1] == "--summary":
        named = {}
        for arg in sys.argv[2:]:
            name, _, path = arg.partition("=")
            named.setdefault(name, []).append(path)
        summary(named)
    else:
        measure(int(sys.argv[1]), sys.argv[sys.argv.index("--") + 1:])
