#!/bin/sh
# The whole update cycle in the real window under Xvfb, against a feed served on loopback: packages
# signed here with the test key (the builds trust only it), one signed with another key, one cut off
# halfway and an older one offered as newer are each refused with their message and leave the
# program's file as it was; the good one is found at start, fetched only when asked for by hand with
# the bar showing, installed after the unsaved-work guard, and the restarted program tells "обновлена".
#   run.sh <xvfb-run> <build 0.1.56> <build 0.1.57> <feed_server> <key folder> <document>
set -eu
xvfb_run=$1; old=$2; new=$3; server=$4; keys=$5; document=$6
work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/cache" "$work/data" "$work/tmp" "$work/feed" "$work/bin"
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" TMPDIR="$work/tmp"
export LANG=C.UTF-8 QUORVAN_CYCLE_OUT="$work/cycle.log"
unset QUORVAN_PDFIUM_LIB QUORVAN_SELFTEST LC_ALL LC_MESSAGES || true
log="$work/data/app.quorvan.desktop/diagnostic.log"

fail() {
  echo "$1"
  echo "--- cycle.log"; cat "$work/cycle.log" 2>/dev/null || true
  echo "--- diagnostic.log"; cat "$log" 2>/dev/null || true
  echo "--- program.log"; tail -n 40 "$work/program.log" 2>/dev/null || true
  exit 1
}

"$server" "$work/feed" "$work/port" &
server_pid=$!
waited=0
while [ ! -s "$work/port" ]; do
  [ "$waited" -lt 100 ] || fail "the feed server did not start"
  sleep 0.1
  waited=$((waited + 1))
done
feed="http://127.0.0.1:$(cat "$work/port")"

cp "$new" "$work/feed/quorvan-0.1.57"
cp "$old" "$work/feed/quorvan-0.1.56"
sign() {  # key package signature trusted-comment
  minisign -S -W -s "$keys/$1" -m "$work/feed/$2" -x "$work/feed/$3" -t "$4" >/dev/null
}
sign test.key quorvan-0.1.57 good.minisig "version:0.1.57 target:linux-x86_64"
sign other.key quorvan-0.1.57 other-key.minisig "version:0.1.57 target:linux-x86_64"
sign test.key quorvan-0.1.56 older.minisig "version:0.1.56 target:linux-x86_64"
manifest() {  # name version package-address signature
  signature=$(awk '{printf "%s\\n", $0}' "$work/feed/$4")
  printf '{"version":"%s","url":"%s","signature":"%s"}\n' "$2" "$3" "$signature" >"$work/feed/$1"
}
manifest good.json 0.1.57 "$feed/quorvan-0.1.57" good.minisig
manifest other-key.json 0.1.57 "$feed/quorvan-0.1.57" other-key.minisig
manifest cut.json 0.1.57 "$feed/cut/quorvan-0.1.57" good.minisig
manifest older.json 0.1.57 "$feed/quorvan-0.1.56" older.minisig

# One run of the 0.1.56 build from its own copy, the window's run named by QUORVAN_CYCLE.
start() {  # feed-file run [file]
  cp "$old" "$work/bin/quorvan"
  set +e
  QUORVAN_UPDATE_FEED="$feed/$1" QUORVAN_CYCLE=$2 "$xvfb_run" -a -s "-screen 0 1600x1200x24" \
    timeout 500 "$work/bin/quorvan" ${3:+"$3"} >"$work/program.log" 2>&1
  rc=$?
  set -e
  [ "$rc" -eq 0 ] || fail "the $2 run against $1 ended with $rc"
}
expect() {  # fixed-text what
  grep -qF -- "$1" "$work/cycle.log" || fail "missing: $2 ($1)"
}
unasked() {  # no run fetched a package before it was asked for
  grep -q "downloads before asking: 0" "$work/cycle.log" || fail "missing: the look before asking"
  if grep -E "downloads before asking: [1-9]" "$work/cycle.log" >/dev/null; then fail "a package was fetched unasked"; fi
}
untouched() {
  cmp -s "$old" "$work/bin/quorvan" || fail "$1: the program's file was replaced"
  [ "$(ls -A "$work/bin")" = "quorvan" ] || fail "$1: something was left beside the program: $(ls -A "$work/bin")"
}

start other-key.json refuse
expect "Не получилось обновиться: Error: обновление подписано чужим ключом." "another key refused"
untouched "another key"
start cut.json refuse
size=$(wc -c <"$new" | tr -d ' ')
expect "Не получилось обновиться: Error: загрузка оборвалась: получено $((size / 2)) из $size байт." "a cut-off package refused"
untouched "a cut-off package"
start older.json refuse
expect "Не получилось обновиться: Error: подпись обновления не относится к версии 0.1.57." "an older package refused"
untouched "an older package"
unasked

rm -f "$work/cycle.log"
cp "$document" "$work/document.pdf"
start good.json install "$work/document.pdf"
expect "0.1.56 unsaved work made" "unsaved work"
expect "0.1.56 found by the automatic check" "the update found at start"
unasked
grep -E "^0\.1\.56 strip update-bar: Скачиваю версию 0\.1\.57… \[([1-9]|[1-9][0-9])%\]$" "$work/cycle.log" >/dev/null ||
  fail "no download part-way in the bar"
expect "0.1.56 guard: В документе «document.pdf» есть правки. Сохранить их перед закрытием?" "the guard asked"
expect "0.1.56 strip update-bar: Ставлю версию 0.1.57. Программа закроется и откроется заново…" "installing"
expect "0.1.57 started" "the restart"
expect "0.1.57 strip version-notice: QuorvanPDF обновлена: 0.1.56 → 0.1.57. Ярлыки, настройки и библиотека подписей остались на месте.ОК" "the notice"
cmp -s "$work/feed/quorvan-0.1.57" "$work/bin/quorvan" || fail "the program's file is not the package"
[ "$(ls -A "$work/bin")" = "quorvan" ] || fail "something was left beside the program: $(ls -A "$work/bin")"
for line in "обновление: загрузка началась" "обновление: загружено $(wc -c <"$work/bin/quorvan" | tr -d ' ') байт" \
  "обновление: установлено, перезапускаюсь" "версия: обновилась с 0.1.56"; do
  grep -qF -- "$line" "$log" || fail "missing in diagnostic.log: $line"
done
echo "update cycle passed"
