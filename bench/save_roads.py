#!/usr/bin/env python3
"""Whole saves of the 2415-page manual, process against process: quorvan-runner started, the files opened, one
plan applied, the process ended, beside mutool doing the same job on the same input. The merges take pages of
the manual and of the 175-page file. Runs alternate between the two sides; the figures are medians. Prints the
road each save took (the answer's "road").

    save_roads.py RUNNER [RUNS]        (QUORVAN_PDFIUM_LIB names PDFium's library; QUORVAN_SAVE_CASES=words,...
                                        runs only the cases whose names hold one of the words)
"""

import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.join(ROOT, "tests", "fixtures", "corpus", "large-r-refman-2415p.pdf")
PAGES = 2415
OTHER = os.path.join(ROOT, "tests", "fixtures", "corpus", "cjk-ctex-manual-175p.pdf")
OTHER_PAGES = 175
DELETED = 5  # 0-based

HIGHLIGHT = {"kind": "highlight", "page": 0, "x": 0.1, "y": 0.7, "width": 0.3, "height": 0.03,
             "color": [255, 255, 0], "opacity": 0.5}
CALLOUT = {"page": 0, "x": 0.55, "y": 0.2, "width": 0.3, "height": 0.06, "tip": [0.4, 0.1],
           "color": [0, 0, 255], "contents": "выноска"}


def pages(skip=None, turned=None):
    return [{"source": 1, "pageIndex": i, "rotationDeg": 90 if i == turned else 0} for i in range(PAGES) if i != skip]


def span(source, first, last):
    """Pages first..last (1-based, inclusive) of source 1 (the manual) or 2 (the 175-page file)."""
    return [{"source": source, "pageIndex": i, "rotationDeg": 0} for i in range(first - 1, last)]


# A partial merge: the manual's first half, then the 175-page file's first half. A reorder across files: the
# 175-page file's first half, the whole manual, then the 175-page file's second half.
HALF, OTHER_HALF = PAGES // 2, OTHER_PAGES // 2
PARTIAL = span(1, 1, HALF) + span(2, 1, OTHER_HALF)
ACROSS = span(2, 1, OTHER_HALF) + span(1, 1, PAGES) + span(2, OTHER_HALF + 1, OTHER_PAGES)


def children_cpu():
    """User and system seconds of the children waited for so far."""
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    return used.ru_utime + used.ru_stime


def run_ours(runner, plan, out):
    """The runner's whole life for one save: wall and CPU seconds, the answer's road and warnings."""
    sources = [SOURCE] + ([OTHER] if any(p["source"] == 2 for p in plan["pages"]) else [])
    requests = [{"cmd": "open_document", "args": {"path": path}} for path in sources]
    requests.append({"cmd": "apply_plan", "args": {"plan": plan, "path": out}})
    text = "".join(json.dumps(r, ensure_ascii=False) + "\n" for r in requests)
    cpu, started = children_cpu(), time.monotonic()
    done = subprocess.run([runner], input=text.encode(), capture_output=True, check=False)
    took, cpu = time.monotonic() - started, children_cpu() - cpu
    answers = [json.loads(line) for line in done.stdout.decode().splitlines() if line.strip()]
    if len(answers) < len(requests) or "ok" not in answers[-1]:
        sys.exit("apply_plan failed: %s" % (answers[len(sources):] or done.stderr.decode()[-400:]))
    saved = answers[-1]["ok"]
    return took, cpu, saved.get("road", "?"), saved.get("warnings", [])


