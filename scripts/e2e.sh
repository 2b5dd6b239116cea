#!/usr/bin/env bash
# The page's end-to-end tests: the built page in Debian's Chromium against the headless back end.
#   bash scripts/e2e.sh [build-folder] [-- vitest arguments, e.g. a test file or -t NAME]
# The back end is $QUORVAN_RUNNER, else <build-folder>/apps/desktop/host/quorvan-runner (build by default).
# Needs the front-end tools (scripts/setup-ui.sh), /usr/bin/chromium, qpdf and pdftotext (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/runner-env.sh
build=${1:-build}
[ $# -gt 0 ] && shift
[ "${1:-}" = "--" ] && shift
prepare_page_run e2e "$build" qpdf pdftotext pdftoppm pdfinfo pdfimages pdffonts mutool pdfsig openssl certutil pk12util
bash apps/desktop/ui/tools/npm.sh exec --silent -- vitest run --config e2e/vitest.config.ts "$@"
