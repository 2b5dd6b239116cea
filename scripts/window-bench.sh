#!/usr/bin/env bash
# The window against the programs a reader would pick instead (not part of the tests), under Xvfb:
#  render  the window probe with the real commands opens the 2415-page manual and draws its first 20 pages at
#          150 dpi one after another through the page extension (shared memory into the page's ArrayBuffer),
#          and prints the CPU, user + system, that the program and its web processes spent from before the open
#          to the last answer; `mutool draw -r 150` writes the same pages, its whole process;
#  memory  the program and evince each started with the manual on a display of their own, given five seconds,
#          then Page Down pressed 100 times (xdotool, 0.15 s apart), five seconds' rest, and the resident memory
#          of the program's whole process tree (for this program the window and its web processes) summed.
# The programs take turns; medians of QUORVAN_BENCH_RUNS runs (5 for the renders, 3 for the memory).
#   bash scripts/window-bench.sh [build-folder] [render|memory]
# mupdf-tools, evince, Xvfb, xauth, xdotool and D-Bus are installed from Debian's packages when missing.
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

if [ "$only" != memory ]; then
  /usr/bin/python3 scripts/lib/window_render_bench.py "$probe" "$manual" "${QUORVAN_BENCH_RUNS:-5}"
fi
[ "$only" != render ] || exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { sort -n | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : "-" }'; }
# One program's "RSS PSS PROCESSES" after the paging, on a display and in a HOME of its own.
paged() {
  local home="$work/home-$1-$RANDOM"
  mkdir -p "$home/home" "$home/cache" "$home/data" "$home/config" "$home/tmp"
  HOME="$home/home" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    TMPDIR="$home/tmp" xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" dbus-run-session -- \
    /usr/bin/python3 scripts/lib/window_paging_rss.py 100 -- "$2" "$manual" 2>/dev/null | tail -1
}
declare -A rss=() pss=() procs=()
for ((r = 1; r <= ${QUORVAN_BENCH_RUNS:-3}; r++)); do
  for name in quorvan evince; do
    cmd="$program"
    [ "$name" = quorvan ] || cmd="$(command -v evince)"
    read -r a b c <<<"$(paged "$name" "$cmd")"
    rss[$name]+="$a "
    pss[$name]+="$b "
    procs[$name]="$c"
  done
done
echo "memory after paging through 100 pages of $(basename "$manual"), whole process tree, median of ${QUORVAN_BENCH_RUNS:-3}:"
for name in quorvan evince; do
  printf '  %-8s RSS %6s MB   PSS %6s MB   (%s processes)\n' "$name" "$(echo "${rss[$name]}" | tr ' ' '\n' | grep . | median)" \
    "$(echo "${pss[$name]}" | tr ' ' '\n' | grep . | median)" "${procs[$name]}"
done
echo "(goal: this program's RSS at most evince's)"
