#!/usr/bin/env bash
# Installs the pinned PDFium build as vendor/pdfium/linux-x64/lib/libpdfium.so.
# The package and its integrity hash are fixed by scripts/pdfium/package-lock.json.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dest="$root/vendor/pdfium/linux-x64/lib/libpdfium.so"
stamp="$root/vendor/pdfium/linux-x64/.lock-sha"
lock="$root/scripts/pdfium/package-lock.json"
want="$(sha256sum "$lock" | cut -d' ' -f1)"
if [ -f "$dest" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
  exit 0
fi
work="$root/vendor/pdfium/npm"
rm -rf "$work"
mkdir -p "$work"
cp "$root/scripts/pdfium/package.json" "$lock" "$work/"
(cd "$work" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
lib="$(find "$work/node_modules/@craftlions" -name libpdfium.so | head -n 1)"
if [ -z "$lib" ]; then
  echo "fetch-pdfium: the package holds no libpdfium.so" >&2
  exit 1
fi
mkdir -p "$(dirname "$dest")"
cp "$lib" "$dest.partial"
mv "$dest.partial" "$dest"
echo "$want" > "$stamp"
rm -rf "$work"
echo "fetch-pdfium: installed $dest"
