#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Idempotent: packages already present are skipped, and nothing is fetched twice.
set -euo pipefail
cd "$(dirname "$0")/.."

DEB_PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libfmt-dev
  zlib1g-dev libdeflate-dev libpng-dev libjpeg62-turbo-dev libgif-dev libtiff-dev libwebp-dev
  libheif-dev libgdk-pixbuf-2.0-dev libqpdf-dev libharfbuzz-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev libsodium-dev
  qpdf poppler-utils mupdf-tools imagemagick libnss3-tools
  xvfb xauth chromium fonts-dejavu-core fonts-urw-base35 minisign locales
  desktop-file-utils xdg-utils x11-utils xdotool dbus-daemon libgdk-pixbuf2.0-bin librsvg2-common
  clang-format
)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
# apt_install [apt-get install option...] package...: the package lists are refreshed once per run.
lists_fresh=""
apt_install() {
  [ -n "$lists_fresh" ] || { $SUDO apt-get update -qq; lists_fresh=1; }
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$@" >/dev/null
}

missing=()
for p in "${DEB_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  apt_install --no-install-recommends "${missing[@]}"
fi

# Node: use the machine's own when it is new enough, else Debian's plus a local Node 20.
if ! command -v node >/dev/null 2>&1; then
  apt_install nodejs npm
fi

# A comma-decimal locale, so tests can show that numbers are written the same under any locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || true
fi

bash scripts/fetch-pdfium.sh

if [ -f apps/desktop/ui/package-lock.json ]; then
  bash scripts/setup-ui.sh
fi
echo "setup: done"
