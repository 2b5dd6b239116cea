# Sourced from the repository root by the scripts that drive the built page in Debian's Chromium against the
# headless back end (e2e.sh, ui-bench.sh):
#   prepare_page_run <name> <build-folder> [tool...]
# Points QUORVAN_RUNNER (default <build-folder>/apps/desktop/host/quorvan-runner) and QUORVAN_PDFIUM_LIB at
# their files, stops with "<name>: missing ..." when one of them, Chromium or a named tool is absent, then
# builds the page and compiles the browser-side code.
prepare_page_run() {
  local name="$1" build="$2" need tool
  shift 2
  export QUORVAN_RUNNER="${QUORVAN_RUNNER:-$PWD/$build/apps/desktop/host/quorvan-runner}"
  export QUORVAN_PDFIUM_LIB="${QUORVAN_PDFIUM_LIB:-$PWD/vendor/pdfium/linux-x64/lib/libpdfium.so}"

  for need in "$QUORVAN_RUNNER" "${QUORVAN_CHROMIUM:-/usr/bin/chromium}" "$QUORVAN_PDFIUM_LIB"; do
    if [ ! -e "$need" ]; then
      echo "$name: missing $need" >&2
      exit 1
    fi
  done
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$name: missing $tool" >&2; exit 1; }
  done

  bash apps/desktop/ui/tools/npm.sh run --silent build >/dev/null
  bash apps/desktop/ui/tools/npm.sh exec --silent -- tsc -p e2e/tsconfig.json
}
