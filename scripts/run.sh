#!/usr/bin/env bash
# Starts the desktop program from a build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
exe="$build/apps/desktop/platform/quorvan"
if [ ! -x "$exe" ]; then
  echo "run: the desktop program is not built yet ($exe)" >&2
  exit 1
fi
exec "$exe" "${@:2}"
