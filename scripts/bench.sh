#!/usr/bin/env bash
# Runs every benchmark program of a benchmark build, one after another.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
for exe in "$build"/bench/*_bench; do
  [ -x "$exe" ] || continue
  echo "== $(basename "$exe")"
  "$exe"
done
