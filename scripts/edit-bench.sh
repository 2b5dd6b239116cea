#!/usr/bin/env bash
# Edit mode's grouping on the densest corpus page (not part of the tests): the back end's object listing,
# text-run grouping and contour merging, each timed (medians of QUORVAN_BENCH_RUNS, 15).
#   bash scripts/edit-bench.sh [build-folder]
# QUORVAN_BENCH_PAGES sets how many pages of each corpus file are searched for the densest one (40).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/runner-env.sh
prepare_page_run edit-bench "${1:-build}"
bash apps/desktop/ui/tools/npm.sh exec --silent -- vite-node e2e/bench/edit_bench.ts
