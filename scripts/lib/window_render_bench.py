"""The window's render road beside `mutool draw`, run by scripts/window-bench.sh:

    window_render_bench.py PROBE PDF RUNS

PROBE is the window probe; with QUORVAN_PROBE_RENDER_PDF it opens PDF through the real commands, draws its
first 20 pages 1275 px wide (150 dpi of a letter page) on the page extension's road and prints the CPU its
processes spent. mutool draws the same pages at 150 dpi into PPM files. Runs alternate; medians are printed.
"""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

probe, pdf, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
PAGES, DPI = 20, 150
work = tempfile.mkdtemp(prefix="window-bench-")


def ours():
    """(open + renders, renders) CPU seconds of the probe's processes and the program's page faults while
    rendering, or None."""
    env = dict(os.environ, QUORVAN_PROBE_RENDER_PDF=pdf)
    for sub in ("home", "cache", "data", "tmp"):
        os.makedirs(os.path.join(work, sub), exist_ok=True)
    env.update(HOME=f"{work}/home", XDG_CACHE_HOME=f"{work}/cache", XDG_DATA_HOME=f"{work}/data", TMPDIR=f"{work}/tmp")
    out = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1600x1200x24", probe], env=env, capture_output=True,
                         text=True, timeout=600).stdout
    m = re.search(r"open \+ renders ([\d.]+) s, renders ([\d.]+) s, .* while rendering (\d+)", out)
    return (float(m.group(1)), float(m.group(2)), int(m.group(3))) if m else None


def mutool():
    """User + system CPU seconds of the whole mutool process."""
    child = subprocess.Popen(["/usr/bin/mutool", "draw", "-q", "-r", str(DPI), "-o", f"{work}/m%d.ppm", pdf,
                              f"1-{PAGES}"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = status
    return usage.ru_utime + usage.ru_stime if status == 0 else None


both, renders, faults, peer = [], [], [], []
ours()  # one launch not counted: the caches filled
for _ in range(runs):
    r = ours()
    if r:
        both.append(r[0])
        renders.append(r[1])
        faults.append(r[2])
    m = mutool()
    if m is not None:
        peer.append(m)
shutil.rmtree(work, ignore_errors=True)
if not both or not peer:
    sys.exit("window-bench: no figures (the probe or mutool failed)")
a, b, p = statistics.median(both), statistics.median(renders), statistics.median(peer)
print(f"{PAGES} pages at {DPI} dpi of {os.path.basename(pdf)}, CPU user + system, median of {len(both)} / {len(peer)}:")
print(f"  window road, open + renders  {a * 1e3:8.0f} ms   mutool draw (whole process) {p * 1e3:8.0f} ms   "
      f"ratio {a / p:.2f} (goal <= 1.0)")
print(f"  window road, renders alone   {b * 1e3:8.0f} ms   ratio {b / p:.2f}")
print(f"  the program's page faults during the renders: {statistics.median(faults):.0f}")
