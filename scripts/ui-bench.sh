#!/usr/bin/env bash
# The page's speed in Debian's Chromium against the headless back end (not part of the tests):
# opening the largest corpus file to its first page drawn, and the render requests of one scroll through
# the 100-page sample.
#   bash scripts/ui-bench.sh [build-folder]
# The back end is $QUORVAN_RUNNER, else <build-folder>/apps/desktop/host/quorvan-runner (build by default);
# QUORVAN_BENCH_RUNS sets how often the large file is opened (3).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
export QUORVAN_RUNNER="${QUORVAN_RUNNER:-$PWD/$build/apps/desktop/host/quorvan-runner}"
export QUORVAN_PDFIUM_LIB="${QUORVAN_PDFIUM_LIB:-$PWD/vendor/pdfium/linux-x64/lib/libpdfium.so}"

for need in "$QUORVAN_RUNNER" "${QUORVAN_CHROMIUM:-/usr/bin/chromium}" "$QUORVAN_PDFIUM_LIB"; do
  if [ ! -e "$need" ]; then
    echo "ui-bench: missing $need" >&2
    exit 1
  fi
done

ui=apps/desktop/ui
bash "$ui/tools/npm.sh" run --silent build >/dev/null
bash "$ui/tools/npm.sh" exec --silent -- tsc -p e2e/tsconfig.json
bash "$ui/tools/npm.sh" exec --silent -- vite-node e2e/bench/ui_bench.ts
