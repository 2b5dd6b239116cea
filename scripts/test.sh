#!/usr/bin/env bash
# Every test: the engine and back end (normal and sanitizer builds), then the front end's own tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
asan="${2:-build-asan}"
jobs="$(nproc)"

echo "== bound PDFium functions"
bash scripts/check-bindings.sh

echo "== C++ formatting"
bash scripts/check-format.sh

echo "== engine boundary (by the dependency lists of $build)"
bash scripts/check-boundary.sh . "$build"
bash scripts/tests/check-boundary-test.sh

echo "== tests ($build)"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer ($asan)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if ! ctest --test-dir "$asan" --output-on-failure -j "$jobs" -E "^Corpus/Conformance\."; then
  # LeakSanitizer's stop-the-world tracer now and then crashes at exit after a test has passed whole (a
  # known fault of the runtime, not of the code under test). Such tests, and only if every failure is one,
  # run once more; any other failure stands.
  bash scripts/lib/rerun-tracer-crashes.sh "$asan"
fi

if [ -f apps/desktop/ui/package.json ]; then
  echo "== front-end tests"
  bash apps/desktop/ui/tools/npm.sh run --silent typecheck
  bash apps/desktop/ui/tools/npm.sh run --silent check-folders
  bash apps/desktop/ui/tools/npm.sh run --silent lint
  bash apps/desktop/ui/tools/npm.sh test --silent
fi

echo "== browser end-to-end tests"
bash scripts/e2e.sh "$build"
