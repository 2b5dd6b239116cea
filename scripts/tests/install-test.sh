#!/usr/bin/env bash
# The program installed as a desktop application into a temporary PREFIX: the entry passes
# desktop-file-validate, the icon draws, the entry is registered for PDF files and becomes their default;
# then, under Xvfb with a session bus of its own as a desktop has, the installed entry is launched with two
# PDFs whose names hold blanks and Cyrillic and both are found open in the one window, a second launch
# hands its file to that window and ends; then the uninstall leaves the PREFIX as it was.
#   scripts/tests/install-test.sh PROGRAM XVFB_RUN SAMPLE_PDF
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "install test: $*" >&2; exit 1; }

if [ "${1:-}" = --in-display ]; then
  # Inside Xvfb and the session bus: $2 the entry, $3 the installed program, $4 the documents, $5 the logs.
  entry=$2 installed=$3 docs=$4 logs=$5
  first="$docs/отчёт за май.pdf" second="$docs/second copy.pdf" third="$docs/третий файл.pdf"
  programs() {
    local p
    for p in /proc/[0-9]*; do
      [ "$(readlink "$p/exe" 2>/dev/null)" = "$installed" ] && echo "${p#/proc/}"
    done
    return 0
  }
  holds_open() { # pid path: the program has the file open (an open document keeps its file)
    local fd
    for fd in /proc/"$1"/fd/*; do [ "$(readlink "$fd" 2>/dev/null)" = "$2" ] && return 0; done
    return 1
  }
  wait_for() { # seconds description command...: polls once a second
    local limit=$1 what=$2 i
    shift 2
    for ((i = 0; i < limit; i++)); do "$@" && return 0; sleep 1; done
    fail "$what (after ${limit}s)"
  }
  window_title() { xprop -id "$window" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
  title_is() { [ "$(window_title)" = "$1" ]; }
  pid=""
  stop_program() { if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; }
  trap stop_program EXIT

  gio launch "$entry" "$first" "$second" 2>"$logs/first.log" || fail "gio launch failed: $(cat "$logs/first.log")"
  wait_for 60 "the installed program did not start" test -n "$(programs)"
  pid=$(programs)
  wait_for 120 "the program's window did not show" sh -c 'xdotool search --onlyvisible --classname "^app\.quorvan\.desktop$" >/dev/null'
  window=$(xdotool search --onlyvisible --classname '^app\.quorvan\.desktop$' | sed -n 1p)
  wm_class=$(xprop -id "$window" WM_CLASS)
  [ "$wm_class" = "WM_CLASS(STRING) = \"$wm_class_wanted\", \"$wm_class_wanted\"" ] ||
    fail "the window's class is not the entry's StartupWMClass $wm_class_wanted: $wm_class"
  # Two files: the page asks whether they become one document; either answer opens both. The question
  # opens with its first choice focused; Shift+Tab goes round to its last controls: the box, then
  # "Открыть по отдельности".
  # A slow machine may not take the first keys: they are pressed again while the question stays.
  wait_for 180 "the page did not take the launch's files" grep -q "answered take_pending_files" "$logs/first.log"
  # The question is on the screen once its primary button, the one saturated colour over the dimmed window,
  # shows: keys pressed before it would move the page's focus and land the answer elsewhere.
  question_shown() {
    import -window root "$logs/question.png" 2>/dev/null || return 1
    case $(convert "$logs/question.png" -alpha off -colorspace HSL -channel G -separate +channel -threshold 50% \
      -format %@ info: 2>/dev/null) in
      0x0* | "") return 1 ;;
    esac
  }
  answered() {
    local i
    wait_for 120 "the question about the two files did not show" question_shown
    xdotool windowfocus --sync "$window"
    xdotool key --delay 200 shift+Tab shift+Tab Return
    for ((i = 0; i < 40; i++)); do holds_open "$pid" "$first" && return 0; sleep 1; done
    return 1
  }
  wait_for 3 "the first file is not open" answered
  wait_for 60 "the second file is not open" holds_open "$pid" "$second"
  wait_for 60 "the window does not show the first file's tab: $(window_title)" title_is "отчёт за май.pdf — QuorvanPDF"
  # The installed program has nothing beside it: its pages still come by the page extension it carries,
  # not by the command road.
  wait_for 60 "the page painted no page" grep -qE "preview (handed over|not shown)" "$logs/first.log"
  wait_for 60 "no page came by the page extension" grep -qE "^launch +[0-9.]+ channel asked render_page" "$logs/first.log"
  if grep -qE "^launch +[0-9.]+ asked render_page" "$logs/first.log"; then
    fail "pages came by the command road, not the page extension"
  fi
  ls "$XDG_CACHE_HOME"/app.quorvan.desktop/runtime/page-extension-*/libquorvan-page-extension.so >/dev/null ||
    fail "no copy of the page extension was written out"

  # A second launch while the program runs hands its file over and ends.
  gio launch "$entry" "$third" 2>"$logs/second.log" || fail "the second gio launch failed"
  wait_for 60 "the handed file is not open in the running program" holds_open "$pid" "$third"
  wait_for 30 "a second program still runs: $(programs | tr '\n' ' ')" test "$(programs)" = "$pid"
  wait_for 30 "the window does not show the handed file's tab: $(window_title)" title_is "третий файл.pdf — QuorvanPDF"
  [ "$(xdotool search --onlyvisible --classname '^app\.quorvan\.desktop$' | wc -l)" -eq 1 ] || fail "more than one window"
  kill "$pid"
  wait_for 30 "the program did not end" test -z "$(programs)"
  pid=""
  exit 0
fi

program=$1 xvfb_run=$2 sample=$3
for tool in desktop-file-validate update-desktop-database xdg-mime gio dbus-run-session xdotool xprop \
  gdk-pixbuf-thumbnailer convert import; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing (scripts/setup.sh installs it)"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
app=app.quorvan.desktop
entry=$prefix/share/applications/$app.desktop

# Another PDF viewer's entry is there first, and is the default: the install keeps it, the default moves.
mkdir -p "$prefix/share/applications" "$work/config"
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=true %%F\nMimeType=application/pdf;\n' \
  >"$prefix/share/applications/other-viewer.desktop"
export XDG_DATA_HOME=$prefix/share XDG_DATA_DIRS=$prefix/share:/usr/share XDG_CONFIG_HOME=$work/config
update-desktop-database "$prefix/share/applications"
xdg-mime default other-viewer.desktop application/pdf
before=$(cd "$prefix" && find . -printf '%p %s\n' | sort)

PREFIX=$prefix bash "$here/scripts/install.sh" install "$program" >/dev/null
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
grep -qx "Exec=$prefix/bin/quorvan %F" "$entry" || fail "Exec does not name the installed program: $(grep ^Exec= "$entry")"
[ "$("$prefix/bin/quorvan" --version)" = "$("$program" --version)" ] || fail "the installed program is not the built one"
wm_class_wanted=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ "$wm_class_wanted" = "$app" ] || fail "StartupWMClass is $wm_class_wanted"

