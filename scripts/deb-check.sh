#!/usr/bin/env bash
# Installs the Debian package into a clean Debian 12 root and runs the program there: `apt install` of the
# package alone must bring everything it needs. Then the program's version, the desktop's caches that the
# package's triggers refresh, and the window's self-test under Xvfb inside that root; then its removal.
#   scripts/deb-check.sh [PACKAGE]     (default: the newest build/quorvan_*_amd64.deb; make deb first)
# Needs root (debootstrap, chroot, mounts) and Debian's mirror: it fetches a minimal system and the
# package's dependencies (about 1.4 GB on disk, some ten minutes), so it is not part of `make test`.
# DEB_MIRROR names the mirror; by default the one this machine's apt uses for bookworm.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:-$(ls -t build/quorvan_*_amd64.deb 2>/dev/null | head -n1 || true)}
if [ -z "$deb" ] || [ ! -f "$deb" ]; then echo "deb-check: no package (make deb)" >&2; exit 1; fi
if [ "$(id -u)" -ne 0 ]; then echo "deb-check: needs root (debootstrap, chroot)" >&2; exit 1; fi
if ! command -v debootstrap >/dev/null 2>&1; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
fi

# This machine's bookworm sites, the release's own first.
sites=$(apt-get indextargets --format '$(SITE) $(CODENAME)' 2>/dev/null | awk '$2 ~ /^bookworm/' | sort -u || true)
mirror=${DEB_MIRROR:-$(awk '$2 == "bookworm" {print $1; exit}' <<<"$sites")}
if [ -z "$mirror" ]; then echo "deb-check: no Debian mirror known (set DEB_MIRROR)" >&2; exit 1; fi

root=$(mktemp -d /var/tmp/quorvan-deb-check.XXXXXX)
chmod 0755 "$root"  # apt fetches as its own user
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true; done
  # Never remove a tree that still has something mounted in it.
  if grep -q " $root/" /proc/mounts; then echo "deb-check: $root still has mounts; left in place" >&2; return; fi
  rm -rf "$root"
}
trap cleanup EXIT
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

echo "== debootstrap bookworm from $mirror"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 || { tail -20 "$root.log"; exit 1; }
rm -f "$root.log"
if [ -z "${DEB_MIRROR:-}" ] && [ -n "$sites" ]; then
  awk '{print "deb " $1 " " $2 " main"}' <<<"$sites" >"$root/etc/apt/sources.list"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mkdir -p "$root/dev/shm" "$root/dev/pts"
mount -t tmpfs -o mode=1777 shm "$root/dev/shm" && mounted+=("$root/dev/shm")
if mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" 2>/dev/null; then mounted+=("$root/dev/pts"); fi

echo "== apt install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root apt-get update -qq
in_root apt-get install -y -qq "/tmp/$(basename "$deb")" >/dev/null
version=$(in_root quorvan --version)
echo "$version"
case $version in "QuorvanPDF "[0-9]*) ;; *) echo "deb-check: quorvan --version gave: $version" >&2; exit 1 ;; esac
grep -q '^application/pdf=.*app\.quorvan\.desktop\.desktop' "$root/usr/share/applications/mimeinfo.cache" ||
  { echo "deb-check: the desktop's type cache does not list the program for PDF files" >&2; exit 1; }

echo "== the window's self-test under Xvfb"
in_root apt-get install -y -qq --no-install-recommends xvfb xauth >/dev/null
cat >"$root/tmp/selftest.sh" <<'EOF'
#!/bin/sh
# The program under Xvfb with the self-test on; waits for its last findings, then ends it.
set -u
export HOME=/tmp/home LANG=C.UTF-8 QUORVAN_SELFTEST=1 QUORVAN_UPDATE_FEED=
log=$HOME/.local/share/app.quorvan.desktop/diagnostic.log
mkdir -p "$HOME"
# A process group of its own, to end it whole (the root has no pkill).
setsid xvfb-run -a -s "-screen 0 1280x1024x24" quorvan >/tmp/program.log 2>&1 &
run=$!
waited=0
while [ "$waited" -lt 300 ] && kill -0 "$run" 2>/dev/null; do
  grep -q "^служба печати" "$log" 2>/dev/null && grep -q "^из webview: " "$log" && break
  sleep 1
  waited=$((waited + 1))
done
kill -TERM "-$run" 2>/dev/null
wait "$run" 2>/dev/null
if ! grep -q "^ИТОГ: отрисовка работает" "$log" 2>/dev/null || grep -q "СЛОМАНО" "$log"; then
  cat "$log" /tmp/program.log 2>/dev/null
  exit 1
fi
echo "self-test: $(grep '^ИТОГ' "$log")"
EOF
timeout 600 chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin sh /tmp/selftest.sh

echo "== apt remove quorvan"
in_root apt-get remove -y -qq quorvan >/dev/null
for f in usr/bin/quorvan usr/share/applications/app.quorvan.desktop.desktop \
  usr/share/icons/hicolor/scalable/apps/app.quorvan.desktop.svg; do
  if [ -e "$root/$f" ]; then echo "deb-check: /$f is left after removal" >&2; exit 1; fi
done
if grep -q 'app\.quorvan\.desktop' "$root/usr/share/applications/mimeinfo.cache" 2>/dev/null; then
  echo "deb-check: the type cache still lists the program after removal" >&2; exit 1
fi
echo "deb-check passed"
