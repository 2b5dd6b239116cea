#!/usr/bin/env bash
# Runs every benchmark program of a benchmark build, one after another.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
for exe in "$build"/bench/*_bench; do
  [ -x "$exe" ] || continue
  echo "== $(basename "$exe")"
  "$exe"
done

# Whole saves of the 2415-page manual through the headless runner beside mutool, with the road each took.
runner="${DESKTOP_BUILD:-build}/apps/desktop/host/quorvan-runner"
if [ -x "$runner" ] && command -v mutool >/dev/null; then
  echo "== save roads"
  QUORVAN_PDFIUM_LIB="${QUORVAN_PDFIUM_LIB:-$PWD/vendor/pdfium/linux-x64/lib/libpdfium.so}" \
    python3 bench/save_roads.py "$runner" "${QUORVAN_BENCH_RUNS:-5}"
fi

# The window's render answer roads (needs the desktop build and Xvfb).
probe="${DESKTOP_BUILD:-build}/apps/desktop/platform/quorvan_window_probe"
if [ -x "$probe" ] && command -v xvfb-run >/dev/null; then
  echo "== window render roads"
  work="$(mktemp -d)"
  mkdir -p "$work/home" "$work/cache" "$work/data" "$work/tmp"
  HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" TMPDIR="$work/tmp" LANG=C.UTF-8 \
    QUORVAN_PROBE_BENCH=25 xvfb-run -a -s "-screen 0 1600x1200x24" "$probe" 2>/dev/null || true
  rm -rf "$work"
fi