# The icon: an SVG that draws the program's dark square with its red sheet.
icon=$prefix/share/icons/hicolor/scalable/apps/$app.svg
grep -q '^Icon='"$app"'$' "$entry" || fail "the entry names another icon"
gdk-pixbuf-thumbnailer -s 128 "$icon" "$work/icon.png" || fail "the icon does not draw"
pixel() { convert "$work/icon.png" -format "%[hex:p{$1,$2}]" info: | cut -c1-6; }
[ "$(pixel 10 64)" = 12161C ] || fail "the icon's square is not the program's dark ($(pixel 10 64))"
[ "$(pixel 50 40)" = B23129 ] || fail "the icon's sheet is not the program's red ($(pixel 50 40))"

# Registered for PDF files and the pictures it opens; the default once made so.
for type in application/pdf image/png image/jpeg image/heif; do
  grep -q "^	$app\.desktop$" <<<"$(gio mime "$type")" || fail "the entry is not registered for $type"
done
[ "$(xdg-mime query default application/pdf)" = other-viewer.desktop ] || fail "the other viewer's default did not hold"
xdg-mime default "$app.desktop" application/pdf
[ "$(xdg-mime query default application/pdf)" = "$app.desktop" ] || fail "xdg-mime does not answer the entry as default"

# The installed entry under Xvfb, with blanks and Cyrillic in the documents' names and folder.
docs="$work/мои документы"
mkdir -p "$docs" "$work/home" "$work/data" "$work/cache" "$work/logs"
for name in "отчёт за май.pdf" "second copy.pdf" "третий файл.pdf"; do cp "$sample" "$docs/$name"; done
export wm_class_wanted
# The program's own data goes to a folder of its own, not into the PREFIX; no accessibility bus is started.
HOME=$work/home XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache TMPDIR=$work LANG=C.UTF-8 NO_AT_BRIDGE=1 \
  QUORVAN_UPDATE_FEED= QUORVAN_LAUNCH_TRACE=1 dbus-run-session -- "$xvfb_run" -a -s "-screen 0 1400x1000x24" \
  bash "$0" --in-display "$entry" "$prefix/bin/quorvan" "$docs" "$work/logs" ||
  { for log in "$work"/logs/*.log; do echo "== $log"; grep -v '^launch ' "$log" | tail -20; done; exit 1; }

xdg-mime default other-viewer.desktop application/pdf
PREFIX=$prefix bash "$here/scripts/install.sh" uninstall >/dev/null
after=$(cd "$prefix" && find . -printf '%p %s\n' | sort)
[ "$before" = "$after" ] || fail "the uninstall left the PREFIX changed: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]')"
echo "install tests passed"
