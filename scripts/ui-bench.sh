#!/usr/bin/env bash
# The page's speed in Debian's Chromium against the headless back end (not part of the tests):
# opening the largest corpus file to its first page drawn, and the render requests of one scroll through
# the 100-page sample.
#   bash scripts/ui-bench.sh [build-folder]
# The back end is $QUORVAN_RUNNER, else <build-folder>/apps/desktop/host/quorvan-runner (build by default);
# QUORVAN_BENCH_RUNS sets how often the large file is opened (3).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/runner-env.sh
prepare_page_run ui-bench "${1:-build}"
bash apps/desktop/ui/tools/npm.sh exec --silent -- vite-node e2e/bench/ui_bench.ts
