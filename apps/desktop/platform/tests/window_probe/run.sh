#!/bin/sh
# The real window under Xvfb with its own HOME and XDG folders: the probe program first, then the
# program itself for a few seconds, one that cannot load its web-view module, then the program's self-test.
set -eu
xvfb_run=$1; probe=$2; program=$3; sample=$4; broken=$5
work=$(mktemp -d)
# A web process of the last run may still be writing its cache as it ends: the removal waits for it, and a
# folder left behind does not undo what the tests found.
trap 'rm -rf "$work" 2>/dev/null || { sleep 2; rm -rf "$work" 2>/dev/null; } || true' EXIT
mkdir -p "$work/home" "$work/cache" "$work/data" "$work/tmp"
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" TMPDIR="$work/tmp"
export LANG=C.UTF-8 QUORVAN_SELFTEST= QUORVAN_PROBE_OUT="$work"
# No update feed: the automatic check at start must not reach the network.
export QUORVAN_UPDATE_FEED=
unset QUORVAN_PDFIUM_LIB LC_ALL LC_MESSAGES || true

"$xvfb_run" -a -s "-screen 0 1600x1200x24" "$probe"

app="$work/data/app.quorvan.desktop"
grep -qx -- "--- запуск приложения ---" "$app/diagnostic.log" || { echo "no start line in diagnostic.log"; exit 1; }
grep -q '"width":' "$app/.window-state.json" || { echo "no window state saved"; exit 1; }
ls "$work/cache/app.quorvan.desktop/runtime/" | grep -q '^pdfium-0_1_56-[0-9]*\.so$' || { echo "no PDFium copy"; exit 1; }

# The program itself: it must still be running after four seconds (timeout ends it with 124).
set +e
"$xvfb_run" -a timeout 4 "$program" >"$work/program.log" 2>&1
rc=$?
set -e
if [ "$rc" -ne 124 ]; then echo "quorvan ended early with $rc"; cat "$work/program.log"; exit 1; fi
# A program whose web-view module does not load says why and ends, rather than keep a window without its page.
set +e
"$xvfb_run" -a timeout 300 "$broken" "$sample" >"$work/broken.log" 2>&1
rc=$?
set -e
if [ "$rc" -ne 1 ] || ! grep -q "^не удалось запустить приложение: the web view module: .*invalid ELF header" "$work/broken.log"; then
  echo "the program without a loadable web view module ended with $rc"; cat "$work/broken.log"; exit 1
fi
# The launch preview: the command-line file's first page drawn by the window until the page has painted its
# own, at the same place and looking the same; the trace gives the order and both boxes, the screen grabs both.
"$xvfb_run" -a -s "-screen 0 1600x1200x24" "$(dirname "$0")/preview_shots.sh" "$program" "$sample" "$work"
/usr/bin/python3 - "$work/preview.log" "$work" <<'PY' || { cat "$work/preview.log"; exit 1; }
import json, re, sys
lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
steps = [l.split(None, 2)[2] for l in lines if l.startswith("launch ")]
def at(prefix):
    return next((i for i, s in enumerate(steps) if s.startswith(prefix)), None)
shown, over = at("preview shown"), at("preview handed over")
if shown is None or over is None or shown > over:
    sys.exit("the preview was not shown before the page's first page: " + " | ".join(steps))
m = re.match(r"preview handed over (\{.*\}) preview box ([-\d.]+),([-\d.]+) ([\d.]+)x([\d.]+) view \d+x\d+$", steps[over])
if not m:
    sys.exit("no page report in: " + steps[over])
sheet = json.loads(m.group(1)).get("sheet")
box = [float(v) for v in m.groups()[1:]]
if not sheet:
    sys.exit("the page reported no painted sheet: " + steps[over])
page = [sheet["x"], sheet["y"], sheet["width"], sheet["height"]]
if any(abs(a - b) > 1.5 for a, b in zip(box, page)):
    sys.exit(f"the preview box {box} is not the page's sheet {page}")
# The preview against the page at rest, over the sheet and its shadow: at most 0.2 % of the pixels differ by
# more than a tenth (text drawn otherwise shows in several per cent).
import os, subprocess
shots = sys.argv[2]
preview, rest = os.path.join(shots, "preview.png"), os.path.join(shots, "rest.png")
if not os.path.exists(preview):
    sys.exit("no screen grabbed while the preview showed")
