#!/bin/sh
# Inside the test's display: the program with two files named on its command line, in their folder as a user
# types them. The question about them opens on «Объединить в один». By the keyboard it is answered «Открыть по
# отдельности»: Shift+Tab round back to its last control, Tab round forth to its first, Tab on to that button,
# Enter; with Tab or Shift+Tab dead the keys merge or answer nothing. Then the window's title names the first
# file alone. By a click it is answered «Объединить в один», the one saturated colour on the dimmed screen;
# then the title names both files and the page grid shows the sheets of both.
#   two_files.sh PROGRAM FOLDER FIRST SECOND PAGES keys|click OUT
set -u
program=$1; folder=$2; first=$3; second=$4; pages=$5; how=$6; out=$7
fail() { echo "two files, answered by $how: $*"; exit 1; }
shot="$out/two-$how.png"
grab() { import -window root "$shot" 2>/dev/null; }
# The question's primary button: the box of the pixels more than half saturated.
button_box() { convert "$shot" -alpha off -colorspace HSL -channel G -separate +channel -threshold 50% -format %@ info: 2>/dev/null; }
# The grid's sheets: bright areas of a sheet's size.
sheets() {
  convert "$shot" -alpha off -colorspace gray -threshold 85% -define connected-components:verbose=true \
    -define connected-components:area-threshold=4000 -connected-components 8 null: | grep -c 'gray(255)$'
}
title() { xprop -id "$window" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }

cd "$folder" || fail "no folder"
timeout 300 "$program" "$first" "$second" >"$out/two-$how.log" 2>&1 &
app=$!
trap 'kill "$app" 2>/dev/null; wait "$app" 2>/dev/null' EXIT
box=""
for _ in $(seq 240); do
  grab
  box=$(button_box)
  case $box in 0x0* | "") box="" ;; *) break ;; esac
  sleep 0.5
done
[ -n "$box" ] || fail "no question on the screen"
window=$(xdotool search --onlyvisible --classname '^app\.quorvan\.desktop$' | sed -n 1p)
[ -n "$window" ] || fail "no window"
xdotool windowfocus --sync "$window"
if [ "$how" = keys ]; then
  xdotool key --delay 200 shift+Tab Tab Tab Return
  wanted="$first — QuorvanPDF"
else
  set -- $(echo "$box" | tr 'x+' '  ')
  xdotool mousemove $(($3 + $1 / 2)) $(($4 + $2 / 2)) click 1
  wanted="$first и ещё 1 — QuorvanPDF"
fi
for _ in $(seq 120); do [ "$(title)" = "$wanted" ] && break; sleep 0.5; done
[ "$(title)" = "$wanted" ] || fail "the window's title is «$(title)», not «$wanted»"
[ "$how" = keys ] && exit 0
shown=0
for _ in $(seq 120); do
  grab
  shown=$(sheets)
  [ "$shown" -eq "$pages" ] && exit 0
  sleep 0.5
done
fail "the page grid shows $shown sheets, not $pages"
