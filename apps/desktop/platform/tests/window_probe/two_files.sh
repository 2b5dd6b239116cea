#!/bin/sh
# Inside the test's display: the program with two files named on its command line, in their folder as a user
# types them. The question about them is answered «Объединить в один» by the keyboard (Tab round the question's
# three controls back to it, then Enter) or by a click on that button, the one saturated colour on the dimmed
# screen; then the window's title names both files and the page grid shows the sheets of both.
#   two_files.sh PROGRAM FOLDER FIRST SECOND PAGES keys|click OUT
set -u
program=$1; folder=$2; first=$3; second=$4; pages=$5; how=$6; out=$7
fail() { echo "two files, merged by $how: $*"; exit 1; }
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
  xdotool key --delay 200 Tab Tab Tab Return
else
  set -- $(echo "$box" | tr 'x+' '  ')
  xdotool mousemove $(($3 + $1 / 2)) $(($4 + $2 / 2)) click 1
fi
wanted="$first и ещё 1 — QuorvanPDF"
for _ in $(seq 120); do [ "$(title)" = "$wanted" ] && break; sleep 0.5; done
[ "$(title)" = "$wanted" ] || fail "the window's title is «$(title)», not «$wanted»"
shown=0
for _ in $(seq 120); do
  grab
  shown=$(sheets)
  [ "$shown" -eq "$pages" ] && exit 0
  sleep 0.5
done
fail "the page grid shows $shown sheets, not $pages"
