#!/usr/bin/env bash
# The Debian package of the installed files:  scripts/deb.sh [BUILD]  ->  BUILD/quorvan_VERSION_amd64.deb
# Depends is read from the binaries by dpkg-shlibdeps: the program, and what it carries and loads at run
# time (the web-view module and PDFium), whose libraries the program's own list does not name. The
# desktop's entry, icon and type caches are refreshed by the dpkg triggers that the packages of those
# tools (desktop-file-utils, gtk-update-icon-cache, shared-mime-info) hold on their folders.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
program=$build/apps/desktop/platform/quorvan
module=$build/apps/desktop/platform/view-module/carried/libquorvan-view.so
pdfium=vendor/pdfium/linux-x64/lib/libpdfium.so
for f in "$program" "$module" "$pdfium"; do
  if [ ! -f "$f" ]; then echo "deb: $f is missing (make build)" >&2; exit 1; fi
done
for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null 2>&1; then echo "deb: $tool is missing (Debian's dpkg-dev)" >&2; exit 1; fi
done

version=$("$program" --version | awk '{print $2}')
case $version in
  [0-9]*) ;;
  *) echo "deb: the program gave no version" >&2; exit 1 ;;
esac
umask 022
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
tree=$stage/debian/quorvan
DESTDIR=$tree PREFIX=/usr bash scripts/install.sh install "$program" >/dev/null

# dpkg-shlibdeps takes the package's name from a control file shaped as a source package's, and the
# binaries from the package's tree: the carried ones stand there while it reads them.
printf 'Source: quorvan\n\nPackage: quorvan\nArchitecture: amd64\n' >"$stage/debian/control"
carried=$tree/carried
mkdir -p "$carried" "$tree/DEBIAN"
cp "$module" "$pdfium" "$carried/"
# Neither warning says anything here: the module's own symbols come from the program, which is no
# library, and PDFium's build names a library it does not use.
depends=$(cd "$stage" && dpkg-shlibdeps -O --warnings=0 -edebian/quorvan/usr/bin/quorvan \
  -edebian/quorvan/carried/libquorvan-view.so -edebian/quorvan/carried/libpdfium.so |
  sed -n 's/^shlibs:Depends=//p')
rm -rf "$carried"
if [ -z "$depends" ]; then echo "deb: dpkg-shlibdeps found no dependencies" >&2; exit 1; fi
# The libraries the program opens when a command first needs them are no part of its link: their packages,
# at the versions built against, are named here.
on_demand=$build/on-demand-libraries.txt
if [ ! -f "$on_demand" ]; then echo "deb: $on_demand is missing (make build)" >&2; exit 1; fi
while read -r lib; do
  [ -n "$lib" ] || continue
  package=$(dpkg -S "$(readlink -f "$lib")" | head -n1 | cut -d: -f1)
  version=$(dpkg-query -W -f='${Version}' "$package")
  depends="$depends, $package (>= $version)"
done <"$on_demand"

(cd "$tree" && find usr -type f -exec md5sum {} + | sort -k2) >"$tree/DEBIAN/md5sums"
cat >"$tree/DEBIAN/control" <<EOF
Package: quorvan
Version: $version
Architecture: amd64
Maintainer: ${DEB_MAINTAINER:-QuorvanPDF <packages@quorvan.app>}
Installed-Size: $(du -sk --exclude=DEBIAN "$tree" | cut -f1)
Depends: $depends
Recommends: desktop-file-utils, shared-mime-info
Section: graphics
Priority: optional
Description: PDF reader and editor
 QuorvanPDF opens, reads, marks up, fills in, signs, edits and reassembles
 PDF documents, and turns pictures into PDF pages. It registers itself for
 PDF files and the picture types it opens, so a file manager can open them
 with it or make it the default PDF viewer.
EOF
out=$build/quorvan_${version}_amd64.deb
dpkg-deb --build --root-owner-group "$tree" "$out" >/dev/null
echo "deb: $out"
echo "Depends: $depends"
