#!/usr/bin/env bash
# The page's speed in Debian's Chromium against the headless back end (not part of the tests):
# opening the largest corpus file to its first page drawn, and the render requests of one scroll through
# the 100-page sample; then the page beside PDF.js (pdfjs-dist) in the same Chromium on the 2415-page manual:
# open, a jump to page 2000, 400 % and paging through 100 pages (e2e/bench/pdfjs_bench.ts).
# PDF.js (its worker started with its page, before any clock) reads the next page ahead as its viewer does by
# default, and the page reads one page ahead too.
#   bash scripts/ui-bench.sh [build-folder]
# The back end is $QUORVAN_RUNNER, else <build-folder>/apps/desktop/host/quorvan-runner (build by default);
# QUORVAN_BENCH_RUNS sets how often the large file is opened (3), and the runs beside PDF.js.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/runner-env.sh
prepare_page_run ui-bench "${1:-build}"
# Both run; the script fails when either did (a page rendered twice fails the first).
status=0
bash apps/desktop/ui/tools/npm.sh exec --silent -- vite-node e2e/bench/ui_bench.ts || status=$?
bash apps/desktop/ui/tools/npm.sh exec --silent -- vite-node e2e/bench/pdfjs_bench.ts || status=$?
exit "$status"
