#!/usr/bin/env bash
# The page's end-to-end tests: the built page in Debian's Chromium against the headless back end.
#   bash scripts/e2e.sh [build-folder]
# The back end is $QUORVAN_RUNNER, else <build-folder>/apps/desktop/host/quorvan-runner (build by default).
# Needs the front-end tools (scripts/setup-ui.sh), /usr/bin/chromium, qpdf and pdftotext (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
export QUORVAN_RUNNER="${QUORVAN_RUNNER:-$PWD/$build/apps/desktop/host/quorvan-runner}"
export QUORVAN_PDFIUM_LIB="${QUORVAN_PDFIUM_LIB:-$PWD/vendor/pdfium/linux-x64/lib/libpdfium.so}"

for need in "$QUORVAN_RUNNER" "${QUORVAN_CHROMIUM:-/usr/bin/chromium}" "$QUORVAN_PDFIUM_LIB"; do
  if [ ! -e "$need" ]; then
    echo "e2e: missing $need" >&2
    exit 1
  fi
done
for tool in qpdf pdftotext; do
  command -v "$tool" >/dev/null || { echo "e2e: missing $tool" >&2; exit 1; }
done

ui=apps/desktop/ui
bash "$ui/tools/npm.sh" run --silent build >/dev/null
bash "$ui/tools/npm.sh" exec --silent -- tsc -p e2e/tsconfig.json
bash "$ui/tools/npm.sh" exec --silent -- vitest run --config e2e/vitest.config.ts
