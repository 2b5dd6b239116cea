#!/bin/sh
# Inside the test's display: the program with a file, the screen grabbed while its launch preview shows
# (preview.png) and once the page rests after the hand-over (rest.png), the launch trace in preview.log.
#   preview_shots.sh PROGRAM FILE OUT
set -u
program=$1; sample=$2; out=$3
QUORVAN_LAUNCH_TRACE=1 timeout 300 "$program" "$sample" >"$out/preview.log" 2>&1 &
app=$!
stepped() { grep -q "^launch .* $1" "$out/preview.log"; }
# The screen holds more than the empty root and the window's background: something is drawn.
drawn() { [ "$(convert "$1" -format %k info: 2>/dev/null || echo 0)" -gt 8 ]; }
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
ticks=0
while [ "$ticks" -lt 3000 ] && kill -0 "$app" 2>/dev/null && ! stepped "preview \(handed over\|not shown\)"; do
  if [ ! -e "$out/preview.png" ] && stepped "preview shown"; then
    import -window root "$out/shot.png" 2>/dev/null
    # Kept only when grabbed before the hand-over was traced (the page's frame comes after that line).
    if drawn "$out/shot.png" && ! stepped "preview \(handed over\|not shown\)"; then mv "$out/shot.png" "$out/preview.png"; fi
  fi
  sleep 0.1
  ticks=$((ticks + 1))
done
# At rest: two grabs a second apart that are the same.
import -window root "$out/rest.png" 2>/dev/null
while [ "$ticks" -lt 3000 ] && kill -0 "$app" 2>/dev/null; do
  sleep 1
  ticks=$((ticks + 10))
  import -window root "$out/next.png" 2>/dev/null
  if same "$out/rest.png" "$out/next.png"; then break; fi
  mv "$out/next.png" "$out/rest.png"
done
kill "$app" 2>/dev/null
wait "$app" 2>/dev/null
exit 0