def run_peer(argv):
    cpu, started = children_cpu(), time.monotonic()
    subprocess.run(argv, capture_output=True, check=True)
    return time.monotonic() - started, children_cpu() - cpu


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    runner = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    work = tempfile.mkdtemp(prefix="quorvan-save-roads-")
    ours_out, peer_out = os.path.join(work, "ours.pdf"), os.path.join(work, "peer.pdf")
    kept = "1-%d,%d-%d" % (DELETED, DELETED + 2, PAGES)
    cases = [
        ("one highlight", {"pages": pages(), "annotations": [HIGHLIGHT]},
         ["mutool", "clean", SOURCE, peer_out], 1.0),
        ("one highlight and a callout", {"pages": pages(), "annotations": [HIGHLIGHT], "callouts": [CALLOUT]},
         ["mutool", "clean", SOURCE, peer_out], None),
        ("one page deleted", {"pages": pages(DELETED)},
         ["mutool", "merge", "-o", peer_out, SOURCE, kept], 0.5),
        ("one page deleted and a highlight", {"pages": pages(DELETED), "annotations": [HIGHLIGHT]},
         ["mutool", "merge", "-o", peer_out, SOURCE, kept], 1.0),
        # PDFium's whole save, the passes over what it wrote (the kept pages' labels, the version, with a callout
        # its font) in one qpdf session; qpdf's own cut and turn beside it.
        ("one page deleted and one turned", {"pages": pages(DELETED, turned=0)},
         ["qpdf", "--rotate=+90:1", SOURCE, "--pages", ".", kept, "--", peer_out], None),
        ("one page deleted, one turned and a callout",
         {"pages": pages(DELETED, turned=0), "callouts": [CALLOUT]},
         ["qpdf", "--rotate=+90:1", SOURCE, "--pages", ".", kept, "--", peer_out], None),
        ("two whole files merged", {"pages": span(1, 1, PAGES) + span(2, 1, OTHER_PAGES)},
         ["mutool", "merge", "-o", peer_out, SOURCE, OTHER], 0.5),
        ("a partial merge", {"pages": PARTIAL},
         ["mutool", "merge", "-o", peer_out, SOURCE, "1-%d" % HALF, OTHER, "1-%d" % OTHER_HALF], 1.0),
        ("a reorder across files", {"pages": ACROSS},
         ["mutool", "merge", "-o", peer_out, OTHER, "1-%d" % OTHER_HALF, SOURCE, "1-%d" % PAGES, OTHER,
          "%d-%d" % (OTHER_HALF + 1, OTHER_PAGES)], 1.0),
    ]
    only = os.environ.get("QUORVAN_SAVE_CASES")
    if only:
        cases = [c for c in cases if any(word in c[0] for word in only.split(","))]
    medians = {}
    print("whole process against whole process, %d alternating runs each, median seconds (wall, then CPU: user + "
          "system); load average %.1f on %d cores:" % (runs, os.getloadavg()[0], os.cpu_count()))
    for name, plan, peer, goal in cases:
        ours, ours_cpu, theirs, theirs_cpu, roads, warnings = [], [], [], [], set(), set()
        for _ in range(runs):
            took, cpu, road, warned = run_ours(runner, plan, ours_out)
            ours.append(took)
            ours_cpu.append(cpu)
            roads.add(road)
            warnings.update(warned)
            took, cpu = run_peer(peer)
            theirs.append(took)
            theirs_cpu.append(cpu)
        o, t = statistics.median(ours), statistics.median(theirs)
        oc, tc = statistics.median(ours_cpu), statistics.median(theirs_cpu)
        medians[name] = (o, oc)
        line = "  %-34s ours %6.2f (CPU %5.2f)  %-12s %6.2f (CPU %5.2f)  ratio %.2f (CPU %.2f)" % (
            name, o, oc, peer[1], t, tc, o / t, oc / tc)
        if goal is not None:
            line += " (goal <= %.1f)" % goal
        line += "  road %s" % ",".join(sorted(roads))
        if warnings:
            line += "  warnings: %s" % "; ".join(sorted(warnings))
        print(line, flush=True)
    # The same save with and without one callout, on the same road.
    for plain_case, callout_case in (("one highlight", "one highlight and a callout"),
                                     ("one page deleted and one turned", "one page deleted, one turned and a callout")):
        if plain_case in medians and callout_case in medians:
            (plain, plain_cpu), (with_callout, with_callout_cpu) = medians[plain_case], medians[callout_case]
            print("  a callout adds %.0f%% (CPU %.0f%%) to the save of %s (goal <= 10%%)" % (
                (with_callout / plain - 1) * 100, (with_callout_cpu / plain_cpu - 1) * 100, plain_case))
    for f in (ours_out, peer_out):
        if os.path.exists(f):
            os.remove(f)
    os.rmdir(work)


if __name__ == "__main__":
    main()
