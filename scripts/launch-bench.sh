#!/usr/bin/env bash
# The window's launch against evince and mupdf (not part of the tests): each program started on a fresh Xvfb
# with a file on its command line, the screen grabbed until it rests, for the corpus's 4-page file and the
# 2415-page manual. Two figures a run, both in ms since the program was started:
#   shown  the window first holds more than its empty background (for this program: the page's first paint);
#   page   the page area (the middle of the window) first looks as it does at rest: the first page painted.
# For this program also "own": the web page's own first paint, ms since it was started (the watch gives the trace
# its start, so the loading of its libraries counts), from its launch trace (the step "page painted":
# the web view's first draw once the page's load has committed; under the launch preview, held back from the
# screen); beside it the same step of a minimal WebKitGTK 4.1 program (bench/minimal_webview.cpp, built here: a
# window with a web view, no GPU, loading a one-line page from a custom scheme), started the same way.
# The same method for every program (scripts/lib/first_paint_watch.py); medians of QUORVAN_BENCH_RUNS runs (3),
# after one launch of each program that is not counted (its caches filled).
#   bash scripts/launch-bench.sh [build-folder]
# QUORVAN_BENCH_SHOTS, when it names a folder, receives each resting screen (PNG) to look at.
# evince, mupdf, Xvfb, D-Bus, Python's imaging library and WebKitGTK's headers are installed from Debian's
# packages when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${QUORVAN_BENCH_RUNS:-3}"
program="$PWD/$build/apps/desktop/platform/quorvan"
[ -x "$program" ] || { echo "launch-bench: missing $program (make build)" >&2; exit 1; }

missing=()
command -v evince >/dev/null || missing+=(evince)
[ -x /usr/lib/mupdf/mupdf-x11 ] || missing+=(mupdf)
command -v xvfb-run >/dev/null || missing+=(xvfb xauth)
command -v dbus-run-session >/dev/null || missing+=(dbus)
/usr/bin/python3 -c "from PIL import ImageGrab" 2>/dev/null || missing+=(python3-pil)
pkg-config --exists webkit2gtk-4.1 || missing+=(libwebkit2gtk-4.1-dev)
if [ ${#missing[@]} -gt 0 ]; then
  echo "launch-bench: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null || {
    $sudo apt-get update >/dev/null && $sudo apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
  }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LANG=C.UTF-8 QUORVAN_UPDATE_FEED= QUORVAN_LAUNCH_TRACE=1
unset QUORVAN_SELFTEST QUORVAN_GPU QUORVAN_DEVTOOLS LC_ALL LC_MESSAGES || true

median() { tr ' ' '\n' | { grep -v '^-$' || true; } | sort -n | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : "-" }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2fx", a / b }'; }

peer="$work/minimal-webview"
# shellcheck source=scripts/lib/minimal-webview.sh
. scripts/lib/minimal-webview.sh
build_minimal_webview "$peer" ||
  { echo "launch-bench: the minimal WebKitGTK program did not build" >&2; exit 1; }

names=(quorvan evince mupdf webkit)
declare -A cmd=(
  [quorvan]="$program"
  [evince]="evince"
  [mupdf]="/usr/lib/mupdf/mupdf-x11"
  [webkit]="$peer"
)

# One launch on a display of its own, its own HOME per program: prints "shown page own" (ms), "- - -" on
# failure, own "-" for the peers; the resting screen goes to $3.png.
one() {
  local name="$1" file="$2" out="$3" home="$work/home-$1"
  mkdir -p "$home/home" "$home/cache" "$home/data" "$home/config" "$home/tmp"
  rm -f "$out.txt"
  HOME="$home/home" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    TMPDIR="$home/tmp" xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" dbus-run-session -- \
    sh -c 'exec /usr/bin/python3 scripts/lib/first_paint_watch.py "$DISPLAY" "$@"' sh "$out" -- ${cmd[$name]} "$file" \
    >/dev/null 2>"$work/err-$name" || true
  local own
  own=$(awk '$1 == "launch" && $3 == "page" && $4 == "painted" { printf "%.0f", $2; found = 1; exit }
    END { if (!found) print "-" }' "$out.log" 2>/dev/null || echo -)
  if [ -s "$out.txt" ]; then
    echo "$(cat "$out.txt") $own"
  elif [ "$name" = webkit ]; then
    echo "- - $own"  # its one line leaves the middle of the window blank: only its trace counts
  else
    echo "launch-bench: $name on $(basename "$file"): $(tail -3 "$work/err-$name")" >&2
    echo "- - -"
  fi
}

echo "launch to first page painted under Xvfb (1600x1200), ms since start, median of $runs runs; shown = window's first paint"
printf '%-26s %-8s %8s %8s %8s %10s %10s\n' file program shown page own "page/ours" "shown/ours"
for file in tests/fixtures/corpus/text-latex-4pages.pdf tests/fixtures/corpus/large-r-refman-2415p.pdf; do
  declare -A shown=() page=() own=()
  for name in "${names[@]}"; do
    one "$name" "$PWD/$file" "$work/warm" >/dev/null
    s=() p=() o=()
    for ((r = 1; r <= runs; r++)); do
      read -r a b c <<<"$(one "$name" "$PWD/$file" "$work/$name-$(basename "$file" .pdf)")"
      s+=("$a") p+=("$b") o+=("$c")
    done
    shown[$name]=$(echo "${s[*]}" | median)
    page[$name]=$(echo "${p[*]}" | median)
    own[$name]=$(echo "${o[*]}" | median)
    [ -z "${QUORVAN_BENCH_SHOTS:-}" ] || cp "$work/$name-$(basename "$file" .pdf).png" "$QUORVAN_BENCH_SHOTS/" 2>/dev/null || true
  done
  for name in "${names[@]}"; do
    printf '%-26s %-8s %8s %8s %8s %10s %10s\n' "$(basename "$file")" "$name" "${shown[$name]}" "${page[$name]}" "${own[$name]}" \
      "$(ratio "${page[quorvan]}" "${page[$name]}")" "$(ratio "${shown[quorvan]}" "${shown[$name]}")"
  done
  printf '%-26s own first paint against the minimal WebKitGTK program: %s (goal <= 1.10x)\n' "$(basename "$file")" \
    "$(ratio "${own[quorvan]}" "${own[webkit]}")"
done
echo "(page/ours and shown/ours: this program's time over the peer's; at most 1.00x is the goal against evince;"
echo " own: the web page's own first paint, ms since the process was started; webkit is the minimal WebKitGTK program,"
echo " whose page is one line)"
