#!/usr/bin/env bash
# The window's render road against `mutool draw` (not part of the tests): the window probe under Xvfb with the
# real commands opens the 2415-page manual and draws its first 20 pages at 150 dpi one after another through the
# page extension (shared memory into the page's ArrayBuffer), and prints the CPU, user + system, that the program
# and its web processes spent from before the open to the last answer; `mutool draw -r 150` writes the same pages,
# its whole process. The two take turns; medians of QUORVAN_BENCH_RUNS runs (5).
#   bash scripts/window-bench.sh [build-folder]
# mupdf-tools, Xvfb and xauth are installed from Debian's packages when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
probe="$PWD/$build/apps/desktop/platform/quorvan_window_probe"
[ -x "$probe" ] || { echo "window-bench: missing $probe (make build)" >&2; exit 1; }
missing=()
command -v mutool >/dev/null || missing+=(mupdf-tools)
command -v xvfb-run >/dev/null || missing+=(xvfb xauth)
if [ ${#missing[@]} -gt 0 ]; then
  echo "window-bench: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null || {
    $sudo apt-get update >/dev/null && $sudo apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
  }
fi
export LANG=C.UTF-8 QUORVAN_UPDATE_FEED=
unset QUORVAN_SELFTEST QUORVAN_GPU QUORVAN_DEVTOOLS QUORVAN_PROBE_BENCH QUORVAN_PDFIUM_LIB LC_ALL LC_MESSAGES || true
exec /usr/bin/python3 scripts/lib/window_render_bench.py "$probe" "$PWD/tests/fixtures/corpus/large-r-refman-2415p.pdf" \
  "${QUORVAN_BENCH_RUNS:-5}"
