#!/usr/bin/env bash
# The search panel's speed in Debian's Chromium against the headless back end (not part of the tests): the
# first hit of a common word in the 2415-page manual, the whole result, and pdftotext's time beside them.
#   bash scripts/search-bench.sh [build-folder]
# The back end is $QUORVAN_RUNNER, else <build-folder>/apps/desktop/host/quorvan-runner (build by default).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/runner-env.sh
prepare_page_run search-bench "${1:-build}" pdftotext
bash apps/desktop/ui/tools/npm.sh exec --silent -- vite-node e2e/bench/search_bench.ts
