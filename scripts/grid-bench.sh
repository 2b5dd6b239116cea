#!/usr/bin/env bash
# The composer grid's scrolling in Debian's Chromium against the headless back end (not part of the tests):
# the cells mounted and the thumbnail renders asked for while the 2415-page manual is scrolled end to end.
#   bash scripts/grid-bench.sh [build-folder]
# The back end is $QUORVAN_RUNNER, else <build-folder>/apps/desktop/host/quorvan-runner (build by default);
# QUORVAN_BENCH_WHEEL sets the pixels of one wheel step (400).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/runner-env.sh
prepare_page_run grid-bench "${1:-build}"
bash apps/desktop/ui/tools/npm.sh exec --silent -- vite-node e2e/bench/grid_bench.ts
