#!/usr/bin/env bash
# The window against the programs a reader would pick instead (not part of the tests), under Xvfb:
#  render  the window probe with the real commands opens the 2415-page manual and draws its first 20 pages at
#          150 dpi one after another through the page extension (shared memory into the page's ArrayBuffer),
#          and prints the CPU, user + system, that the program and its web processes spent from before the open
#          to the last answer; `mutool draw -r 150` writes the same pages, its whole process;
#  memory  the program, evince and the minimal WebKitGTK 4.1 program (bench/minimal_webview.cpp, built here: the
#          floor of any program on WebKitGTK) each started with the manual on a display of their own, given five
#          seconds, then Page Down pressed 100 times (xdotool, 0.15 s apart), five seconds' rest, and the resident
#          and proportional memory of the program's whole process tree (for this program the window and its web
#          processes) summed, with each process's own figures (anonymous, file, shmem, shared) beside;
#  paging  the program and PDF.js's viewer (pdfjs-dist in Debian's Chromium, e2e/bench/pdfjs_viewer_peer.html)
#          each on a display of its own, both open on the manual at once, the same window size, device scale 1 and
#          page width (the program's fit-page width); Page Down pressed on each through 100 pages in alternating
#          blocks of 20, a page counted once its pixels are on screen (each side reports its page drawn, the
#          frame after: this program through its launch trace, PDF.js to the console); pages per second each,
#          the ratio, and each run's ratio.
# The programs take turns; medians of QUORVAN_BENCH_RUNS runs (5 for the renders, 3 for the memory and paging).
#   bash scripts/window-bench.sh [build-folder] [render|memory|paging]
# mupdf-tools, evince, Xvfb, xauth, xdotool, D-Bus and WebKitGTK's headers are installed from Debian's packages when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
only="${2:-}"
probe="$PWD/$build/apps/desktop/platform/quorvan_window_probe"
program="$PWD/$build/apps/desktop/platform/quorvan"
manual="$PWD/tests/fixtures/corpus/large-r-refman-2415p.pdf"
for need in "$probe" "$program"; do
  [ -x "$need" ] || { echo "window-bench: missing $need (make build)" >&2; exit 1; }
done
missing=()
command -v mutool >/dev/null || missing+=(mupdf-tools)
command -v evince >/dev/null || missing+=(evince)
command -v xdotool >/dev/null || missing+=(xdotool)
command -v dbus-run-session >/dev/null || missing+=(dbus)
command -v xvfb-run >/dev/null || missing+=(xvfb xauth)
pkg-config --exists webkit2gtk-4.1 || missing+=(libwebkit2gtk-4.1-dev)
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

if [ "$only" = paging ]; then
  pdfjs="$PWD/apps/desktop/ui/node_modules/pdfjs-dist"
  [ -d "$pdfjs" ] || { echo "window-bench: missing $pdfjs (bash scripts/setup-ui.sh)" >&2; exit 1; }
  command -v chromium >/dev/null || { echo "window-bench: missing chromium" >&2; exit 1; }
  exec /usr/bin/python3 scripts/lib/window_paging_rate.py "$program" "$manual" \
    "$PWD/apps/desktop/ui/e2e/bench/pdfjs_viewer_peer.html" "$pdfjs" "${QUORVAN_BENCH_PAGES:-100}" 20 "${QUORVAN_BENCH_RUNS:-3}"
fi
if [ "$only" != memory ]; then
  /usr/bin/python3 scripts/lib/window_render_bench.py "$probe" "$manual" "${QUORVAN_BENCH_RUNS:-5}"
fi
[ "$only" != render ] || exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
floor="$work/minimal-webview"
# shellcheck source=scripts/lib/minimal-webview.sh
. scripts/lib/minimal-webview.sh
build_minimal_webview "$floor" || { echo "window-bench: the minimal WebKitGTK program did not build" >&2; exit 1; }
runs="${QUORVAN_BENCH_RUNS:-3}"
names=(quorvan evince webkit)
declare -A cmd=([quorvan]="$program" [evince]="$(command -v evince)" [webkit]="$floor")
# One program's figures after the paging (window_paging_rss.py's output) into "$3", on a display and in a HOME
# of its own; each process's largest mappings go to standard error when QUORVAN_BENCH_MAPS asks for them.
paged() {
  local home="$work/home-$1-$RANDOM"
  mkdir -p "$home/home" "$home/cache" "$home/data" "$home/config" "$home/tmp"
  HOME="$home/home" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    TMPDIR="$home/tmp" xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" dbus-run-session -- \
    /usr/bin/python3 scripts/lib/window_paging_rss.py 100 -- "$2" "$manual" >"$3" 2> >(grep '^  ' >&2 || true)
}
figures=()
for ((r = 1; r <= runs; r++)); do
  for name in "${names[@]}"; do
    out="$work/$name-$r.txt"
    paged "$name" "${cmd[$name]}" "$out" || true
    figures+=("$name=$out")
  done
done
echo "memory after paging through 100 pages of $(basename "$manual"), median of $runs runs, load $(cut -d' ' -f1-3 /proc/loadavg):"
/usr/bin/python3 scripts/lib/window_paging_rss.py --summary "${figures[@]}"
echo "(goal: this program's RSS at most evince's; webkit is the minimal WebKitGTK 4.1 program, a window and a web view"
echo " with a one-line page, paged the same way: the least a program on WebKitGTK holds)"
