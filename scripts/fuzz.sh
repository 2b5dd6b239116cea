#!/usr/bin/env bash
# Runs every fuzz target with libFuzzer for a while:
#   bash scripts/fuzz.sh [seconds per target, default 60]
# Builds build-fuzz with Debian's clang (AddressSanitizer, UndefinedBehaviorSanitizer). Each target starts
# from its saved inputs in fuzz/corpus/<target>/ (copied: the saved set is not changed); what it finds is
# left in build-fuzz/findings/<target>/. Prints the executions and findings of each target.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
clang="${QUORVAN_CLANG:-clang-16}"
clangxx="${clang/clang/clang++}"
if ! command -v "$clangxx" >/dev/null 2>&1 || ! dpkg-query -W libclang-rt-16-dev >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends clang-16 libclang-rt-16-dev >/dev/null
fi
CC="$clang" CXX="$clangxx" cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVAN_FUZZ=ON -DQUORVAN_DESKTOP=OFF >/dev/null
targets=(document plan request parsers byte_roads)
ninja -C build-fuzz "${targets[@]/#/fuzz_}"

export QUORVAN_PDFIUM_LIB="${QUORVAN_PDFIUM_LIB:-$PWD/vendor/pdfium/linux-x64/lib/libpdfium.so}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
for t in "${targets[@]}"; do
  work="build-fuzz/work/$t" findings="build-fuzz/findings/$t"
  rm -rf "$work"
  mkdir -p "$work" "$findings"
  cp -a "fuzz/corpus/$t/." "$work/"
  log="build-fuzz/$t.log"
  set +e
  "build-fuzz/fuzz/fuzz_$t" "$work" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
    -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1
  set -e
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  found=$(find "$findings" -type f | wc -l)
  echo "$t: $execs executions, $found findings (log: $log)"
done