trim = subprocess.run(["convert", rest, "-format", "%@", "info:"], capture_output=True, text=True).stdout
wx, wy = (int(v) for v in re.match(r"\d+x\d+\+(\d+)\+(\d+)", trim).groups())
x0, y0 = round(box[0]), round(box[1])
w, h = round(box[0] + box[2]) - x0 + 60, round(box[1] + box[3]) - y0 + 60
crop = f"{w}x{h}+{wx + x0 - 30}+{wy + y0 - 30}"
for shot in (preview, rest):
    subprocess.run(["convert", shot, "-crop", crop, "+repage", shot + ".sheet.png"], check=True)
count = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%", preview + ".sheet.png", rest + ".sheet.png", "null:"],
                       capture_output=True, text=True).stderr.strip()
if not count.split(".")[0].isdigit() or int(count.split(".")[0]) > 0.002 * w * h:
    sys.exit(f"the preview differs from the page at rest in {count} of {w * h} pixels around the sheet ({crop})")
bad = [l for l in lines if re.search(r"CRITICAL|Gtk-WARNING|GLib-WARNING", l)]
if bad:
    sys.exit("errors in the log: " + " | ".join(bad))
PY

# Two files named on the command line, one with a blank and Cyrillic in its name: the question's answer opens
# them apart when chosen by the keyboard, merges them into one tab when chosen by a click.
second="$(dirname "$sample")/annot-line.pdf"
files="$work/two files"
mkdir -p "$files"
cp "$sample" "$files/a.pdf"
cp "$second" "$files/второй файл.pdf"
pages=$(($(qpdf --show-npages "$sample") + $(qpdf --show-npages "$second")))
for how in keys click; do
  "$xvfb_run" -a -s "-screen 0 1600x1200x24" "$(dirname "$0")/two_files.sh" "$program" "$files" a.pdf "второй файл.pdf" \
    "$pages" "$how" "$work" || { cat "$work/two-$how.log"; exit 1; }
done

# The self-test in the real window: its findings go to diagnostic.log, with no broken result.
# On a loaded machine the self-test may take minutes: wait for its last lines, then end the program.
QUORVAN_SELFTEST=1 "$xvfb_run" -a timeout 300 "$program" >"$work/selftest.log" 2>&1 &
selftest=$!
waited=0
while [ "$waited" -lt 300 ] && kill -0 "$selftest" 2>/dev/null; do
  # Both the self-test's last line and the page's own probe line, in either order.
  if grep -q -- "^служба печати" "$app/diagnostic.log" && grep -q -- "^из webview: " "$app/diagnostic.log"; then break; fi
  sleep 1
  waited=$((waited + 1))
done
sleep 1
pkill -TERM -P "$selftest" 2>/dev/null || true
kill "$selftest" 2>/dev/null || true
wait "$selftest" 2>/dev/null || true
grep -q -- "--- самодиагностика" "$app/diagnostic.log" || { echo "the self-test did not start"; cat "$app/diagnostic.log"; exit 1; }
grep -q -- "^ИТОГ: отрисовка работает" "$app/diagnostic.log" || { echo "the self-test drew nothing"; cat "$app/diagnostic.log"; exit 1; }
grep -q -- "^служба печати" "$app/diagnostic.log" || { echo "the self-test did not finish"; cat "$app/diagnostic.log"; exit 1; }
# The program's runs above both set QUORVAN_SELFTEST: each page that loaded wrote its probe line.
grep -q -- "^из webview: " "$app/diagnostic.log" || { echo "the real page wrote no probe line"; cat "$app/diagnostic.log"; exit 1; }
if grep -- "^из webview: " "$app/diagnostic.log" | grep -qv -- "ошибок 0$"; then
  echo "the real page reported errors"; cat "$app/diagnostic.log"; exit 1
fi
if grep -q -- "СЛОМАНО" "$app/diagnostic.log"; then echo "the self-test found a broken part"; cat "$app/diagnostic.log"; exit 1; fi
echo "window tests passed"
