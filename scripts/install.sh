#!/usr/bin/env bash
# Installs the program as a desktop application, or takes it away again:
#   scripts/install.sh install PROGRAM   the one executable as bin/quorvan, its desktop entry and its icon
#   scripts/install.sh uninstall         removes them
# PREFIX: default ~/.local, /usr/local as root. DESTDIR: a staging root (a package's tree); the desktop's
# databases are then left to the package's own installation.
set -euo pipefail
sources="$(cd "$(dirname "$0")/.." && pwd)/apps/desktop/install"
app_id=app.quorvan.desktop

action=${1:-}
if [ -z "${PREFIX:-}" ]; then
  if [ "$(id -u)" -eq 0 ]; then PREFIX=/usr/local; else PREFIX=${HOME:?HOME is not set}/.local; fi
fi
case $PREFIX in
  /*) ;;
  *) echo "install: PREFIX must be an absolute path, not $PREFIX" >&2; exit 2 ;;
esac
if [[ $PREFIX == *$'\n'* ]]; then echo "install: PREFIX holds a line break" >&2; exit 2; fi
PREFIX=${PREFIX%/}
DESTDIR=${DESTDIR:-}
DESTDIR=${DESTDIR%/}
root=$DESTDIR$PREFIX
program_file=$root/bin/quorvan
entry_file=$root/share/applications/$app_id.desktop
icon_file=$root/share/icons/hicolor/scalable/apps/$app_id.svg

# The path as one argument of the entry's Exec: quoted where it holds a reserved character, the quoted
# argument's escapes then escaped again as the key's string value is.
exec_argument() {
  local path=${1//%/%%} out="" c i
  case $path in
    *[!A-Za-z0-9/._+-]*) ;;
    *) printf '%s' "$path"; return ;;
  esac
  for ((i = 0; i < ${#path}; i++)); do
    c=${path:i:1}
    case $c in
      '"' | '`' | '$') out+='\\'"$c" ;;
      '\') out+='\\\\' ;;
      *) out+=$c ;;
    esac
  done
  printf '"%s"' "$out"
}

# The entry names the installed program by its path: bin/ need not be on the desktop's PATH.
write_entry() {
  local exe=$PREFIX/bin/quorvan text exec_value try_value
  exec_value=$(exec_argument "$exe")
  try_value=${exe//\\/\\\\}
  text=$(<"$sources/$app_id.desktop.in")
  text=${text//@EXEC@/"$exec_value"}
  text=${text//@TRYEXEC@/"$try_value"}
  printf '%s\n' "$text"
}

# The desktop's caches of entries, icons and types, where their tools are there; a failure only delays
# what the menus show, so it never fails the install.
refresh() {
  [ -z "$DESTDIR" ] || return 0
  local share=$PREFIX/share
  if command -v update-desktop-database >/dev/null 2>&1 && [ -d "$share/applications" ]; then
    update-desktop-database -q "$share/applications" || echo "install: update-desktop-database failed" >&2
  fi
  local hicolor=$share/icons/hicolor
  if [ -d "$hicolor" ]; then
    touch --no-create "$hicolor" 2>/dev/null || true
    # Only a theme folder that is a theme, or already has a cache to keep current.
    if command -v gtk-update-icon-cache >/dev/null 2>&1 &&
      { [ -f "$hicolor/index.theme" ] || [ -f "$hicolor/icon-theme.cache" ]; }; then
      gtk-update-icon-cache -q -f -t "$hicolor" || echo "install: gtk-update-icon-cache failed" >&2
    fi
  fi
  if command -v update-mime-database >/dev/null 2>&1 && [ -d "$share/mime/packages" ]; then
    update-mime-database "$share/mime" || echo "install: update-mime-database failed" >&2
  fi
}

case $action in
  install)
    program=${2:?usage: scripts/install.sh install PROGRAM}
    if [ ! -x "$program" ]; then echo "install: no built program at $program" >&2; exit 1; fi
    mkdir -p "$root/bin" "$(dirname "$entry_file")" "$(dirname "$icon_file")"
    # Beside the old one, then over it: a running copy keeps its file.
    cp "$program" "$program_file.new"
    strip --strip-debug "$program_file.new" 2>/dev/null || true
    chmod 0755 "$program_file.new"
    mv -f "$program_file.new" "$program_file"
    install -m 0644 "$sources/$app_id.svg" "$icon_file"
    write_entry >"$entry_file.new"
    chmod 0644 "$entry_file.new"
    mv -f "$entry_file.new" "$entry_file"
    refresh
    echo "install: $PREFIX/bin/quorvan with its desktop entry and icon${DESTDIR:+ (under $DESTDIR)}"
    ;;
  uninstall)
    rm -f "$program_file" "$entry_file" "$icon_file"
    refresh
    # A cache that lists nothing is what update-desktop-database leaves of a folder with no entries.
    cache=$root/share/applications/mimeinfo.cache
    if [ -f "$cache" ] && ! grep -qv '^\[MIME Cache\]$\|^$' "$cache"; then rm -f "$cache"; fi
    for dir in bin share/applications share/icons/hicolor/scalable/apps share/icons/hicolor/scalable \
      share/icons/hicolor share/icons share; do
      rmdir "$root/$dir" 2>/dev/null || true
    done
    echo "uninstall: removed QuorvanPDF from $PREFIX${DESTDIR:+ (under $DESTDIR)}; its data and settings stay"
    ;;
  *)
    echo "usage: scripts/install.sh install PROGRAM | uninstall" >&2
    exit 2
    ;;
esac
